/*
 * Checks the text properties that controls carry and pass down the logical tree. The tests go from
 * the defaults through inheritance and change notification to the rules for bad values, value
 * comparison and layout invalidation. Most use bare controls, a change counter to see
 * notifications, or a logging visual root to see invalidations. Values are written and read
 * through the static accessors of TextElement, which take the control as an argument.
 */
#include "tovalin/controls/Control.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/tree/SolidColorBrush.h"

#include "ControlTestSupport.h"
#include "tests/support/TestNumbers.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

using Testing::ChangeCounter;
using Testing::ExceptionMessageOf;
using Testing::ProbeControl;
using Testing::ScaledVisualRoot;


// A window, a container inside it and a control inside that.
struct ThreeLevelTree {
    std::shared_ptr<Control> window = std::make_shared<Control>();
    std::shared_ptr<Control> container = std::make_shared<Control>();
    std::shared_ptr<Control> control = std::make_shared<Control>();

    // The links are logical ones only; no visual children are added, so inheritance in these tests
    // rests on the logical tree.
    ThreeLevelTree()
    {
        window->AddLogicalChild(container);
        container->AddLogicalChild(control);
    }
};

TEST(TextElement, ControlWithoutValuesReportsTheDefaults)
{
    auto control = std::make_shared<Control>();
    EXPECT_EQ(TextElement::GetFontFamily(*control).Name, "Default");
    EXPECT_TRUE(TextElement::GetFontFeatures(*control).empty());
    EXPECT_EQ(TextElement::GetFontSize(*control), 14.0);
    EXPECT_EQ(TextElement::GetFontStretch(*control), FontStretch::Normal);
    EXPECT_EQ(TextElement::GetFontStyle(*control), FontStyle::Normal);
    EXPECT_EQ(TextElement::GetFontWeight(*control), FontWeight { 400 });
    EXPECT_EQ(TextElement::GetLetterSpacing(*control), 0.0);
    EXPECT_EQ(TextElement::GetEffectiveFontSize(*control), 14.0);

    Color color;
    std::shared_ptr<Brush> foreground = TextElement::GetForeground(*control);
    // Stops the test here on null, as the next line dereferences the brush.
    ASSERT_NE(foreground, nullptr);
    ASSERT_TRUE(foreground->TryGetSolidColor(color));
    EXPECT_EQ(color, Color::FromArgb(255, 0, 0, 0));
    // Every control shares the one default brush.
    EXPECT_EQ(TextElement::GetForeground(*std::make_shared<Control>()), foreground);

    EXPECT_STREQ(TextElement::FontSizeProperty().QualifiedName(), "Tovalin::TextElement.FontSize");
    EXPECT_TRUE(TextElement::FontSizeProperty().IsAttached());
}

TEST(TextElement, ValuesInheritDownTheTreeAndResolveEachPropertyOnItsOwn)
{
    ThreeLevelTree tree;
    TextElement::SetFontSize(*tree.window, 20.0);
    EXPECT_EQ(TextElement::GetFontSize(*tree.control), 20.0);

    TextElement::SetTextScaleFactor(*tree.window, 1.5);
    // The effective size is font size times scale factor, both inherited here: 20 * 1.5 = 30.
    EXPECT_EQ(TextElement::GetEffectiveFontSize(*tree.control), 30.0);

    TextElement::SetFontSize(*tree.control, 10.0);
    EXPECT_EQ(TextElement::GetFontSize(*tree.control), 10.0);
    // The control's own size combines with the scale still inherited from the window: 10 * 1.5 =
    // 15.
    EXPECT_EQ(TextElement::GetEffectiveFontSize(*tree.control), 15.0);
    EXPECT_EQ(TextElement::GetFontSize(*tree.container), 20.0);

    TextElement::SetFontFamily(*tree.window, FontFamily { "Segoe UI" });
    TextElement::SetFontWeight(*tree.container, FontWeight { 700 });
    TextElement::SetFontStyle(*tree.window, FontStyle::Italic);
    // The typeface is put together from several levels: family and style from the window, weight
    // from the container, and stretch from the default because nobody set it.
    const Typeface typeface = TextElement::GetTypeface(*tree.control);
    EXPECT_EQ(typeface.family.Name, "Segoe UI");
    EXPECT_EQ(typeface.style, FontStyle::Italic);
    EXPECT_EQ(typeface.weight, FontWeight { 700 });
    EXPECT_EQ(typeface.stretch, FontStretch::Normal);

    auto brush = SolidColorBrush::Create(Color::FromArgb(255, 200, 0, 0));
    TextElement::SetForeground(*tree.container, brush);
    EXPECT_EQ(TextElement::GetForeground(*tree.control), brush);
    EXPECT_NE(TextElement::GetForeground(*tree.window), brush);
}

TEST(TextElement, ChangesOnAnAncestorAreNotifiedToDescendantsWithoutValues)
{
    ThreeLevelTree tree;
    TextElement::SetLetterSpacing(*tree.container, 1.0);
    // Created after the first write, so the count starts at zero with 1.0 already in effect.
    ChangeCounter inherited(*tree.control, TextElement::LetterSpacingProperty());

    TextElement::SetLetterSpacing(*tree.window, 2.0);
    // The container's own value of 1.0 hides the window's change, so the control sees nothing new
    // and must not be notified.
    EXPECT_EQ(inherited.Count(), 0);
    TextElement::SetLetterSpacing(*tree.container, 3.0);
    EXPECT_EQ(inherited.Count(), 1);
    EXPECT_EQ(TextElement::GetLetterSpacing(*tree.control), 3.0);
}

TEST(TextElement, TextScaleFactorIsClampedIntoItsRange)
{
    struct Case {
        double written;
        double stored;
    };
    // Finite values go to the nearest end of 0.5 to 5: 10 becomes 5, and -3 becomes 0.5. NaN and
    // both infinities become the neutral 1 instead, so positive infinity does not end up at 5.
    const Case cases[] = {
        { 10.0, 5.0 }, { 0.1, 0.5 }, { kNaN, 1.0 }, { kInfinity, 1.0 }, { -kInfinity, 1.0 }, { -3.0, 0.5 },
        { 0.5, 0.5 }, { 5.0, 5.0 }, { 1.25, 1.25 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        // A new control for each row keeps one stored value from influencing the next.
        auto control = std::make_shared<Control>();
        TextElement::SetTextScaleFactor(*control, c.written);
        EXPECT_EQ(TextElement::GetTextScaleFactor(*control), c.stored);
    }
}

TEST(TextElement, NegativeOrNaNFontSizeIsRefusedAndTheOldValueStays)
{
    auto control = std::make_shared<Control>();
    // Zero is the lowest size accepted, which puts the limit between 0 and the refused -1.
    TextElement::SetFontSize(*control, 0.0);
    EXPECT_EQ(TextElement::GetFontSize(*control), 0.0);
    TextElement::SetFontSize(*control, 12.0);
    for (double refused : { -1.0, kNaN, -kInfinity }) {
        EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { TextElement::SetFontSize(*control, refused); }),
            "Property value failed validation.");
        // Refusal happens before anything is stored, so 12 survives all three attempts.
        EXPECT_EQ(TextElement::GetFontSize(*control), 12.0);
    }
    // Positive infinity is neither negative nor NaN and is stored as it is, unlike the scale
    // factor, which replaces it.
    TextElement::SetFontSize(*control, kInfinity);
    EXPECT_EQ(TextElement::GetFontSize(*control), kInfinity);
}

TEST(TextElement, FeatureListsAndFamiliesCompareByValueInOrder)
{
    auto control = std::make_shared<Control>();
    ChangeCounter features(*control, TextElement::FontFeaturesProperty());
    ChangeCounter family(*control, TextElement::FontFamilyProperty());

    TextElement::SetFontFeatures(*control, { { "liga", 0 }, { "kern", 1 } });
    // An equal list built separately is no change, so the count stays at 1.
    TextElement::SetFontFeatures(*control, { { "liga", 0 }, { "kern", 1 } });
    EXPECT_EQ(features.Count(), 1);
    // The same entries in another order do count as a change.
    TextElement::SetFontFeatures(*control, { { "kern", 1 }, { "liga", 0 } });
    EXPECT_EQ(features.Count(), 2);

    // Writing a family equal to the default leaves the effective value as it was, so no
    // notification is sent.
    TextElement::SetFontFamily(*control, FontFamily { "Default" });
    EXPECT_EQ(family.Count(), 0);
    // Names are compared with regard to case, which makes "default" a different family from
    // "Default".
    TextElement::SetFontFamily(*control, FontFamily { "default" });
    EXPECT_EQ(family.Count(), 1);
}

TEST(TextElement, ForegroundInvalidatesRenderingOnlyWhileOtherPropertiesAlsoInvalidateMeasure)
{
    ScaledVisualRoot root;
    auto control = std::make_shared<ProbeControl>();
    control->AttachToVisualRoot(&root);
    // Layout has to be valid first; otherwise the later checks could not tell whether a property
    // change made it invalid.
    control->Measure(Size { 100, 100 });
    control->Arrange(Rect { 0, 0, 100, 100 });
    // Drops what attaching and the first layout logged, leaving only the effect of the next write.
    root.invalidations.clear();

    // The colour equals the default's, but this is another brush object, and that is enough to
    // cause a redraw.
    TextElement::SetForeground(*control, SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 0)));
    EXPECT_TRUE(control->IsMeasureValid());
    EXPECT_FALSE(root.WasInvalidated(*control, VisualInvalidationKind::Measure));
    EXPECT_TRUE(root.WasInvalidated(*control, VisualInvalidationKind::Render));

    // Cleared again so that the render entry expected below cannot be left over from the
    // foreground change.
    root.invalidations.clear();
    TextElement::SetFontWeight(*control, FontWeight { 600 });
    EXPECT_FALSE(control->IsMeasureValid());
    EXPECT_TRUE(root.WasInvalidated(*control, VisualInvalidationKind::Measure));
    EXPECT_TRUE(root.WasInvalidated(*control, VisualInvalidationKind::Render));
    // The root is a local object, so the control is detached before it goes away.
    control->DetachFromVisualRoot(&root);
}

TEST(TextElement, RefusesObjectsThatAreNotControls)
{
    // A plain Visual is not a Control, and the attached property rejects it with a message that
    // names both the property and the actual type.
    auto visual = std::make_shared<Visual>();
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { visual->SetValue<double>(TextElement::FontSizeProperty(), 3.0); }),
        "Property 'Tovalin::TextElement.FontSize' cannot be applied to object type 'Tovalin::Visual'.");
}

} // namespace
} // namespace Tovalin
