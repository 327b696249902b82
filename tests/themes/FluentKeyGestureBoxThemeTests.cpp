/*
 * Checks the Fluent look of the key gesture box: layout, trimming, field states, its clear button,
 * what boxes share, which owners the template accepts, and reference pictures. Most tests open a
 * window on one box holding a shortcut, bring it into a state through its setters or the pointer,
 * let it settle, then compare template parts with brushes looked up by theme key. The state tables
 * open a new window for each row and variant. The sharing test instead puts two boxes into one
 * window, because it compares them with each other.
 */
#include "tovalin/themes/fluent/FluentKeyGestureBoxTheme.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentThemeWindow;
using Testing::FluentVariantName;
using KeyGestureBoxThemeWindow = Testing::FluentControlWindow<KeyGestureBox>;

void GiveKeyGestureBoxShortcut(KeyGestureBox& box) { box.SetGesture(KeyGesture(Key::K, KeyModifier::Control | KeyModifier::Shift)); }

// Throws instead of returning null, so callers can dereference the result directly and a button
// without an icon is reported with its cause.
std::shared_ptr<PathIcon> ClearGlyphOf(const Button& clear)
{
    auto glyph = std::dynamic_pointer_cast<PathIcon>(clear.GetContent().GetElement());
    if (glyph == nullptr)
        throw std::logic_error("the clear button shows no path icon");
    return glyph;
}

// The middle of the button, where the cross lies, in window coordinates.
Point ClearButtonCentre(const Visual& button)
{
    // Move and Press are given window coordinates, so the button's own box is mapped to the root
    // first; a 24 x 24 box at (111, 4) gives (123, 16).
    const Rect box = button.TransformRectToRoot(button.GetLocalBounds());
    return Point { box.x + box.width / 2, box.y + box.height / 2 };
}

// At least 140 x 32; inside the 1-wide border the padding 10, 3, 4, 3 puts
// the text 10 in from the left and ends the 24 x 24 clear button 4 from the
// right, both centred down the field.
TEST(FluentKeyGestureBoxTheme, LaysOutTheTextAndTheClearButtonInsideThePadding)
{
    KeyGestureBoxThemeWindow view(false, GiveKeyGestureBoxShortcut);
    const Rect box = view.control->GetLocalBounds();
    EXPECT_GE(box.width, 140);
    EXPECT_EQ(box.height, 32);
    const auto text = view.Part<TextBlock>("PART_Text");
    const auto clear = view.Part<Button>("PART_ClearButton");
    ASSERT_TRUE(clear->GetIsVisible());
    const Rect textBox = view.BoundsInControl(*text);
    const Rect clearBox = view.BoundsInControl(*clear);
    EXPECT_EQ(textBox.x, 1 + 10);
    EXPECT_NEAR(textBox.y + textBox.height / 2, 16, 0.5);
    // Counted from the right edge: border 1, padding 4 and the button's 24 make 29, so a 140-wide
    // field has it at x = 111. Down the field, border 1 and padding 3 give y = 4, and 32 - 2 x 4
    // leaves the height of 24.
    EXPECT_EQ(clearBox, (Rect { box.width - 1 - 4 - 24, 4, 24, 24 }));
    EXPECT_EQ(view.BoundsInControl(*ClearGlyphOf(*clear)).width, 10);
    EXPECT_EQ(view.control->GetValue<CornerRadius>(TemplatedControl::CornerRadiusProperty()), CornerRadius(4));
    EXPECT_EQ(view.control->GetValue<Thickness>(TemplatedControl::BorderThicknessProperty()), Thickness(1));
}

// A shortcut text too long for the field ends in an ellipsis; the clear
// button keeps its size in its own column.
TEST(FluentKeyGestureBoxTheme, ALongTextIsTrimmedAndTheClearButtonKeepsItsSize)
{
    KeyGestureBoxThemeWindow view(false, [](KeyGestureBox& box) {
        GiveKeyGestureBoxShortcut(box);
        box.SetWidth(140);
        box.SetPlaceholderText("Press the keys of a shortcut you want to use for this action");
    });
    // An empty gesture takes the shortcut away, so the long placeholder is the text that has to be
    // trimmed.
    view.control->SetGesture(KeyGesture());
    view.Settle();
    const auto text = view.Part<TextBlock>("PART_Text");
    EXPECT_EQ(text->GetTextTrimming(), TextTrimming::CharacterEllipsis);
    // 140 less two borders of 1 and the side paddings 10 + 4 leaves 124 at most.
    EXPECT_LE(view.BoundsInControl(*text).width, 140 - 2 - 14);
    // A shortcut is put back so that there is something to clear, now with a third modifier to
    // lengthen the text beside the button.
    view.control->SetGesture(KeyGesture(Key::K, KeyModifier::Control | KeyModifier::Shift | KeyModifier::Alt));
    view.Settle();
    EXPECT_EQ(view.BoundsInControl(*view.Part<Button>("PART_ClearButton")).width, 24);
}

// One look of the field: reach brings a shown box into the state, and background and border are
// theme resource keys, which ThemeBrush resolves for the variant under test.
struct FieldStateCase {
    const char* name;
    std::function<void(KeyGestureBoxThemeWindow&)> reach;
    const char* background;
    const char* border;
};

// Recording rings the field in the accent; stopping returns the text-box
// border; a disabled field takes the disabled background.
TEST(FluentKeyGestureBoxTheme, FieldShowsRecordingAndDisabled)
{
    const FieldStateCase cases[] = {
        { "idle", [](KeyGestureBoxThemeWindow&) {}, "TextControlBackground", "TextControlBorderBrush" },
        { "recording", [](KeyGestureBoxThemeWindow& w) { w.control->SetRecordingState(true); }, "TextControlBackground",
            "AccentFillColorDefaultBrush" },
        { "recording stopped",
            [](KeyGestureBoxThemeWindow& w) {
                w.control->SetRecordingState(true);
                // Settling here lets the recording look take hold before it is withdrawn; without
                // it the row might do no more than repeat the idle one.
                w.Settle();
                w.control->SetRecordingState(false);
            },
            "TextControlBackground", "TextControlBorderBrush" },
        { "disabled", [](KeyGestureBoxThemeWindow& w) { w.control->SetIsEnabled(false); }, "TextControlBackgroundDisabled",
            "TextControlBorderBrush" },
    };
    for (const bool dark : { false, true }) {
        for (const FieldStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            // Each row gets its own window, so a box left recording or disabled can't colour the
            // next row.
            KeyGestureBoxThemeWindow view(dark, GiveKeyGestureBoxShortcut);
            row.reach(view);
            view.Settle();
            const auto root = std::dynamic_pointer_cast<Border>(view.control->GetVisualChildren().front());
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(root->GetBackground(), FluentThemeWindow::ThemeBrush(row.background, dark));
            EXPECT_EQ(root->GetBorderBrush(), FluentThemeWindow::ThemeBrush(row.border, dark));
        }
    }
}

// The clear button: subtle fills from the text box's button keys, 0.4
// opacity when disabled, never focused or tabbed to, read as "Clear
// shortcut"; the cross lets clicks through to it.
TEST(FluentKeyGestureBoxTheme, ClearButtonIsASubtleUnfocusableSquare)
{
    struct Case {
        const char* name;
        // Takes the button as well as the window, because the pointer cases aim at its centre.
        std::function<void(KeyGestureBoxThemeWindow&, Button&)> reach;
        const char* background;
    };
    const Case cases[] = {
        { "rest", [](KeyGestureBoxThemeWindow&, Button&) {}, "TextControlButtonBackground" },
        { "pointer over", [](KeyGestureBoxThemeWindow& w, Button& b) { w.Move(ClearButtonCentre(b)); },
            "TextControlButtonBackgroundPointerOver" },
        { "pressed",
            [](KeyGestureBoxThemeWindow& w, Button& b) {
                // Moving first puts the pointer over the button; the press isn't released, so the
                // state lasts until the brush is read.
                w.Move(ClearButtonCentre(b));
                w.Press(ClearButtonCentre(b));
            },
            "TextControlButtonBackgroundPressed" },
    };
    for (const bool dark : { false, true }) {
        for (const Case& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + FluentVariantName(dark));
            KeyGestureBoxThemeWindow view(dark, GiveKeyGestureBoxShortcut);
            const auto clear = view.Part<Button>("PART_ClearButton");
            row.reach(view, *clear);
            view.Settle();
            const auto face = std::dynamic_pointer_cast<Border>(clear->FindTemplateElement("PART_Root"));
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(Testing::DescribeBrush(face->GetBackground()), Testing::DescribeBrush(FluentThemeWindow::ThemeBrush(row.background, dark)));
            EXPECT_EQ(face->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
            EXPECT_EQ(AutomationProperties::GetName(*clear), "Clear shortcut");
            EXPECT_FALSE(clear->GetIsFocusable());
            EXPECT_FALSE(clear->GetValue<bool>(KeyboardNavigation::IsTabStopProperty()));
            // The pointer rows aim at the button's centre, where the cross lies; if the cross took
            // hits, they would land on it instead of on the button itself.
            EXPECT_FALSE(ClearGlyphOf(*clear)->GetIsHitTestVisible());
            EXPECT_EQ(ClearGlyphOf(*clear)->GetForeground(), FluentThemeWindow::ThemeBrush("TextControlButtonForeground", dark));
        }
    }
    // Disabling is read from the opacity rather than from a fill, so it has no row in the table
    // above.
    KeyGestureBoxThemeWindow view(false, GiveKeyGestureBoxShortcut);
    const auto clear = view.Part<Button>("PART_ClearButton");
    clear->SetIsEnabled(false);
    view.Settle();
    EXPECT_DOUBLE_EQ(clear->GetValue<double>(Visual::OpacityProperty()), 0.4);
}

// Every box built from one theme shares its clear button's theme and glyph.
TEST(FluentKeyGestureBoxTheme, BoxesShareTheClearButtonThemeAndGlyph)
{
    // Both boxes sit in one window's panel and so take their look from the same application theme.
    FluentThemeWindow view(false);
    auto first = std::make_shared<KeyGestureBox>();
    auto second = std::make_shared<KeyGestureBox>();
    view.panel->AddChild(first);
    view.panel->AddChild(second);
    view.Settle();
    const auto firstClear = std::dynamic_pointer_cast<Button>(first->FindTemplateElement("PART_ClearButton"));
    const auto secondClear = std::dynamic_pointer_cast<Button>(second->FindTemplateElement("PART_ClearButton"));
    ASSERT_NE(firstClear, nullptr);
    ASSERT_NE(secondClear, nullptr);
    // The split to keep: each box has its own button and its own icon object, while the control
    // theme and the path data are the same objects in both.
    EXPECT_NE(firstClear, secondClear);
    EXPECT_EQ(firstClear->GetControlTheme(), secondClear->GetControlTheme());
    EXPECT_EQ(ClearGlyphOf(*firstClear)->GetData(), ClearGlyphOf(*secondClear)->GetData());
    EXPECT_NE(ClearGlyphOf(*firstClear), ClearGlyphOf(*secondClear));
}

TEST(FluentKeyGestureBoxTheme, TemplateRefusesOtherOwners)
{
    KeyGestureBoxThemeWindow view(false);
    const std::shared_ptr<IControlTemplate> boxTemplate = view.control->GetTemplate();
    ASSERT_NE(boxTemplate, nullptr);
    // A Button is no KeyGestureBox, so Instantiate has to throw; the message is compared too,
    // which ties this test to its exact wording.
    Button other;
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { boxTemplate->Instantiate(other); }),
        "ControlTemplate target type is incompatible with the owner.");
}

Testing::ReferenceFamily KeyGestureBoxReferenceFamily()
{
    const auto make = [](bool shortcut) {
        return [shortcut] {
            auto box = std::make_shared<KeyGestureBox>();
            box->SetWidth(180);
            box->SetPlaceholderText("None");
            if (shortcut)
                GiveKeyGestureBoxShortcut(*box);
            return std::static_pointer_cast<Control>(box);
        };
    };
    return { "keygesturebox",
        {
            { "empty", make(false), {} },
            { "shortcut", make(true), {} },
            // Recording starts on a shown box.
            { "recording", make(false),
                [](Testing::ReferenceScene& scene) {
                    // The static cast holds because this entry's factory builds a KeyGestureBox;
                    // with another control type it would be undefined behaviour.
                    static_cast<KeyGestureBox&>(scene.GetControl()).SetRecordingState(true);
                } },
            { "disabled", make(true), Testing::ReferenceClicks(0, true) },
        } };
}

// Filled by a static initialiser, so the family is registered before the test below reads the
// flag.
const bool kKeyGestureBoxReferencesRegistered = Testing::RegisterReferenceFamily(KeyGestureBoxReferenceFamily);

TEST(FluentKeyGestureBoxTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kKeyGestureBoxReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(KeyGestureBoxReferenceFamily());
}

} // namespace
} // namespace Tovalin
