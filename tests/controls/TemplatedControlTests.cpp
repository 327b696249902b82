/*
 * Checks the behaviour a templated control has of its own, using a recording control and small
 * code-built templates. The first tests cover property rules: background, border thickness,
 * padding, shared text properties and the refusal of custom templates. The later ones follow a
 * template through its life, from being set to being applied, measured and arranged, including
 * nested update scopes and hidden ancestors. Where invalidations matter, the control is attached
 * to a visual root that logs them.
 */
#include "ControlTestSupport.h"
#include "TemplatedTestSupport.h"

#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/SolidColorBrush.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {


TEST(TemplatedControl, BackgroundFromAColourIsNullOnlyWhenFullyTransparent)
{
    RecordingTemplatedControl control;
    control.SetBackground(Color(0xFFFFFF00u));
    EXPECT_EQ(control.GetBackground(), nullptr);
    // The last byte is the alpha: 00 above gives no brush at all, while 01, the smallest visible
    // value, must still give one with the colour unchanged.
    control.SetBackground(Color(0x11223301u));
    auto brush = std::dynamic_pointer_cast<SolidColorBrush>(control.GetBackground());
    ASSERT_NE(brush, nullptr);
    EXPECT_EQ(brush->GetColor(), Color(0x11223301u));
}

TEST(TemplatedControl, BorderThicknessCoercesNegativeAndNaNSidesButPaddingDoesNot)
{
    RecordingTemplatedControl control;
    // The sides are corrected one by one: -1 and NaN become 0, while 2 and 3 stay as written.
    control.SetBorderThickness(Thickness(-1, 2, kNaN, 3));
    EXPECT_EQ(control.GetBorderThickness(), Thickness(0, 2, 0, 3));
    control.SetPadding(Thickness(-1, 0, 0, 0));
    EXPECT_EQ(control.GetPadding(), Thickness(-1, 0, 0, 0));
}

TEST(TemplatedControl, TextPropertiesAreTheTextElementDescriptors)
{
    // Addresses are compared, because an equal but separate descriptor would hold its own value
    // and the size set below would not be found through TextElement.
    EXPECT_EQ(&TemplatedControl::FontSizeProperty(), &TextElement::FontSizeProperty());
    EXPECT_EQ(&TemplatedControl::ForegroundProperty(), &TextElement::ForegroundProperty());
    RecordingTemplatedControl control;
    control.SetFontSize(21);
    EXPECT_EQ(TextElement::GetFontSize(control), 21);
}

TEST(TemplatedControl, ControlThatRefusesCustomTemplatesAcceptsNullAndThemeTemplates)
{
    RecordingTemplatedControl control;
    control.acceptsCustomTemplate = false;
    const auto custom = MakeTemplate();

    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { control.SetTemplate(custom); }),
        "This control does not accept a custom template.");
    EXPECT_EQ(control.GetTemplate(), nullptr);
    // Null passes although custom templates are refused, so a template can still be removed.
    EXPECT_NO_THROW(control.SetTemplate(nullptr));
    // The local value is emptied first, so that the read at the end shows the theme's template and
    // not a local null.
    control.ClearValue(TemplatedControl::TemplateProperty(), ValueSource::Local);
    // The very template refused above is accepted here, since it now arrives with the control
    // theme as its source.
    control.SetValue(TemplatedControl::TemplateProperty(), ValueBox::Box(std::shared_ptr<IControlTemplate>(custom)),
        ValueSource::ControlTheme, ValueKind::Default, {});
    EXPECT_EQ(control.GetTemplate(), custom);
}

TEST(TemplatedControl, MeasuresArrangesAndRendersThroughTheTemplateRoot)
{
    auto control = std::make_shared<RecordingTemplatedControl>();
    // Without a template there is nothing to measure, so the result is an empty size despite the
    // 50 by 50 on offer.
    EXPECT_EQ(control->MeasureThroughTemplate(Size { 50, 50 }), Size {});

    std::shared_ptr<TemplateElement> root;
    // The builder stores its root in the test's variable, which gives the test access to the
    // element the control really uses.
    control->SetTemplate(RecordingTemplate::Create([&](auto&, auto&) {
        root = std::make_shared<TemplateElement>();
        root->desired = Size { 12, 7 };
        return std::static_pointer_cast<Visual>(root);
    }));
    // ApplyTemplate is not called in this test; measuring alone has to be enough for the root's 12
    // by 7 to come through.
    control->Measure(Size { 50, 50 });
    EXPECT_EQ(control->GetDesiredSize(), (Size { 12, 7 }));
    control->Arrange(Rect { 0, 0, 30, 20 });
    EXPECT_EQ(root->GetLastArrangeSlot(), (Rect { 0, 0, 30, 20 }));
}

// Inside an update scope the change invalidates at once, and again at the
// end of the outermost scope unless the template was applied meanwhile.
TEST(TemplatedControl, TemplateChangeInsideUpdateScopeInvalidatesAgainAtTheOutermostEnd)
{
    for (bool applyInBetween : { false, true }) {
        // Declared before the control, so the root outlives it within each pass of the loop.
        ScaledVisualRoot root;
        auto control = std::make_shared<RecordingTemplatedControl>();
        control->AttachToVisualRoot(&root);
        auto measureInvalidations = [&] {
            int count = 0;
            for (const auto& [visual, kind] : root.invalidations)
                count += visual == control.get() && kind == VisualInvalidationKind::Measure;
            return count;
        };
        control->BeginTemplateUpdate();
        // Two scopes are open from here, so the first end below only brings the depth from 2 to 1.
        control->BeginTemplateUpdate();
        const int before = measureInvalidations();
        control->SetTemplate(MakeTemplate());
        EXPECT_GT(measureInvalidations(), before) << applyInBetween;
        if (applyInBetween)
            control->ApplyTemplate();
        // Counted again after the optional apply, so that invalidations caused by applying are not
        // credited to the scope's end.
        const int beforeEnd = measureInvalidations();
        control->EndTemplateUpdate();
        EXPECT_EQ(measureInvalidations(), beforeEnd) << "inner end does nothing";
        control->EndTemplateUpdate();
        // The outermost end adds exactly one invalidation if the template is still pending and
        // none if it was applied.
        EXPECT_EQ(measureInvalidations(), beforeEnd + (applyInBetween ? 0 : 1)) << applyInBetween;
        control->EndTemplateUpdate();
        EXPECT_EQ(measureInvalidations(), beforeEnd + (applyInBetween ? 0 : 1)) << "unbalanced end is ignored";
        control->DetachFromVisualRoot(&root);
    }
}

TEST(TemplatedControl, ApplyTemplateIfNeededWaitsWhileAnAncestorIsHidden)
{
    auto parent = std::make_shared<TemplateElement>();
    auto control = std::make_shared<RecordingTemplatedControl>();
    parent->AddChild(control);
    parent->SetIsVisible(false);
    control->SetTemplate(MakeTemplate());
    // The call returns without an error and leaves the template pending, so a later call can still
    // apply it.
    control->ApplyTemplateIfNeeded();
    EXPECT_EQ(control->GetTemplateRoot(), nullptr);
    parent->SetIsVisible(true);
    control->ApplyTemplateIfNeeded();
    EXPECT_NE(control->GetTemplateRoot(), nullptr);
}

} // namespace
} // namespace Tovalin::Testing
