/*
 * Checks how the Fluent theme draws a ToggleSwitch. A table test brings a new window into each
 * state, mostly by pointer input, then compares the colours of track and thumb and where the thumb
 * sits. Further tests measure the layout, switch the variant of a window already shown, and place
 * a thumb-classed ellipse outside any switch to see whose state the thumb's rules follow. The end
 * describes the reference pictures, registers them and compares against them.
 */
#include "tests/support/ReferenceSheet.h"
#include "tests/support/FluentThemeWindow.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/buttons/ToggleSwitchTrack.h"
#include "tovalin/rendering/Shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {
namespace {

using Testing::FluentTestArgb;
using Testing::SolidColorOf;
using ToggleSwitchWindow = Testing::FluentControlWindow<ToggleSwitch>;

// The track's centre: 40 x 20 at the left, centred in the 32-high row.
constexpr Point ToggleSwitchCentre { 20, 16 };

// The track's fill and stroke and the thumb's fill for Light and Dark, and
// the thumb's left edge in the track.
struct ToggleSwitchLook {
    // The colour pairs are ARGB with Light at index 0 and Dark at 1, the order that the test's
    // column relies on.
    std::uint32_t trackFill[2];
    std::uint32_t trackStroke[2];
    std::uint32_t thumb[2];
    // Either 4 for off or 24 for on. The thumb is 12 wide in a 40-wide track, so on ends at 24 +
    // 12 = 36 and leaves the same 4 on the right.
    double thumbLeft;
};

struct ToggleSwitchStateCase {
    const char* name;
    // Starts from an untouched, switched-off window. The colours are read only after the test has
    // settled the window, so a row need not do that itself.
    std::function<void(ToggleSwitchWindow&)> reach;
    ToggleSwitchLook look;
};

TEST(FluentToggleSwitchTheme, EachStateReachedByInputShowsItsTrackAndThumb)
{
    // One colour at four strengths: only the alpha falls, from FF through E6 and CC to 5C. Light
    // and Dark use the same accents, which is why the rows for on repeat them in both columns.
    constexpr std::uint32_t Accent = 0xFF0078D4;
    constexpr std::uint32_t AccentOver = 0xE60078D4;
    constexpr std::uint32_t AccentPressed = 0xCC0078D4;
    constexpr std::uint32_t AccentDisabled = 0x5C0078D4;
    // Moves first so that the pointer is over the switch when it goes down, and does not release,
    // so the switch stays pressed while its colours are read.
    const auto press = [](ToggleSwitchWindow& w) {
        w.Move(ToggleSwitchCentre);
        w.Press(ToggleSwitchCentre);
    };
    const ToggleSwitchStateCase cases[] = {
        { "off at rest", [](ToggleSwitchWindow&) {},
            { { 0x00FFFFFF, 0x00000000 }, { 0x71000000, 0x96FFFFFF }, { 0x99000000, 0xCBFFFFFF }, 4 } },
        { "off under the pointer", [](ToggleSwitchWindow& w) { w.Move(ToggleSwitchCentre); },
            { { 0x0F000000, 0x15FFFFFF }, { 0x99000000, 0xCBFFFFFF }, { 0xCB000000, 0xFFFFFFFF }, 4 } },
        // The track copies the switch's hover, also while the pointer is on the thumb.
        { "off, pointer moved from the track onto the thumb",
            [](ToggleSwitchWindow& w) {
                // Enters at the track's centre, then goes to x = 10, the middle of the off thumb,
                // which spans 4 to 16. The expected look equals the row above, so crossing onto
                // the thumb must change nothing.
                w.Move(ToggleSwitchCentre);
                w.Move(Point { 10, 16 });
            },
            { { 0x0F000000, 0x15FFFFFF }, { 0x99000000, 0xCBFFFFFF }, { 0xCB000000, 0xFFFFFFFF }, 4 } },
        // The off thumb turns light in Light and dark in Dark while pressed.
        { "off pressed", press,
            { { 0x29000000, 0x42FFFFFF }, { 0x50000000, 0x71FFFFFF }, { 0x99FFFFFF, 0xCC000000 }, 4 } },
        { "off disabled", [](ToggleSwitchWindow& w) { w.control->SetIsEnabled(false); },
            { { 0x4DF9F9F9, 0x0BFFFFFF }, { 0x29000000, 0x42FFFFFF }, { 0x5C000000, 0x5CFFFFFF }, 4 } },
        { "on by a click, pointer gone",
            [](ToggleSwitchWindow& w) {
                w.Click(ToggleSwitchCentre);
                // A click leaves the pointer on the switch, and the look would then be the hover
                // one, as in the row for on under the pointer. Moving away brings out the full
                // accent.
                w.MoveAway();
            },
            { { Accent, Accent }, { Accent, Accent }, { 0xFFFFFFFF, 0xFFFFFFFF }, 24 } },
        { "on set from code", [](ToggleSwitchWindow& w) { w.control->SetIsChecked(true); },
            { { Accent, Accent }, { Accent, Accent }, { 0xFFFFFFFF, 0xFFFFFFFF }, 24 } },
        { "on under the pointer", [](ToggleSwitchWindow& w) { w.Click(ToggleSwitchCentre); },
            { { AccentOver, AccentOver }, { AccentOver, AccentOver }, { 0xFFFFFFFF, 0xFFFFFFFF }, 24 } },
        { "on pressed",
            [&](ToggleSwitchWindow& w) {
                // The click turns the switch on; the second press is held. The switch has not
                // toggled back yet, so the thumb is still expected at 24.
                w.Click(ToggleSwitchCentre);
                press(w);
            },
            { { AccentPressed, AccentPressed }, { AccentPressed, AccentPressed }, { 0xCCFFFFFF, 0xCCFFFFFF }, 24 } },
        // Disabled under the pointer: the disabled rules come last.
        { "on disabled",
            [](ToggleSwitchWindow& w) {
                w.Click(ToggleSwitchCentre);
                // Only the fill keeps the accent's tint when disabled. The stroke is the same
                // neutral pair as in the row for off disabled.
                w.control->SetIsEnabled(false);
            },
            { { AccentDisabled, AccentDisabled }, { 0x29000000, 0x42FFFFFF }, { 0x5CFFFFFF, 0x5CFFFFFF }, 24 } },
        { "off again by a second click",
            [](ToggleSwitchWindow& w) {
                // Both clicks hit the same point, so the pointer is still there at the end and the
                // expected colours are the off hover ones. The thumb back at 4 shows that the
                // second click undid the first.
                w.Click(ToggleSwitchCentre);
                w.Click(ToggleSwitchCentre);
            },
            { { 0x0F000000, 0x15FFFFFF }, { 0x99000000, 0xCBFFFFFF }, { 0xCB000000, 0xFFFFFFFF }, 4 } },
    };
    // Eleven rows in two variants, each in its own window, so no click or pointer position carries
    // over to the next row.
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        for (const ToggleSwitchStateCase& row : cases) {
            SCOPED_TRACE(std::string(row.name) + " in " + Testing::FluentVariantName(dark));
            ToggleSwitchWindow window(dark);
            row.reach(window);
            window.Settle();
            const auto switchTrack = window.Part<ToggleSwitchTrack>("PART_SwitchTrack");
            const auto track = window.Part<Rectangle>("PART_Indicator");
            const auto thumb = window.Part<Ellipse>("PART_Thumb");
            EXPECT_EQ(SolidColorOf(track->GetFill()), FluentTestArgb(row.look.trackFill[column]));
            EXPECT_EQ(SolidColorOf(track->GetStroke()), FluentTestArgb(row.look.trackStroke[column]));
            EXPECT_EQ(SolidColorOf(thumb->GetFill()), FluentTestArgb(row.look.thumb[column]));
            // Measured within the track rather than the window, which keeps the row's own centring
            // out of the numbers: the top is (20 - 12) / 2 = 4 whatever the row's height.
            EXPECT_EQ(thumb->TransformRectToVisual(*switchTrack, thumb->GetLocalBounds()),
                (Rect { row.look.thumbLeft, 4, 12, 12 }));
        }
    }
}

// A 40 x 20 capsule with a 1-pixel outline at the left of a row at least
// 40 by 32; the content starts 8 past the track, centred on the row.
TEST(FluentToggleSwitchTheme, LaysOutTheTrackAndContent)
{
    ToggleSwitchWindow window(
        1, [](ToggleSwitch& s) { s.SetContent(ContentValue::FromData(std::string("Sync"))); });
    const auto switchTrack = window.Part<ToggleSwitchTrack>("PART_SwitchTrack");
    const auto track = window.Part<Rectangle>("PART_Indicator");
    const auto presenter = window.Part<ContentPresenter>("PART_ContentPresenter");

    EXPECT_GE(window.control->GetLocalBounds().width, 40.0);
    EXPECT_EQ(window.control->GetLocalBounds().height, 32.0);
    // The track is 20 high in a row of 32, so it starts at (32 - 20) / 2 = 6. The drawn indicator
    // on the next line must fill it exactly.
    EXPECT_EQ(window.BoundsInControl(*switchTrack), (Rect { 0, 6, 40, 20 }));
    EXPECT_EQ(window.BoundsInControl(*track), (Rect { 0, 6, 40, 20 }));
    EXPECT_EQ(track->GetStrokeThickness(), 1.0);
    // Half of the 20 height, which turns the short ends into semicircles.
    EXPECT_EQ(track->GetValue<double>(Rectangle::RadiusXProperty()), 10.0);
    EXPECT_EQ(track->GetValue<double>(Rectangle::RadiusYProperty()), 10.0);
    EXPECT_TRUE(presenter->GetRecognizesAccessKey());
    // Must hold before the first child is taken below; an empty list has no front.
    ASSERT_EQ(presenter->GetVisualChildren().size(), 1u);
    const Rect textBounds = window.BoundsInControl(*presenter->GetVisualChildren().front());
    // The 40 of the track plus the gap of 8.
    EXPECT_EQ(textBounds.x, 48.0);
    // Compares centres and not tops, so the check does not depend on how high the font makes a
    // line; 16 is half of the 32-high row.
    EXPECT_DOUBLE_EQ(textBounds.y + textBounds.height / 2, 16.0);
}

// A shown switch follows its window into the other variant without being touched.
TEST(FluentToggleSwitchTheme, AVariantSwitchRepaintsAShownSwitch)
{
    ToggleSwitchWindow window(false);
    const auto track = window.Part<Rectangle>("PART_Indicator");
    const auto thumb = window.Part<Ellipse>("PART_Thumb");
    // Confirms that the Light colour was really there, so that the Dark one read later proves a
    // change.
    ASSERT_EQ(SolidColorOf(thumb->GetFill()), FluentTestArgb(0x99000000));
    // Set on the window, not on the switch. The track and thumb were fetched before this and are
    // read again after it, so the new colours must arrive at the elements already in place.
    window.window->SetRequestedThemeVariant(ThemeVariant::Dark());
    window.Settle();
    EXPECT_EQ(SolidColorOf(track->GetStroke()), FluentTestArgb(0x96FFFFFF));
    EXPECT_EQ(SolidColorOf(thumb->GetFill()), FluentTestArgb(0xCBFFFFFF));
}

// The thumb's rules ask the enclosing switch; a thumb-classed ellipse
// outside any switch keeps the off look while a switch beside it is on.
TEST(FluentToggleSwitchTheme, AThumbOutsideASwitchKeepsTheOffFill)
{
    // Both are created outside the window so that the test can still reach them after the panel
    // has taken them.
    auto toggleSwitch = std::make_shared<ToggleSwitch>();
    auto stray = std::make_shared<Ellipse>();
    Testing::FluentControlWindow<StackPanel> window(false, [&](StackPanel& panel) {
        // The class alone brings the thumb's rules to this ellipse. The switch beside it is a
        // sibling, not an ancestor, so its state must not count.
        stray->AddClass("fluent-toggleswitch-thumb");
        stray->SetWidth(12);
        stray->SetHeight(12);
        panel.AddChild(toggleSwitch);
        panel.AddChild(stray);
    });
    toggleSwitch->SetIsChecked(true);
    window.Settle();
    // The window's control is the panel here, so the part is asked from the switch itself.
    const auto thumb = std::dynamic_pointer_cast<Ellipse>(toggleSwitch->FindTemplateElement("PART_Thumb"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(SolidColorOf(thumb->GetFill()), FluentTestArgb(0xFFFFFFFF));
    // The same value as the Light thumb of an off switch at rest.
    EXPECT_EQ(SolidColorOf(stray->GetFill()), FluentTestArgb(0x99000000));
}

// The switch off and on, enabled and not, drawn.
Testing::ReferenceFamily ToggleSwitchReferenceFamily()
{
    // The same maker serves all four pictures, and the clicks make the difference: the switch
    // starts off, so one click gives the on pictures and none the off ones.
    const auto make = Testing::ReferenceControlWithText<ToggleSwitch>("Switch");
    return { "toggleswitch",
        {
            { "off", make, {} },
            { "on", make, Testing::ReferenceClicks(1, false) },
            { "off-disabled", make, Testing::ReferenceClicks(0, true) },
            { "on-disabled", make, Testing::ReferenceClicks(1, true) },
        } };
}

// Runs with the static initialisation, so the result is there for the test below to assert on.
const bool kToggleSwitchReferencesRegistered = Testing::RegisterReferenceFamily(ToggleSwitchReferenceFamily);

TEST(FluentToggleSwitchTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kToggleSwitchReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(ToggleSwitchReferenceFamily());
}

} // namespace
} // namespace Tovalin
