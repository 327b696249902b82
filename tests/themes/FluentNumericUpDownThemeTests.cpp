/*
 * Checks the fluent look of the number box through a live themed window: layout, the colours of
 * the spin buttons by state, the invalid-text border, and the order in which theme families are
 * built. Most tests fetch template parts by name, drive the control through the window or its own
 * properties, then compare bounds and brushes with literal values. A change reaches the parts only
 * once the window has been given a chance to update, so most tests settle it before reading. The
 * end of the code describes reference pictures of the same control, registers them at start-up and
 * compares them in a test of their own.
 */
#include "tovalin/themes/fluent/FluentNumericUpDownTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using NumberBoxWindow = Testing::FluentControlWindow<NumericUpDown>;

// The text box fills the box; the two spin buttons sit inside its right
// end, clear of the text, which stops 72 short of the edge.
TEST(FluentNumericUpDownTheme, PlacesTheSpinButtonsInsideTheTextBoxRightEnd)
{
    // The flag picks the variant: false is light, true is dark. Layout does not vary by row here,
    // so one variant is enough.
    NumberBoxWindow view(false);
    auto textBox = view.Part<TextBox>("PART_TextBox");
    auto increase = view.Part<RepeatButton>("PART_IncreaseButton");
    auto decrease = view.Part<RepeatButton>("PART_DecreaseButton");

    EXPECT_EQ(view.control->GetLocalBounds().width, 120.0);
    EXPECT_EQ(view.control->GetLocalBounds().height, 32.0);
    EXPECT_EQ(view.BoundsInControl(*textBox), (Rect { 0, 0, 120, 32 }));
    // The right padding covers both buttons and their gaps. From the right edge: 4 margin, 32
    // button, 2 gap, 32 button, 2 gap before the text, which makes 72. So the text ends at 120 -
    // 72 = 48, and the first button starts at 50.
    EXPECT_EQ(textBox->GetPadding(), (Thickness { 8, 5, 72, 6 }));
    // Vertically, 4 above plus 24 of button plus 4 below gives the box's 32. A change to any of
    // these numbers needs the matching change in the padding and in the other button's offset.
    EXPECT_EQ(view.BoundsInControl(*increase), (Rect { 50, 4, 32, 24 }));
    EXPECT_EQ(view.BoundsInControl(*decrease), (Rect { 84, 4, 32, 24 }));
    EXPECT_EQ(static_cast<std::uint32_t>(textBox->GetValue<TextInputType>(TextBox::TextInputTypeProperty())), 5u);

    for (const auto& button : { increase, decrease }) {
        SCOPED_TRACE(button == increase ? "increase" : "decrease");
        EXPECT_TRUE(button->HasClass("fluent-numericupdown-spin-button"));
        EXPECT_FALSE(button->GetIsFocusable());
        EXPECT_FALSE(button->GetValue<bool>(Control::IsTabStopProperty()));
        EXPECT_EQ(button->GetDelay(), 250);
        EXPECT_EQ(button->GetInterval(), 80);
        auto root = std::dynamic_pointer_cast<Border>(button->FindTemplateElement("PART_Root"));
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->HasClass("fluent-numericupdown-spin-button-root"));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius { 4 });
        EXPECT_EQ(root->GetBorderThickness(), (Thickness { 0 }));
        EXPECT_NE(button->FindTemplateElement("PART_ContentPresenter"), nullptr);
    }
    // One theme per box, shared by its two buttons.
    EXPECT_EQ(increase->GetControlTheme(), decrease->GetControlTheme());

    // The chevron is the button's content, not a part of its template, so it is reached through
    // GetContent instead of a part name.
    auto up = std::dynamic_pointer_cast<Path>(increase->GetContent().GetElement());
    auto down = std::dynamic_pointer_cast<Path>(decrease->GetContent().GetElement());
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->GetLocalBounds().width, 16.0);
    EXPECT_EQ(up->GetLocalBounds().height, 16.0);
    EXPECT_EQ(up->GetStrokeThickness(), 2.0);
    EXPECT_EQ(up->GetFill(), nullptr);
    // The chevrons point up and down: the middle point is above or below the ends.
    const auto up_points = std::dynamic_pointer_cast<const PathGeometry>(up->GetData())->Points();
    const auto down_points = std::dynamic_pointer_cast<const PathGeometry>(down->GetData())->Points();
    ASSERT_EQ(up_points.size(), 3u);
    ASSERT_EQ(down_points.size(), 3u);
    // Only the middle point is compared with the first, because y grows downwards: a smaller y in
    // the middle means the chevron points up.
    EXPECT_LT(up_points[1].y, up_points[0].y);
    EXPECT_GT(down_points[1].y, down_points[0].y);
}

// The spin button's face and its glyph follow the button's state, reached
// by the pointer; the glyph takes its colour from its own button only.
TEST(FluentNumericUpDownTheme, SpinButtonFaceAndGlyphFollowTheButtonState)
{
    enum class SpinInput { Rest, PointerOver, Pressed, Disabled, ReadOnly };
    struct Case {
        const char* name;
        bool dark;
        SpinInput input;
        std::uint32_t face;
        std::uint32_t glyph;
    };
    // Colours are written as alpha, red, green, blue. A face of 0x00FFFFFF has zero alpha, so at
    // rest and when off the button shows no face at all. Read-only expects the same pair as
    // disabled, and pressed returns the glyph to its rest colour while the face stays faintly
    // visible.
    const Case cases[] = {
        { "at rest", false, SpinInput::Rest, 0x00FFFFFF, 0xFF5B5B5B },
        { "under the pointer", false, SpinInput::PointerOver, 0x80F9F9F9, 0xFF1B1B1B },
        { "pressed", false, SpinInput::Pressed, 0x4DF9F9F9, 0xFF5B5B5B },
        { "disabled", false, SpinInput::Disabled, 0x00FFFFFF, 0x5C000000 },
        { "read-only", false, SpinInput::ReadOnly, 0x00FFFFFF, 0x5C000000 },
        { "dark at rest", true, SpinInput::Rest, 0x00FFFFFF, 0xFFC6C6C6 },
        { "dark under the pointer", true, SpinInput::PointerOver, 0x15FFFFFF, 0xFFFFFFFF },
        { "dark pressed", true, SpinInput::Pressed, 0x0DFFFFFF, 0xFFC6C6C6 },
        { "dark disabled", true, SpinInput::Disabled, 0x00FFFFFF, 0x5CFFFFFF },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh window, so a hover, press or disabled state cannot leak into the
        // next row.
        NumberBoxWindow view(c.dark);
        auto increase = view.Part<RepeatButton>("PART_IncreaseButton");
        auto decrease = view.Part<RepeatButton>("PART_DecreaseButton");
        const Rect slot = view.BoundsInControl(*increase);
        // The centre of the increase button. With the bounds checked in the first test this is x =
        // 50 + 16 = 66 and y = 4 + 12 = 16, well short of the decrease button, which starts at 84.
        const Point inside { slot.x + slot.width / 2, slot.y + slot.height / 2 };
        switch (c.input) {
        case SpinInput::Rest: view.MoveAway(); break;
        case SpinInput::PointerOver: view.Move(inside); break;
        case SpinInput::Pressed:
            // The pointer is moved over the button before it is pressed, so the press row passes
            // through the hover state as real input would.
            view.Move(inside);
            view.Press(inside);
            break;
        case SpinInput::Disabled:
            view.control->SetIsEnabled(false);
            view.Settle();
            break;
        case SpinInput::ReadOnly:
            view.control->SetValue(NumericUpDown::IsReadOnlyProperty(), true);
            view.Settle();
            break;
        }
        auto face = std::dynamic_pointer_cast<Border>(increase->FindTemplateElement("PART_Root"));
        auto glyph = std::dynamic_pointer_cast<Path>(increase->GetContent().GetElement());
        ASSERT_NE(face, nullptr);
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(DescribeBrush(face->GetBackground()), DescribeColor(c.face));
        EXPECT_EQ(DescribeBrush(glyph->GetStroke()), DescribeColor(c.glyph));

        // The other button is not under the pointer: its glyph keeps the rest
        // stroke unless the whole box is disabled or read-only.
        const bool allOff = c.input == SpinInput::Disabled || c.input == SpinInput::ReadOnly;
        auto otherGlyph = std::dynamic_pointer_cast<Path>(decrease->GetContent().GetElement());
        const std::uint32_t rest = c.dark ? 0xFFC6C6C6 : 0xFF5B5B5B;
        EXPECT_EQ(DescribeBrush(otherGlyph->GetStroke()), DescribeColor(allOff ? c.glyph : rest));
        // Making the box read-only must switch its spin buttons off too, though nothing sets
        // IsEnabled on them here.
        EXPECT_EQ(increase->ComputeIsEffectivelyEnabled(), !allOff);
        // The press is held through all the checks, since releasing it earlier would end the state
        // being measured.
        if (c.input == SpinInput::Pressed)
            view.Release(inside);
    }
}

// A glyph of the family's class outside any repeat button keeps the rest
// stroke even inside a pressed button of another kind.
TEST(FluentNumericUpDownTheme, GlyphOutsideARepeatButtonKeepsTheRestStroke)
{
    Testing::FluentThemeWindow view(false);
    view.panel->AddChild(std::make_shared<NumericUpDown>()); // builds the family
    // A plain Button, so the glyph has a pressable parent that is not a RepeatButton.
    auto button = view.Add<Button>("");
    auto glyph = std::make_shared<Path>();
    // The class alone ties this path to the family's glyph style; it is not inside a number box.
    glyph->AddClass("fluent-numericupdown-glyph");
    glyph->SetWidth(16);
    glyph->SetHeight(16);
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(glyph)));
    view.Settle();
    EXPECT_EQ(DescribeBrush(glyph->GetStroke()), "#FF5B5B5B");
    view.Press(*button);
    // Proves that the press took effect. Without it the next check would pass even if the button
    // had never been pressed.
    EXPECT_TRUE(button->HasPseudoClass("pressed"));
    EXPECT_EQ(DescribeBrush(glyph->GetStroke()), "#FF5B5B5B");
    view.Release(*button);
    button->SetIsEnabled(false);
    view.Settle();
    EXPECT_EQ(DescribeBrush(glyph->GetStroke()), "#FF5B5B5B");
}

// Invalid typed text reddens the text box's border, and mending the text
// gives the border back, on the same template.
TEST(FluentNumericUpDownTheme, InvalidTextTurnsTheBorderCriticalUntilTheTextIsMended)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(Testing::FluentVariantName(dark));
        NumberBoxWindow view(dark);
        auto textBox = view.Part<TextBox>("PART_TextBox");
        // Holding the root keeps it alive, so a rebuilt template could not reuse its address and
        // pass the comparison at the end.
        const std::shared_ptr<Visual> root = view.control->GetTemplateRoot();
        const std::string own = DescribeBrush(textBox->GetBorderBrush());
        const std::string critical = DescribeBrush(Testing::FluentThemeWindow::ThemeBrush("SystemFillColorCritical", dark));
        // If the two brushes looked alike, the later checks could not tell the invalid state from
        // the normal one.
        ASSERT_NE(own, critical);

        textBox->SetText("abc");
        // Setting the text does not judge it here; the commit does, and returns false for text it
        // cannot take.
        EXPECT_FALSE(view.control->CommitText());
        view.Settle();
        ASSERT_TRUE(view.control->GetHasInvalidText());
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), critical);

        textBox->SetText("5");
        EXPECT_TRUE(view.control->CommitText());
        view.Settle();
        EXPECT_FALSE(view.control->GetHasInvalidText());
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), own);
        EXPECT_EQ(view.control->GetTemplateRoot(), root);
    }
}

// Asking for the box's theme builds the Button family first.
TEST(FluentNumericUpDownTheme, BuildsTheButtonFamilyFirst)
{
    Testing::FluentThemeWindow view(false);
    // A reference, not a copy, so the checks below see entries added to the dictionary after this
    // point.
    const ResourceDictionary& resources
        = FrameworkApplicationScope::CurrentOnThisThread()->GetThemePackage().GetResources();
    // Establishes that the Button family is not built yet, so finding its key later shows that the
    // number box brought it in.
    EXPECT_FALSE(resources.Contains(ResourceKey<>("ButtonPadding")));
    view.panel->AddChild(std::make_shared<NumericUpDown>());
    view.Settle();
    EXPECT_TRUE(resources.Contains(ResourceKey<>("ButtonPadding")));
    EXPECT_TRUE(resources.Contains(ResourceKey<>("NumericUpDownMinWidth")));
}

TEST(FluentNumericUpDownTheme, RepeatButtonTemplateNeedsABuilder)
{
    try {
        Themes::Fluent::MakeRepeatButtonTemplate({});
        FAIL() << "an empty builder was taken";
    } catch (const std::invalid_argument& error) {
        // The message is compared as characters, because what() returns a plain pointer.
        EXPECT_STREQ(error.what(), "ControlTemplate builder cannot be empty.");
    }
    auto base = Themes::Fluent::CreateRepeatButtonThemeBase();
    EXPECT_EQ(base->GetTargetType(), &typeid(RepeatButton));
}

std::shared_ptr<Control> MakeReferenceNumberBox()
{
    auto box = std::make_shared<NumericUpDown>();
    // The maximum goes first, so that 42 is already within range when the value is set.
    box->SetValue(RangeBase::MaximumProperty(), 100.0);
    box->SetValue(RangeBase::ValueProperty(), 42.0);
    return box;
}

// Lists the pictures: each entry has a name, a factory for a new box and an optional step that
// changes the box before it is drawn.
Testing::ReferenceFamily NumericUpDownReferenceFamily()
{
    const auto invalid = [](Testing::ReferenceScene& scene) {
        auto& box = dynamic_cast<NumericUpDown&>(scene.GetControl());
        // "4x" starts with a digit but is not a number. The commit is what turns it into invalid
        // text, so the picture needs both calls.
        std::dynamic_pointer_cast<TextBox>(box.FindTemplateElement("PART_TextBox"))->SetText("4x");
        box.CommitText();
    };
    const auto disabled = [](Testing::ReferenceScene& scene) { scene.GetControl().SetIsEnabled(false); };
    return { "numericupdown",
        {
            { "rest", &MakeReferenceNumberBox, {} },
            { "invalid", &MakeReferenceNumberBox, invalid },
            { "disabled", &MakeReferenceNumberBox, disabled },
        } };
}

// Runs during static initialisation, before main, and hands over the function itself instead of a
// finished family.
const bool kNumericUpDownReferencesRegistered = Testing::RegisterReferenceFamily(NumericUpDownReferenceFamily);

TEST(FluentNumericUpDownTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kNumericUpDownReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(NumericUpDownReferenceFamily());
}

} // namespace
} // namespace Tovalin
