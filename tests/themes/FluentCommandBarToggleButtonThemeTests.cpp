/*
 * Drives one command-bar toggle in a Fluent-themed window through its checked, pointer and enabled
 * states and compares what it paints and measures with expected values. A fixture owns the window,
 * the toggle and its icon; the tests send pointer input or call setters, let the window settle and
 * then read the toggle's template parts. States carry over from one step to the next, so presses,
 * releases and moves must stay in order. The same kind of tile, built afresh and brought into five
 * states, also supplies the reference pictures.
 */
#include "tovalin/themes/fluent/FluentCommandBarToggleButtonTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceSheet.h"
#include "tests/themes/CommandBarTileLook.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/styling/AccentPalette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace Tovalin {
namespace {

using Testing::CommandBarTileLook;
using Testing::CommandBarTileParts;
using Testing::WindowBoxOf;

// A command-bar toggle with a path icon and the label "Marker", in a themed
// window in which no plain command-bar button exists.
class FluentCommandBarToggleButtonThemeTest : public ::testing::Test {
protected:
    FluentCommandBarToggleButtonThemeTest()
    {
        toggle->SetIcon(ContentValue(std::static_pointer_cast<Visual>(icon)));
        toggle->SetLabel("Marker");
        // Left alignment lets the tile keep its own width, which the size test measures; a
        // stretched tile would take its width from the panel.
        toggle->SetHorizontalAlignment(HorizontalAlignment::Left);
        view.panel->AddChild(toggle);
        view.Settle();
    }

    // Finds the parts again on each call, so a reading taken after a change of variant or theme
    // does not depend on parts from an earlier template.
    CommandBarTileLook Look() const { return CommandBarTileParts::Of(*toggle).Look(*icon); }
    std::string Fill() const { return Testing::DescribeBrush(CommandBarTileParts::Of(*toggle).root->GetBackground()); }
    // Leaves the pointer over the toggle. A caller that wants a look at rest has to move the
    // pointer away afterwards.
    void Click()
    {
        view.Press(*toggle);
        view.Release(*toggle);
    }

    // Declared first, so the window and its theme exist before the toggle and the icon are made,
    // and are destroyed after those two pointers.
    Testing::FluentThemeWindow view { false };
    std::shared_ptr<CommandBarToggleButton> toggle = std::make_shared<CommandBarToggleButton>();
    std::shared_ptr<PathIcon> icon = Testing::MakeCommandBarTestIcon();
};

// The sizes are the command-bar button's, found through its names: the first
// toggle builds that family when none of its buttons exists.
TEST_F(FluentCommandBarToggleButtonThemeTest, TakesTheCommandBarButtonSizes)
{
    const CommandBarTileParts parts = CommandBarTileParts::Of(*toggle);
    // The checks below dereference the parts, so an incomplete set has to end the test here.
    ASSERT_TRUE(parts.Complete());
    EXPECT_EQ(WindowBoxOf(*toggle).width, 68);
    EXPECT_EQ(WindowBoxOf(*toggle).height, 64);
    EXPECT_EQ(parts.root->GetPadding(), (Thickness { 4, 4, 4, 4 }));
    EXPECT_EQ(parts.root->GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_EQ(parts.root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), (CornerRadius { 4, 4, 4, 4 }));
    EXPECT_EQ(WindowBoxOf(*parts.iconPresenter).width, 20);
    EXPECT_EQ(TextElement::GetFontSize(*parts.label), 12);

    // The parts were taken before the switch to compact, so the label checked below is the element
    // that was visible a moment ago, now hidden.
    toggle->SetIsCompact(true);
    view.Settle();
    EXPECT_EQ(WindowBoxOf(*toggle).width, 48);
    EXPECT_EQ(WindowBoxOf(*toggle).height, 48);
    EXPECT_FALSE(parts.label->GetIsVisible());
}

// Clicks check and uncheck it. Unchecked it looks like a command-bar button;
// checked, the tile takes the accent shades for rest, pointer over and
// pressed, and icon and label the text-on-accent colour. Disabled wins over
// checked; an unset IsChecked looks unchecked.
TEST_F(FluentCommandBarToggleButtonThemeTest, CheckedStatesReachedByClicksShowTheAccentShades)
{
    // Checked under the pointer and pressed, Light and Dark.
    constexpr std::uint32_t checkedOver[2] = { 0xFF005A9E, 0xFF76B9ED };
    // Index 0 is Light and 1 is Dark. In Light, pressing goes darker than pointer over; in Dark
    // both shades are lighter than the accent, and the pressed one lies nearer to it.
    constexpr std::uint32_t checkedPressed[2] = { 0xFF004275, 0xFF429CE3 };
    constexpr std::uint32_t accent = 0xFF0078D4;
    constexpr std::uint32_t onAccent = 0xFFFFFFFF;
    // Each pass needs an enabled, unchecked toggle with the pointer elsewhere. The click and the
    // move at the end of the body restore that for the next variant.
    for (const Testing::CommandBarTileColours& variant : Testing::CommandBarTileVariants) {
        SCOPED_TRACE(variant.name);
        view.UseVariant(variant.dark);
        const int column = variant.dark ? 1 : 0;

        // The helper ends with the pointer still held down on the toggle. The release that follows
        // completes the first click and checks it.
        Testing::ExpectCommandBarTileRestOverPressed(view, *toggle, [this] { return Look(); }, variant);
        view.Release(*toggle);
        ASSERT_TRUE(toggle->GetIsChecked());
        EXPECT_EQ(Look(), CommandBarTileLook::Of(checkedOver[column], onAccent)) << "checked, pointer over";
        view.Press(*toggle);
        EXPECT_EQ(Look(), CommandBarTileLook::Of(checkedPressed[column], onAccent)) << "checked, pressed";
        // The pointer leaves before the button goes up, so the press is abandoned and the toggle
        // stays checked. Releasing over it would uncheck it and spoil the rest reading.
        view.MoveAway();
        view.Pointer(PointerAction::Release, Testing::FluentThemeWindow::Away);
        ASSERT_TRUE(toggle->GetIsChecked()) << "a release away from the toggle is no click";
        EXPECT_EQ(Look(), CommandBarTileLook::Of(accent, onAccent)) << "checked at rest";

        // IsChecked is still true here, yet the tile is expected to be clear with the disabled
        // text colour, with no trace of the accent.
        toggle->SetIsEnabled(false);
        view.Settle();
        EXPECT_EQ(Look(), CommandBarTileLook::Of(Testing::CommandBarTileClear, variant.disabledText)) << "checked and disabled";
        toggle->SetIsEnabled(true);

        toggle->SetIsChecked(std::nullopt);
        view.Settle();
        EXPECT_EQ(Look(), CommandBarTileLook::Of(Testing::CommandBarTileClear, variant.text)) << "indeterminate";
        Click();
        view.MoveAway();
        // Compares the whole optional, because an unset value paints the same tile as false. A
        // click on the unset state has to give false, not true.
        ASSERT_EQ(toggle->GetIsCheckedValue(), std::optional<bool>(false)) << "unchecked by a click";
        EXPECT_EQ(Look(), CommandBarTileLook::Of(Testing::CommandBarTileClear, variant.text)) << "unchecked";
    }
}

// The three checked fills come from the build's accent and its derived shades.
TEST_F(FluentCommandBarToggleButtonThemeTest, ACustomAccentGivesTheCheckedFillsItsShades)
{
    // A purple far from the standard blue, so a fill that kept the default accent could not pass.
    const Color custom = Color::FromArgb(0xFF, 0x8E, 0x44, 0xAD);
    toggle->SetIsChecked(true);
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "Dark" : "Light");
        // The first option picks the variant, 2 for Dark and 1 for Light. The theme is replaced
        // under a living toggle, which has to repaint with the new brushes.
        view.app.application->SetTheme(
            std::make_unique<Themes::Fluent::FluentTheme>(Themes::Fluent::FluentThemeOptions { dark ? 2 : 1, custom, true }));
        view.Settle();
        // The shades are computed from the same accent, so the test checks which shade each state
        // takes, not how the shades are derived.
        const PlatformColorValues shades =
            AccentPalette::FromAccentColor(dark ? PlatformThemeKind::Dark : PlatformThemeKind::Light, custom);
        // Packs the channels with alpha in the top byte, so the custom colour becomes 0xFF8E44AD,
        // the form DescribeColor takes.
        const auto describe = [](Color color) {
            return Testing::DescribeColor(std::uint32_t(color.a) << 24 | std::uint32_t(color.r) << 16
                | std::uint32_t(color.g) << 8 | color.b);
        };

        EXPECT_EQ(Fill(), describe(custom));
        view.MoveOver(*toggle);
        // Light moves from Dark1 to Dark2 when pressed, away from the accent; Dark moves from
        // Light2 back to Light1, towards it.
        EXPECT_EQ(Fill(), describe(dark ? shades.AccentLight2 : shades.AccentDark1));
        view.Press(*toggle);
        EXPECT_EQ(Fill(), describe(dark ? shades.AccentLight1 : shades.AccentDark2));
        // Releasing away from the toggle is no click, so it is still checked when the Dark pass
        // begins.
        view.MoveAway();
        view.Pointer(PointerAction::Release, Testing::FluentThemeWindow::Away);
    }
}

// Makes a new toggle and icon on each call, so no scene inherits a state from another.
std::shared_ptr<Control> CommandBarToggleButtonReferenceTile()
{
    auto toggle = std::make_shared<CommandBarToggleButton>();
    toggle->SetIcon(ContentValue(std::static_pointer_cast<Visual>(Testing::MakeCommandBarTestIcon())));
    toggle->SetLabel("Marker");
    return toggle;
}

// Checked by a click, as the user checks it.
void CheckCommandBarToggleButtonReference(Testing::ReferenceScene& scene)
{
    scene.MovePointer();
    scene.PressPointer();
    scene.ReleasePointer();
}

Testing::ReferenceFamily CommandBarToggleButtonReferenceFamily()
{
    return { "commandbartogglebutton",
        {
            { "rest", CommandBarToggleButtonReferenceTile, {} },
            { "checked", CommandBarToggleButtonReferenceTile,
                [](Testing::ReferenceScene& scene) {
                    CheckCommandBarToggleButtonReference(scene);
                    scene.MovePointerAway();
                } },
            { "checked-pointerover", CommandBarToggleButtonReferenceTile, CheckCommandBarToggleButtonReference },
            { "checked-pressed", CommandBarToggleButtonReferenceTile,
                [](Testing::ReferenceScene& scene) {
                    // The click leaves the toggle checked, and this second press is not released,
                    // so the tile stays checked while it is held down.
                    CheckCommandBarToggleButtonReference(scene);
                    scene.PressPointer();
                } },
            { "checked-disabled", CommandBarToggleButtonReferenceTile,
                [](Testing::ReferenceScene& scene) {
                    CheckCommandBarToggleButtonReference(scene);
                    scene.MovePointerAway();
                    scene.GetControl().SetIsEnabled(false);
                } },
        } };
}

// Initialised at namespace scope, so the family is registered before the tests run. The function
// itself is passed, not a finished family.
const bool kCommandBarToggleButtonReferencesRegistered =
    Testing::RegisterReferenceFamily(CommandBarToggleButtonReferenceFamily);

TEST(FluentCommandBarToggleButtonThemeReference, MatchesItsReferences)
{
    ASSERT_TRUE(kCommandBarToggleButtonReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(CommandBarToggleButtonReferenceFamily());
}

} // namespace
} // namespace Tovalin
