/*
 * Checks how PointerDeviceManager turns raw points into routed events, captures, focus and pointer
 * lifetimes. PointerFixture sends the points, and its window, elements, focus and input steps
 * write to one log whose exact order is compared. A left press tunnels, captures implicitly, moves
 * focus and then bubbles. Its release is raised on the captured element before the capture ends,
 * and an ended touch or pen is then removed unless an explicit capture holds it. A device also has
 * a placeholder mouse, which carries the primary mark when no other pointer claims it.
 */
#include "PointerTestFixture.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/input/PointerCaptureChangingEventArgs.h"
#include "tovalin/input/PointerDeviceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::PointerFixture;
using Testing::TestPointerPoint;

constexpr PointerAction Press = PointerAction::Press;
constexpr PointerAction Move = PointerAction::Move;
constexpr PointerAction Release = PointerAction::Release;
constexpr PointerButton Left = PointerButton::Left;
constexpr PointerButton Right = PointerButton::Right;

// Makes distinct handles from small numbers. HandleOf(1) is also what a null handle is turned
// into, as the last check of the next test shows.
InputDeviceHandle HandleOf(std::uintptr_t value)
{
    return reinterpret_cast<InputDeviceHandle>(value);
}

TEST(PointerDeviceManager, ANewDeviceGetsAPrimaryPlaceholderMouseAndHandsThePrimaryMarkBack)
{
    PointerDeviceManager devices;
    ASSERT_EQ(devices.GetPointerCount(), 1u) << "the default device's placeholder";

    // Device 7 is new, so this adds its placeholder mouse as well as the pen: 1 + 2 = 3 pointers.
    // The pen does not claim to be primary, so the placeholder keeps the mark.
    Pointer& pen = devices.GetOrCreatePointer(7, HandleOf(9), 3, PointerType::Pen, false);
    Pointer* placeholder = devices.FindPointerByKey(PointerKey { 7, HandleOf(1), PointerType::Mouse, 1 });
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(devices.GetPointerCount(), 3u);
    EXPECT_TRUE(placeholder->IsPrimary());
    EXPECT_FALSE(pen.IsPrimary());

    // The same device, handle, id and type give back the same pen, and the flag alone moves the
    // primary mark from the placeholder to it.
    EXPECT_EQ(&devices.GetOrCreatePointer(7, HandleOf(9), 3, PointerType::Pen, true), &pen);
    EXPECT_TRUE(pen.IsPrimary());
    EXPECT_FALSE(placeholder->IsPrimary());
    EXPECT_EQ(devices.FindPointer(7, HandleOf(9)), &pen);

    // The device's primary pointer now says it is not primary.
    devices.GetOrCreatePointer(7, HandleOf(9), 3, PointerType::Pen, false);
    EXPECT_FALSE(pen.IsPrimary());
    EXPECT_TRUE(placeholder->IsPrimary());
    EXPECT_EQ(devices.GetPointerCount(), 3u);
    // Device 0 and ids of 0 or less are the defaults.
    EXPECT_EQ(&devices.GetOrCreatePointer(0, nullptr, -4, PointerType::Mouse, true),
        devices.FindPointerByKey(PointerKey { 1, HandleOf(1), PointerType::Mouse, 1 }));
}

TEST(PointerDeviceManager, APointFedFromInsideAHandlerIsRefusedAndTheRunningPointGoesOn)
{
    PointerFixture fixture;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    std::string refusal;
    // Feeds an input from inside the pressed handler and catches the refusal there, so the outer
    // press does not see an exception.
    fixture.Watch(*canvas, [&](const char* what, PointerEventArgs&) {
        if (std::string(what) != "pressed")
            return;
        PointerInputContext nested;
        nested.root = fixture.window.get();
        refusal = Testing::ExceptionMessageOf<std::logic_error>(
            [&] { fixture.input.GetPointerDevices().HandlePointerInput(nested); });
    });

    fixture.Send({ Press, 10, 10, Left });
    fixture.Send({ Release, 10, 10, Left });

    EXPECT_EQ(refusal, "PointerDeviceManager rejects reentrant raw input.");
    // A complete press and release: the refused nested call cuts neither of them short.
    const std::vector<std::string> expected { "canvas pressed tunnel", "window capture 1", "window changed 1",
        "canvas pressed", "canvas released", "window release 1", "canvas lost", "window changed 1" };
    EXPECT_EQ(fixture.log, expected);
}

TEST(PointerDeviceManager, APressCapturesImplicitlyAndFocusesBetweenThePhasesAndTheReleaseEndsIt)
{
    PointerFixture fixture;
    auto canvas = fixture.Add<Control>("canvas", Rect { 0, 0, 100, 100 });
    fixture.Watch(*canvas);

    fixture.Send({ Press, 10, 10, Left });
    fixture.Send({ Move, 150, 150 }); // outside the canvas: the capture holds it
    fixture.Send({ Release, 150, 150, Left });

    // Focus moves after the tunnel phase and the capture but before the bubble phase, so bubbling
    // handlers already see the new focus. The release is raised first and the capture ends after
    // it, so its handler still runs under capture.
    const std::vector<std::string> expected {
        "canvas pressed tunnel", "window capture 1", "window changed 1", "focus canvas", "canvas pressed",
        "canvas moved", "canvas released", "window release 1", "canvas lost", "window changed 1",
    };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.CapturedName(), "none");
}

TEST(PointerDeviceManager, WhatAPressCapturesAndFocusesDependsOnItsButtonAndItsTunnelHandlers)
{
    struct Case {
        const char* name;
        PointerButton button;
        // Done by a tunnel handler of the window.
        bool handleTunnel;
        bool captureTunnel;
        bool focusTunnel;
        const char* captured;
        PointerCaptureKind kind;
        // A single entry also when a tunnel handler focused: the press then leaves focus alone.
        std::vector<std::string> focusLog;
    };
    // A right press neither captures nor focuses, and a handled tunnel stops both. When a tunnel
    // handler has captured, its explicit capture on the window stays and is not replaced by an
    // implicit one, while focus still goes from the hit canvas up to the panel.
    const std::vector<Case> cases {
        { "left", Left, false, false, false, "canvas", PointerCaptureKind::Implicit, { "focus panel" } },
        { "right", Right, false, false, false, "none", PointerCaptureKind::None, {} },
        { "handled tunnel", Left, true, false, false, "none", PointerCaptureKind::None, {} },
        { "tunnel captures", Left, false, true, false, "window", PointerCaptureKind::Explicit, { "focus panel" } },
        { "tunnel focuses", Left, false, false, true, "canvas", PointerCaptureKind::Implicit, { "focus panel" } },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        auto panel = fixture.Add<Control>("panel", Rect { 0, 0, 100, 100 });
        // The canvas is no control: the panel above it takes focus.
        fixture.Add("canvas", Rect { 0, 0, 50, 50 }, panel.get());
        // Tunnel handlers run before the press captures or focuses, so what this one does can
        // change both.
        fixture.window->AddHandler(
            Visual::PointerPressedEvent(),
            [&](LogicalObject&, RoutedEventArgs& args) {
                auto& pointerArgs = static_cast<PointerEventArgs&>(args);
                if (row.handleTunnel)
                    args.SetHandled();
                if (row.captureTunnel)
                    pointerArgs.GetPointer()->Capture(fixture.window.get());
                if (row.focusTunnel)
                    fixture.focus.Focus(panel.get(), NavigationMethod::Pointer, 0);
            },
            nullptr, RoutingStrategies::Tunnel);

        fixture.Send({ Press, 10, 10, row.button });

        Pointer* mouse = fixture.FindPointer(PointerType::Mouse);
        ASSERT_NE(mouse, nullptr);
        EXPECT_EQ(fixture.NameOf(mouse->GetCaptured()), row.captured) << row.name;
        EXPECT_EQ(mouse->GetCaptureKind(), row.kind) << row.name;
        std::vector<std::string> focusLog;
        for (const std::string& entry : fixture.log) {
            // True for entries that start with the prefix, which leaves the capture lines out.
            if (entry.rfind("focus ", 0) == 0)
                focusLog.push_back(entry);
        }
        EXPECT_EQ(focusLog, row.focusLog) << row.name;
    }
}

TEST(PointerDeviceManager, UncapturedMovesReachOnlyListeningEnabledTargets)
{
    struct Case {
        const char* name;
        bool listen;
        bool handle;
        bool enabled;
        bool handled;
        int raised;
    };
    const std::vector<Case> cases {
        { "nobody listens", false, false, true, false, 0 },
        { "a listener", true, false, true, false, 1 },
        { "a handling listener", true, true, true, true, 1 },
        { "a disabled control", true, true, false, false, 0 },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        auto control = fixture.Add<Control>("control", Rect { 0, 0, 100, 100 });
        control->SetIsEnabled(row.enabled);
        int raised = 0;
        // Without a listener there is no handler to count, so raised stays 0 and the context must
        // come back unhandled.
        if (row.listen) {
            control->AddHandler(Visual::PointerMovedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
                ++raised;
                args.SetHandled(row.handle);
            });
        }
        // The target is set directly instead of being found from a position. The action is left at
        // its default, which acts as a move, as the listener row shows.
        PointerInputContext context;
        context.root = fixture.window.get();
        context.target = control.get();
        fixture.input.GetPointerDevices().HandlePointerInput(context);
        // The context carries the handled state back to the caller. The disabled row stays
        // unhandled although its handler would have set it.
        EXPECT_EQ(context.handled, row.handled) << row.name;
        EXPECT_EQ(raised, row.raised) << row.name;
    }
}

TEST(PointerDeviceManager, ADisabledControlUnderTheMouseGetsNeitherPressNorRelease)
{
    PointerFixture fixture;
    auto control = fixture.Add<Control>("control", Rect { 0, 0, 100, 100 });
    control->SetIsEnabled(false);
    fixture.Watch(*control);

    fixture.Send({ Press, 10, 10, Left });
    fixture.Send({ Release, 10, 10, Left });

    // The input target is the enabled window above it.
    const std::vector<std::string> expected { "window capture 1", "window changed 1", "window release 1",
        "window changed 1" };
    EXPECT_EQ(fixture.log, expected);
}

// Capture outranks enablement: the control that took the press hears its end.
TEST(PointerDeviceManager, AControlDisabledMidPressStillGetsItsCapturedRelease)
{
    PointerFixture fixture;
    auto control = fixture.Add<Control>("control", Rect { 0, 0, 100, 100 });
    fixture.Watch(*control);
    fixture.Send({ Press, 10, 10, Left });
    ASSERT_EQ(fixture.CapturedName(), "control");
    // Disabling alone does not end the capture: the platform release shows up with the Release
    // below, after the log was cleared.
    control->SetIsEnabled(false);
    fixture.log.clear();

    fixture.Send({ Release, 10, 10, Left });

    const std::vector<std::string> expected { "control released", "window release 1", "control lost",
        "window changed 1" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.CapturedName(), "none");
}

TEST(PointerDeviceManager, RemovingThePrimaryTouchPointerHandsThePrimaryMarkToThePlaceholder)
{
    PointerFixture fixture;
    fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    Pointer* placeholder = fixture.FindPointer(PointerType::Mouse);
    ASSERT_NE(placeholder, nullptr);
    // This touch contact becomes primary and takes the mark from the placeholder, which stays
    // registered and can get it back.
    fixture.Send({ Press, 10, 10, Left, PointerType::Touch, 5 });
    Pointer* touch = fixture.FindPointer(PointerType::Touch, 5);
    ASSERT_NE(touch, nullptr);
    ASSERT_TRUE(touch->IsPrimary());
    ASSERT_FALSE(placeholder->IsPrimary());

    fixture.Send({ Release, 10, 10, Left, PointerType::Touch, 5 });

    EXPECT_EQ(fixture.FindPointer(PointerType::Touch, 5), nullptr);
    EXPECT_TRUE(placeholder->IsPrimary());
    // With the touch gone, a lookup by device and handle finds the placeholder.
    EXPECT_EQ(fixture.input.GetPointerDevices().FindPointer(1, HandleOf(1)), placeholder);
}

// As the ink surface does on pen-down: a bubble handler captures explicitly,
// and the pen keeps that capture past the tip's lift.
TEST(PointerDeviceManager, AnEndingPointerHeldByAnExplicitCaptureIsNotRemoved)
{
    PointerFixture fixture;
    fixture.input.logSteps = true;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    // Runs in the bubble phase, when the press has already captured implicitly, so this turns the
    // same capture into an explicit one. The release of the tip ends an implicit capture but not
    // this one.
    canvas->AddHandler(Visual::PointerPressedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        static_cast<PointerEventArgs&>(args).GetPointer()->Capture(canvas.get());
    });

    fixture.Send({ Press, 10, 10, Left, PointerType::Pen, 5 });
    fixture.Send({ Release, 10, 10, Left, PointerType::Pen, 5 });

    Pointer* pen = fixture.FindPointer(PointerType::Pen, 5);
    ASSERT_NE(pen, nullptr);
    EXPECT_TRUE(pen->IsEnding());
    EXPECT_EQ(fixture.NameOf(pen->GetCaptured()), "canvas");
    EXPECT_EQ(pen->GetCaptureKind(), PointerCaptureKind::Explicit);
    EXPECT_EQ(std::count(fixture.log.begin(), fixture.log.end(), "removed 5 at 10"), 0);
}

TEST(PointerDeviceManager, EndedTouchAndPenPointersAreRemovedAfterTheirRelease)
{
    struct Case {
        const char* name;
        PointerType type;
        PointerButton releasedButton;
        bool removed;
    };
    // Lifting a touch contact or the pen tip ends the pointer. A right release leaves the pen
    // registered, and a mouse stays registered after its left release.
    const std::vector<Case> cases {
        { "touch contact", PointerType::Touch, Left, true },
        { "pen tip", PointerType::Pen, Left, true },
        { "pen barrel button", PointerType::Pen, Right, false },
        { "mouse", PointerType::Mouse, Left, false },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        fixture.input.logSteps = true;
        auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
        fixture.Watch(*canvas);

        fixture.Send({ Press, 10, 10, row.releasedButton, row.type, 5 });
        // Released at x 20 after a press at 10, so the expected "removed 5 at 20" shows that the
        // removal uses the release position.
        fixture.Send({ Release, 20, 10, row.releasedButton, row.type, 5 });

        const bool registered = fixture.FindPointer(row.type, 5) != nullptr;
        EXPECT_EQ(!registered, row.removed) << row.name;
        // The removal has to be the last entry, after the capture has ended.
        const bool announced = !fixture.log.empty() && fixture.log.back() == "removed 5 at 20";
        EXPECT_EQ(announced, row.removed) << row.name << ": " << fixture.log.back();
    }
}

TEST(PointerDeviceManager, ASecondTouchContactKeepsWorkingWhenTheFirstLifts)
{
    PointerFixture fixture;
    fixture.input.logSteps = true;
    auto left = fixture.Add("left", Rect { 0, 0, 100, 200 });
    auto right = fixture.Add("right", Rect { 100, 0, 100, 200 });
    fixture.Watch(*left);
    fixture.Watch(*right);

    // Each contact has its own pointer and its own capture: 1 lands on left and 2 on right, since
    // right starts at x 100. Lifting 1 must end its capture and leave that of 2 alone.
    fixture.Send({ Press, 10, 10, Left, PointerType::Touch, 1 });
    fixture.Send({ Press, 110, 10, Left, PointerType::Touch, 2 });
    fixture.Send({ Release, 10, 10, Left, PointerType::Touch, 1 });
    fixture.log.clear();
    fixture.Send({ Move, 120, 10, PointerButton::None, PointerType::Touch, 2 });
    fixture.Send({ Release, 120, 10, Left, PointerType::Touch, 2 });

    const std::vector<std::string> expected { "right moved", "right released", "window release 2", "right lost",
        "window changed 2", "removed 2 at 120" };
    EXPECT_EQ(fixture.log, expected);
    // Both touches are gone, which leaves the default device's placeholder mouse.
    EXPECT_EQ(fixture.input.GetPointerDevices().GetPointerCount(), 1u);
}

TEST(PointerDeviceManager, AFailingReleaseHandlerStillEndsTheCaptureAndRemovesTheTouchPointer)
{
    PointerFixture fixture;
    fixture.input.logSteps = true;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    // Throws in the middle of the release. Ending the capture and removing the pointer have to run
    // all the same, or contact 3 would stay captured and registered; the exception then reaches
    // the caller of Send.
    fixture.Watch(*canvas, [](const char* what, PointerEventArgs&) {
        if (std::string(what) == "released")
            throw std::runtime_error("release handler failed");
    });
    fixture.Send({ Press, 10, 10, Left, PointerType::Touch, 3 });
    fixture.log.clear();

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.Send({ Release, 10, 10, Left, PointerType::Touch, 3 }); }),
        "release handler failed");

    const std::vector<std::string> expected { "canvas released", "window release 3", "canvas lost",
        "window changed 3", "removed 3 at 10" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.FindPointer(PointerType::Touch, 3), nullptr);
}

TEST(PointerDeviceManager, APointerClaimedMidPressGoesToTheRootElementUntilItsRelease)
{
    PointerFixture fixture;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    fixture.Watch(*canvas);
    fixture.Send({ Press, 10, 10, Left });
    bool claim = true;
    // Claims one event: the exchange returns true for the first call and false from then on. Later
    // points still go to the window because the pointer stays suppressed, not because the filter
    // asks again.
    fixture.window->filter = [&](const PointerInputFilterEvent&) { return std::exchange(claim, false); };
    fixture.log.clear();

    fixture.Send({ Move, 20, 20 });
    EXPECT_EQ(fixture.CapturedName(), "window");
    fixture.Send({ Move, 30, 20 });
    // A second button during the claim adds nothing to the log: the canvas does not hear it and no
    // new capture is made.
    fixture.Send({ Press, 30, 20, Right });
    fixture.Send({ Release, 30, 20, Right });
    fixture.Send({ Release, 30, 20, Left });

    const std::vector<std::string> expected {
        "window release 1", "canvas lost", "window changed 1", // forced: no veto asked
        "window capture 1", "window changed 1",                // the root element takes the rest
        "window release 1", "window changed 1",                // the release ends it, raising nothing
    };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.CapturedName(), "none");
    EXPECT_FALSE(fixture.FindPointer(PointerType::Mouse)->IsSuppressed());
}

TEST(PointerDeviceManager, APlatformCaptureLossIsForcedOnTheCapturingElement)
{
    PointerFixture fixture;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    fixture.Watch(*canvas);
    // Off during the press, so that the handler cannot stop the canvas from being captured, and
    // switched on before the loss. The count is set back to 0 at that point, so it covers the loss
    // alone.
    bool veto = false;
    int asked = 0;
    canvas->AddHandler(Visual::PointerCaptureChangingEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        ++asked;
        static_cast<PointerCaptureChangingEventArgs&>(args).SetCancel(veto);
    });
    fixture.Send({ Press, 10, 10, Left });
    ASSERT_EQ(fixture.CapturedName(), "canvas");
    veto = true;
    asked = 0;
    fixture.log.clear();

    fixture.Send({ PointerAction::CaptureLost, 10, 10 });

    EXPECT_EQ(asked, 0) << "a forced release asks nobody";
    // The release is still passed to the window although the loss was reported by the platform
    // itself.
    const std::vector<std::string> expected { "window release 1", "canvas lost", "window changed 1" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.CapturedName(), "none");
}

TEST(PointerDeviceManager, AResetCancelsThePointersOverTheRootAndThoseCapturedInIt)
{
    PointerFixture fixture;
    fixture.input.logSteps = true;
    auto other = Testing::PointerTestRoot::Create("other", &fixture.log, Rect { 0, 0, 200, 200 });
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    fixture.Watch(*canvas);
    // Pen 2 presses on the canvas and, captured there, is last reported over the other window.
    fixture.Send({ Press, 10, 10, Left, PointerType::Pen, 2 });
    // A right release does not end a pen, so the left press keeps it registered and captured on
    // the canvas.
    fixture.Send({ Release, 10, 10, Right, PointerType::Pen, 2 });
    Pointer* pen = fixture.FindPointer(PointerType::Pen, 2);
    ASSERT_NE(pen, nullptr);
    // The last root is now the other window, so the reset has to find the pen by its capture and
    // not by where it was last seen.
    pen->SetLastRoot(other.get());
    // Touch 3 hovers over the other window only.
    fixture.Send(other.get(), { { Press, 10, 10, Left, PointerType::Touch, 3 } });
    fixture.log.clear();

    fixture.input.ResetInputRoot(fixture.window.get(), Point { 4, 4 });

    // The pen loses its capture and is removed at the reset point, x 4. Mouse 1 and touch 3 get a
    // leave step, and touch 3 stays registered. No line comes from other, so nothing is released
    // there.
    const std::vector<std::string> expected { "window release 2", "canvas lost", "window changed 2", "removed 2 at 4",
        "leave 1", "leave 3" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_EQ(fixture.FindPointer(PointerType::Pen, 2), nullptr);
    EXPECT_NE(fixture.FindPointer(PointerType::Touch, 3), nullptr);
}

} // namespace
} // namespace Tovalin
