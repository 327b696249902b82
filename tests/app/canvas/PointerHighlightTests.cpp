/*
 * Follows a pointer highlight from desktop events to painted pixels. Events raised on a fake
 * service update PointerHighlightState, ComputeMarkers turns that state and a given time into
 * three markers for one display, and InkPointerView repaints and draws what changed. Marker 0 is
 * the disc around the pointer, marker 1 the ring of the primary button and marker 2 that of the
 * secondary one. Time is always passed in from a manual clock, so fades can be checked at exact
 * moments. The view is also tested alone with hand-made markers.
 */
#include "app/canvas/InkPointerView.h"
#include "app/canvas/PointerHighlightState.h"

#include "tests/rendering/CairoTestCanvas.h"
#include "tests/support/FakeDesktopPointerService.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Scrivlet {
namespace {

using Tovalin::Color;
using Tovalin::DesktopPointerButton;
using Tovalin::Testing::FakeDesktopPointerService;
using Tovalin::Testing::ManualSteadyClock;

constexpr double PointerTestNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double PointerTestInf = std::numeric_limits<double>::infinity();

TEST(PointerHighlightSettings, NormalizeClampsTheDiameterAndMakesColoursOpaque)
{
    struct Case {
        double diameter;
        double expected;
    };
    // Finite diameters are held between 16 and 120, so 15.9 becomes 16 and 200 becomes 120. NaN
    // and both infinities give the default of 40 instead of the nearest limit.
    const Case cases[] = {
        { 40, 40 }, { 200, 120 }, { 120, 120 }, { 15.9, 16 }, { 16, 16 }, { -3, 16 },
        { PointerTestNaN, 40 }, { PointerTestInf, 40 }, { -PointerTestInf, 40 },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.diameter);
        PointerHighlightSettings settings;
        settings.diameter = row.diameter;
        settings.highlightColor = Color::FromArgb(0, 1, 2, 3);
        settings.primaryColor = Color::FromArgb(7, 4, 5, 6);
        settings.Normalize();
        EXPECT_EQ(settings.diameter, row.expected);
        EXPECT_EQ(settings.highlightColor, Color::FromArgb(255, 1, 2, 3));
        EXPECT_EQ(settings.primaryColor, Color::FromArgb(255, 4, 5, 6));
        EXPECT_EQ(settings.secondaryColor.a, 255);
    }
}

TEST(PointerHighlightSettings, DefaultsAndEquality)
{
    PointerHighlightSettings settings;
    EXPECT_FALSE(settings.highlight);
    EXPECT_FALSE(settings.clicks);
    EXPECT_EQ(settings.diameter, 40);
    EXPECT_EQ(settings.highlightColor, Color::FromArgb(255, 0xFF, 0xD2, 0x28));
    EXPECT_EQ(settings.primaryColor, Color::FromArgb(255, 0xFF, 0xB4, 0x14));
    EXPECT_EQ(settings.secondaryColor, Color::FromArgb(255, 0x28, 0xA0, 0xFF));
    PointerHighlightSettings other = settings;
    EXPECT_EQ(settings, other);
    // Flipping the lowest bit always changes the value, so this shows that even the last channel
    // of the last colour takes part in the comparison.
    other.secondaryColor.b ^= 1;
    EXPECT_NE(settings, other);
}

// The model fed from a desktop pointer service, times from a manual clock.
struct PointerTestRig {
    PointerTestRig(bool highlight, bool clicks, double diameter = 40)
    {
        PointerHighlightSettings settings;
        settings.highlight = highlight;
        settings.clicks = clicks;
        settings.diameter = diameter;
        // Settings are in force before the subscription exists, so no event can reach a model that
        // still has its defaults.
        state.ApplySettings(settings);
        // The callback captures this, so a rig must stay where it was built and must not be copied
        // or moved.
        subscription = service.Subscribe([this](const Tovalin::DesktopPointerEvent& event) { state.OnPointerEvent(event); })
                           .Subscription;
    }

    PointerMarkers On(const std::string& display) const { return state.ComputeMarkers(display, clock.NowNanoseconds()); }
    std::int64_t Now() const { return clock.NowNanoseconds(); }

    ManualSteadyClock clock;
    FakeDesktopPointerService service;
    PointerHighlightState state;
    // Declared last so that it is destroyed first, while the service and the state that the
    // callback uses are still alive.
    Tovalin::Subscription subscription;
};

TEST(PointerHighlightState, TheDiscFollowsThePointerOnItsDisplayOnly)
{
    PointerTestRig rig(true, true);
    // Before the first event no position is known, so nothing shows although the highlight is on.
    EXPECT_FALSE(rig.On("A")[0].visible);
    rig.service.Move("A", 100, 50, rig.Now());
    PointerMarkers markers = rig.On("A");
    ASSERT_TRUE(markers[0].visible);
    EXPECT_EQ(markers[0].center, (Tovalin::Point { 100, 50 }));
    EXPECT_EQ(markers[0].radius, 20);
    EXPECT_EQ(markers[0].ring, PointerMarker::FilledDisc);
    // The settings keep the colour opaque; the disc is made translucent only here, with alpha 64.
    // Its radius is half the diameter of 40.
    EXPECT_EQ(markers[0].color, Color::FromArgb(64, 0xFF, 0xD2, 0x28));
    EXPECT_FALSE(markers[1].visible);
    EXPECT_FALSE(rig.On("B")[0].visible);

    rig.service.Move("B", 3, 4, rig.Now());
    EXPECT_FALSE(rig.On("A")[0].visible);
    EXPECT_TRUE(rig.On("B")[0].visible);
    // Display ids compare byte-wise.
    EXPECT_FALSE(rig.On("b")[0].visible);
}

TEST(PointerHighlightState, APrimaryRingFollowsWhileHeldThenGrowsAndFades)
{
    PointerTestRig rig(false, true);
    rig.service.Press("A", 10, 10, DesktopPointerButton::Left, rig.Now());
    rig.clock.AdvanceMilliseconds(100);
    rig.service.Move("A", 30, 40, rig.Now());
    PointerMarkers markers = rig.On("A");
    EXPECT_FALSE(markers[0].visible); // highlight is off
    ASSERT_TRUE(markers[1].visible);
    // While the button is held the ring moves with the pointer, and 100 ms of holding neither grow
    // nor fade it.
    EXPECT_EQ(markers[1].center, (Tovalin::Point { 30, 40 }));
    EXPECT_EQ(markers[1].radius, 20);
    EXPECT_EQ(markers[1].color, Color::FromArgb(230, 0xFF, 0xB4, 0x14));
    EXPECT_EQ(markers[1].ring, PointerMarker::Ring);
    // A held ring is not an animation, so no repeated ticks are needed until the button goes up.
    EXPECT_FALSE(rig.state.HasRunningAnimation(rig.Now()));

    rig.service.Release("A", 30, 40, DesktopPointerButton::Left, rig.Now());
    // The released ring stays where it was released.
    rig.service.Move("B", 5, 5, rig.Now());
    EXPECT_TRUE(rig.state.HasRunningAnimation(rig.Now()));

    struct Step {
        std::int64_t millisecondsAfterRelease;
        bool visible;
        double radius;
        int alpha;
    };
    // Radius and alpha change linearly over 400 ms: the radius grows by 60 percent and the alpha
    // falls from 230 to 0. At 300 ms that is 20 + 12 * 0.75 = 29, and 230 * 0.25 = 57.5, cut to
    // 57. At exactly 400 ms the ring is already gone.
    const Step steps[] = { { 0, true, 20, 230 }, { 200, true, 26, 115 }, { 300, true, 29, 57 }, { 400, false, 0, 0 } };
    const std::int64_t released = rig.Now();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.millisecondsAfterRelease);
        const std::int64_t now = released + step.millisecondsAfterRelease * 1'000'000;
        // Asking for a computed time leaves the clock alone, so the steps are independent of each
        // other.
        const PointerMarkers at = rig.state.ComputeMarkers("A", now);
        EXPECT_EQ(at[1].visible, step.visible);
        // The pointer is on B by now, but a released ring belongs to the display where the button
        // went up.
        EXPECT_FALSE(rig.state.ComputeMarkers("B", now)[1].visible);
        if (step.visible) {
            EXPECT_DOUBLE_EQ(at[1].radius, step.radius);
            EXPECT_EQ(at[1].color.a, step.alpha);
            EXPECT_EQ(at[1].center, (Tovalin::Point { 30, 40 }));
        }
        // The animation must end at the same moment the ring disappears, or ticks would stop too
        // early or run on for nothing.
        EXPECT_EQ(rig.state.HasRunningAnimation(now), step.visible);
    }
}

TEST(PointerHighlightState, ButtonsMapToRingsAndSwitchesGateThem)
{
    struct Case {
        const char* name;
        bool clicks;
        DesktopPointerButton button;
        bool primary;
        bool secondary;
    };
    // Middle and extra buttons get no ring, and with clicks off even the left button gets none.
    // The highlight is on in every row, so the disc can be checked each time.
    const Case cases[] = {
        { "left", true, DesktopPointerButton::Left, true, false },
        { "right", true, DesktopPointerButton::Right, false, true },
        { "middle", true, DesktopPointerButton::Middle, false, false },
        { "extra", true, DesktopPointerButton::XButton2, false, false },
        { "clicks off", false, DesktopPointerButton::Left, false, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PointerTestRig rig(true, row.clicks);
        rig.service.Press("A", 60, 70, row.button, rig.Now());
        const PointerMarkers markers = rig.On("A");
        EXPECT_EQ(markers[1].visible, row.primary);
        EXPECT_EQ(markers[2].visible, row.secondary);
        // Every press moves the highlight.
        EXPECT_EQ(markers[0].center, (Tovalin::Point { 60, 70 }));
        if (row.secondary) {
            EXPECT_EQ(markers[2].ring, PointerMarker::DoubleRing);
            EXPECT_EQ(markers[2].color, Color::FromArgb(230, 0x28, 0xA0, 0xFF));
        }
    }
}

TEST(PointerHighlightState, DisablingClicksRemovesShownRings)
{
    PointerTestRig rig(true, true);
    rig.service.Press("A", 1, 1, DesktopPointerButton::Left, rig.Now());
    rig.service.Press("A", 1, 1, DesktopPointerButton::Right, rig.Now());
    // A fresh settings object has clicks off, and that is what removes the rings below.
    PointerHighlightSettings settings;
    settings.highlight = true;
    settings.diameter = 500;
    settings.highlightColor.a = 3;
    rig.state.ApplySettings(settings);
    EXPECT_EQ(settings.diameter, 120); // normalised in place
    EXPECT_EQ(settings.highlightColor.a, 255);
    EXPECT_EQ(rig.state.Settings(), settings);
    const PointerMarkers markers = rig.On("A");
    EXPECT_FALSE(markers[1].visible);
    EXPECT_FALSE(markers[2].visible);
    EXPECT_EQ(markers[0].radius, 60);
    // Turning them back on does not bring old rings back.
    settings.clicks = true;
    // Switching clicks off discards the press records and does not merely hide them, so the
    // earlier presses have nothing left to show.
    rig.state.ApplySettings(settings);
    EXPECT_FALSE(rig.On("A")[1].visible);
}

TEST(PointerHighlightState, AReleaseWithoutAPressChangesNothing)
{
    PointerTestRig rig(false, true);
    rig.service.Release("A", 5, 5, DesktopPointerButton::Left, rig.Now());
    EXPECT_FALSE(rig.On("A")[1].visible);
    EXPECT_FALSE(rig.state.HasRunningAnimation(rig.Now()));
    // A second release after the first one keeps the first release time.
    rig.service.Press("A", 5, 5, DesktopPointerButton::Left, rig.Now());
    rig.service.Release("A", 5, 5, DesktopPointerButton::Left, rig.Now());
    rig.clock.AdvanceMilliseconds(300);
    // This release comes 300 ms after the first. At 400 ms the ring must be gone; had the second
    // release restarted the fade, only 100 ms would have passed and a ring of radius 23 would
    // still show.
    rig.service.Release("A", 5, 5, DesktopPointerButton::Left, rig.Now());
    rig.clock.AdvanceMilliseconds(100);
    EXPECT_FALSE(rig.On("A")[1].visible);
}

TEST(PointerHighlightState, StoppedObservationAndBrokenEventsVoidEverything)
{
    struct Case {
        const char* name;
        Tovalin::DesktopPointerEvent event;
    };
    // The first event is well formed apart from its kind, so only Reset can cause the clearing.
    // The others each carry one unusable value. The last is a press, which must not open a new
    // ring either.
    const Case cases[] = {
        { "stopped", { Tovalin::DesktopPointerEventKind::Reset, "A", 1, 1, DesktopPointerButton::None, 0 } },
        { "no display", { Tovalin::DesktopPointerEventKind::Moved, "", 1, 1, DesktopPointerButton::None, 0 } },
        { "NaN x", { Tovalin::DesktopPointerEventKind::Moved, "A", PointerTestNaN, 1, DesktopPointerButton::None, 0 } },
        { "infinite y", { Tovalin::DesktopPointerEventKind::Pressed, "A", 1, PointerTestInf, DesktopPointerButton::Left, 0 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        PointerTestRig rig(true, true);
        // Sets up each kind of state that has to go: a known position, a held secondary ring and a
        // fading primary one.
        rig.service.Press("A", 10, 10, DesktopPointerButton::Right, rig.Now());
        rig.service.Press("A", 10, 10, DesktopPointerButton::Left, rig.Now());
        rig.service.Release("A", 10, 10, DesktopPointerButton::Left, rig.Now());
        rig.service.Raise(row.event);
        EXPECT_FALSE(rig.state.IsPointerKnown());
        for (const PointerMarker& marker : rig.On("A"))
            EXPECT_FALSE(marker.visible);
        EXPECT_FALSE(rig.state.HasRunningAnimation(rig.Now()));
    }
}

TEST(PointerHighlightState, ResetForgetsPointerAndClicks)
{
    PointerTestRig rig(true, true);
    rig.service.Press("A", 10, 10, DesktopPointerButton::Left, rig.Now());
    rig.state.Reset();
    for (const PointerMarker& marker : rig.On("A"))
        EXPECT_FALSE(marker.visible);
    // A release after the reset finds no pressed record.
    rig.service.Release("A", 10, 10, DesktopPointerButton::Left, rig.Now());
    EXPECT_FALSE(rig.On("A")[1].visible);
    // The release still carries a valid position, so it makes the pointer known again and the disc
    // returns although no ring does.
    EXPECT_TRUE(rig.On("A")[0].visible);
}

// Makes a visible marker with exactly the given values; nothing is normalised here, unlike colours
// that pass through the settings.
PointerMarker PointerTestMarker(double x, double y, double radius, Color color, std::uint8_t ring)
{
    PointerMarker marker;
    marker.center = { x, y };
    marker.radius = radius;
    marker.color = color;
    marker.ring = ring;
    marker.visible = true;
    return marker;
}

TEST(InkPointerView, NeverTakesInputOrFocus)
{
    InkPointerView view;
    EXPECT_FALSE(view.GetIsHitTestVisible());
    EXPECT_FALSE(view.GetIsFocusable());
    EXPECT_TRUE(view.GetIsClipToBoundsEnabled());
    for (const PointerMarker& marker : view.Markers())
        EXPECT_FALSE(marker.visible);
}

TEST(InkPointerView, InvalidatesOnlyTheSquaresOfChangedMarkers)
{
    InkPointerView view;
    // A new view may already be marked for painting. Clearing that first means the checks below
    // see only what SetMarkers causes.
    view.ClearRenderInvalidation();
    const Color red = Color::FromArgb(255, 255, 0, 0);

    PointerMarkers markers {};
    view.SetMarkers(markers);
    // The view starts with invisible markers, so setting invisible ones is no change.
    EXPECT_FALSE(view.HasDirtyRectOnly());

    markers[1] = PointerTestMarker(50, 50, 20, red, PointerMarker::Ring);
    view.SetMarkers(markers);
    ASSERT_TRUE(view.HasDirtyRectOnly());
    // The square reaches 3 units beyond the radius on each side: 50 - 23 = 27, and 2 * 23 = 46.
    // The margin leaves room for the parts of the ring drawn outside its radius.
    EXPECT_EQ(view.GetDirtyRect(), (Tovalin::Rect { 27, 27, 46, 46 }));

    // Equal markers repaint nothing; an invisible marker's other fields do not matter.
    view.ClearRenderInvalidation();
    PointerMarkers same = markers;
    // Marker 0 is invisible here, so its new radius must not count as a difference.
    same[0].radius = 99;
    view.SetMarkers(same);
    EXPECT_FALSE(view.HasDirtyRectOnly());

    // A move repaints the old and the new square.
    markers[1].center = { 100, 60 };
    view.SetMarkers(markers);
    ASSERT_TRUE(view.HasDirtyRectOnly());
    // The old square spans 27 to 73 both ways, the new one 77 to 123 across and 37 to 83 down.
    // Together they run from 27 to 123 and from 27 to 83, hence 96 by 56.
    EXPECT_EQ(view.GetDirtyRect(), (Tovalin::Rect { 27, 27, 96, 56 }));

    // A colour change alone is a change.
    view.ClearRenderInvalidation();
    markers[1].color.a = 100;
    view.SetMarkers(markers);
    EXPECT_TRUE(view.HasDirtyRectOnly());
}

TEST(InkPointerView, AReleasedRingRepaintsOnEveryTickUntilItHasFaded)
{
    PointerTestRig rig(false, true);
    InkPointerView view;
    rig.service.Press("A", 200, 200, DesktopPointerButton::Left, rig.Now());
    const std::int64_t released = rig.Now();
    rig.service.Release("A", 200, 200, DesktopPointerButton::Left, released);
    view.SetMarkers(rig.On("A"));
    double lastRadius = view.Markers()[1].radius;
    int lastAlpha = view.Markers()[1].color.a;
    int ticks = 0;
    while (rig.state.HasRunningAnimation(rig.Now())) {
        // Keeps a fade that never ends from hanging the test.
        ASSERT_LT(++ticks, 100);
        rig.clock.AdvanceMilliseconds(16);
        // Cleared before each update, so the dirty area read below belongs to this tick alone.
        view.ClearRenderInvalidation();
        view.SetMarkers(rig.On("A"));
        EXPECT_TRUE(view.HasDirtyRectOnly());
        // On the last tick the ring vanishes and the dirty area is its old square, so the
        // comparisons with a grown ring no longer apply.
        if (!view.Markers()[1].visible)
            break;
        EXPECT_GT(view.Markers()[1].radius, lastRadius);
        EXPECT_LT(view.Markers()[1].color.a, lastAlpha);
        // The old and the grown square are repainted, nothing more.
        const double half = view.Markers()[1].radius + 3;
        const Tovalin::Rect dirty = view.GetDirtyRect();
        // The centre stays put and the ring only grows, so the new square contains the old one and
        // is itself the whole dirty area. For a radius of 20.48 it starts at 200 - 23.48 = 176.52.
        EXPECT_NEAR(dirty.x, 200 - half, 1e-9);
        EXPECT_NEAR(dirty.y, 200 - half, 1e-9);
        EXPECT_NEAR(dirty.width, 2 * half, 1e-9);
        EXPECT_NEAR(dirty.height, 2 * half, 1e-9);
        lastRadius = view.Markers()[1].radius;
        lastAlpha = view.Markers()[1].color.a;
    }
    EXPECT_FALSE(view.Markers()[1].visible);
    // The fade must last its full time, and whole ticks of 16 ms may overshoot it by less than one
    // tick.
    EXPECT_GE(rig.Now() - released, PointerHighlightState::ClickAnimationNanoseconds);
    EXPECT_LT(rig.Now() - released, PointerHighlightState::ClickAnimationNanoseconds + 16'000'000);
    // Once faded, further updates repaint nothing.
    rig.clock.AdvanceMilliseconds(16);
    view.ClearRenderInvalidation();
    view.SetMarkers(rig.On("A"));
    EXPECT_FALSE(view.HasDirtyRectOnly());
}

TEST(InkPointerView, DrawsDiscsAndRingsByCoverage)
{
    Tovalin::Testing::CairoTestCanvas canvas(120, 120);
    InkPointerView view;
    // Marker 1 is left invisible, and the other two lie far enough apart that neither touches the
    // pixels checked for the other.
    PointerMarkers markers {};
    markers[0] = PointerTestMarker(30, 30, 20, Color::FromArgb(255, 0, 0, 255), PointerMarker::FilledDisc);
    markers[2] = PointerTestMarker(80, 80, 20, Color::FromArgb(255, 0, 255, 0), PointerMarker::DoubleRing);
    view.SetMarkers(markers);
    view.Render(canvas.context);
    ASSERT_TRUE(canvas.Healthy());

    // The disc is filled in its colour and ends at its radius.
    const auto disc = canvas.At(30, 30);
    EXPECT_EQ(disc.b, 255);
    EXPECT_EQ(disc.a, 255);
    // This pixel is 23 units below the centre, the full reach of the repaint square, and must be
    // untouched.
    EXPECT_EQ(canvas.Alpha(30, 30 + 23), 0);
    EXPECT_EQ(canvas.Alpha(8, 8), 0);

    // The double ring: outer ring at radius 20 in its colour, inner one at 15,
    // nothing at the centre or between the rings.
    EXPECT_GT(canvas.At(99, 80).g, 240);
    EXPECT_GT(canvas.Alpha(80, 95), 0);
    EXPECT_EQ(canvas.Alpha(80, 80), 0);
    EXPECT_EQ(canvas.Alpha(80 + 10, 80), 0);
    // The dark under-ring shows just outside the coloured one.
    const auto shadow = canvas.At(80 + 21, 80);
    EXPECT_GT(shadow.a, 0);
    // A low green value tells the dark under-ring from the bright green ring, which would also
    // have passed the alpha check.
    EXPECT_LT(shadow.g, 128);
}

} // namespace
} // namespace Scrivlet
