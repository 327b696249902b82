/*
 * Checks the desktop pointer service against simulated displays and injected mouse input. Input is
 * queued away from the test's thread, and subscribers hear of it only when that thread dispatches
 * the posted drain request. Most tests therefore subscribe a recorder, pump and clear the move
 * that subscribing queues, inject input, pump again and compare the record. The fixture owns the
 * service, the recorders and the subscriptions, and its displays and cursor position are what the
 * expected coordinates are worked out from. The remaining tests cover when observation starts and
 * stops, callbacks that throw or unsubscribe, and calls from a foreign thread.
 */
#include "tovalin/win32/Win32DesktopPointerService.h"

#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tovalin::DesktopPointerButton;
using Tovalin::DesktopPointerEvent;
using Tovalin::DesktopPointerEventKind;
using Tovalin::IDesktopPointerService;
using Tovalin::Platform::Win32::CreateWin32DesktopPointerService;
using Tovalin::Platform::Win32::RethrowPendingException;

// Has to equal the class name of the window the service creates: the tests take FindWindowW
// finding this class as the sign that observation is running.
constexpr const char16_t* PointerWindowClass = u"Tovalin.DesktopPointer";

// The work area equals the whole monitor and both axes share one DPI, so a single scale, dpi / 96,
// turns pixels into device-independent units.
Win32Compat::Testing::SimulatedDisplay PointerTestDisplay(std::u16string name, RECT rect, UINT dpi, bool primary)
{
    Win32Compat::Testing::SimulatedDisplay display;
    display.deviceName = std::move(name);
    display.monitorRect = rect;
    display.workRect = rect;
    display.dpiX = dpi;
    display.dpiY = dpi;
    display.primary = primary;
    return display;
}

// Runs the drains the input posted: injection returns once the hook thread
// has queued the event, so one look at the queue sees the drain request.
void PumpPointerDrains()
{
    MSG message {};
    // The null window handle takes messages for any window of this thread. PeekMessageW does not
    // wait, so the loop ends once the queue is empty, even if nothing was posted.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

// One input action kept as data, so that a table can list a whole sequence before it runs. The
// kind decides which fields count: x and y for Move, message and mouseData for Button, none for
// DesktopSwitch.
struct PointerStep {
    enum class Kind { Move, Button, DesktopSwitch } kind = Kind::Move;
    LONG x = 0;
    LONG y = 0;
    UINT message = 0;
    DWORD mouseData = 0;
};

PointerStep MoveTo(LONG x, LONG y)
{
    return { PointerStep::Kind::Move, x, y, 0, 0 };
}

// A button step has no position of its own; its event is placed where the cursor already is. The
// high word of mouseData names the X button, so XBUTTON2 << 16 gives 0x20000, or holds the wheel
// delta.
PointerStep Button(UINT message, DWORD mouseData = 0)
{
    return { PointerStep::Kind::Button, 0, 0, message, mouseData };
}

PointerStep DesktopSwitch()
{
    return { PointerStep::Kind::DesktopSwitch, 0, 0, 0, 0 };
}

// Plays the steps without dispatching messages in between. The whole sequence is thus queued
// before the first drain, which the coalescing, overflow and desktop switch cases depend on.
void RunPointerSteps(const std::vector<PointerStep>& steps)
{
    for (const PointerStep& step : steps) {
        switch (step.kind) {
        case PointerStep::Kind::Move:
            Win32Compat::Testing::InjectMouseMove(step.x, step.y);
            break;
        case PointerStep::Kind::Button:
            Win32Compat::Testing::InjectMouseButton(step.message, step.mouseData);
            break;
        case PointerStep::Kind::DesktopSwitch:
            Win32Compat::Testing::SwitchDesktop();
            // The WinEvent is not waited for; the hook thread takes its queue
            // in order, so once a wheel (which it ignores) is through, so is the switch.
            Win32Compat::Testing::InjectMouseButton(WM_MOUSEWHEEL, 0);
            break;
        }
    }
}

// Coordinates are in device-independent units from the top left corner of the named display. A
// Reset has no place, so it is expected with an empty display id and 0, 0.
struct ExpectedPointerEvent {
    DesktopPointerEventKind kind;
    DesktopPointerButton button;
    std::string displayId;
    double x;
    double y;
};

class Win32DesktopPointerServiceTest : public ::testing::Test {
protected:
    Win32DesktopPointerServiceTest()
    {
        // The member initialisers have run by now, so the service already exists. Displays and
        // cursor are set up after its creation but before the first Subscribe.
        Win32Compat::Testing::ResetState();
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        // Side by side: a 96 DPI display, then a 150 % one to its right.
        Win32Compat::Testing::SetDisplays({
            PointerTestDisplay(u"\\\\.\\DISPLAY1", { 0, 0, 1920, 1080 }, 96, true),
            PointerTestDisplay(u"\\\\.\\DISPLAY2", { 1920, 0, 4320, 1350 }, 144, false),
        });
        // Cases that press a button without moving first expect their event at exactly this point.
        Win32Compat::Testing::SetCursorPosition(POINT { 10, 20 });
    }

    ~Win32DesktopPointerServiceTest() override
    {
        // The callbacks write through raw pointers into the recorders, so subscriptions end while
        // recorded is still alive, and before the service is let go.
        subscriptions.clear();
        service.reset();
        // An exception a test left pending is taken out here so that it cannot surface in the next
        // test. It has to be swallowed, because one that leaves a destructor ends the process.
        try {
            RethrowPendingException();
        } catch (...) {
        }
        Win32Compat::Testing::ResetState();
    }

    // Subscribes a recorder and consumes the move its subscription queues.
    std::vector<DesktopPointerEvent>& SubscribeRecorder()
    {
        // Each log sits in its own heap allocation because the callback keeps its address. Growing
        // recorded moves the unique_ptrs but not the logs, so references returned earlier stay
        // valid until the fixture is destroyed.
        recorded.emplace_back(std::make_unique<std::vector<DesktopPointerEvent>>());
        std::vector<DesktopPointerEvent>* log = recorded.back().get();
        auto result = service->Subscribe([log](const DesktopPointerEvent& event) { log->push_back(event); });
        EXPECT_EQ(result.Status, 0);
        EXPECT_TRUE(result.Subscription);
        subscriptions.push_back(std::move(result.Subscription));
        // The move queued by subscribing is still waiting at this point. A caller that wants an
        // empty log has to pump and then clear it.
        return *log;
    }

    std::shared_ptr<IDesktopPointerService> service = CreateWin32DesktopPointerService();
    std::vector<std::unique_ptr<std::vector<DesktopPointerEvent>>> recorded;
    // Holding a subscription here keeps its callback registered; removing the element ends it.
    // Declared last, it is destroyed before the logs and the service.
    std::vector<Tovalin::Subscription> subscriptions;
};

void ExpectPointerEvents(const std::vector<DesktopPointerEvent>& actual, const std::vector<ExpectedPointerEvent>& expected)
{
    // The size check guards the indexing below. ASSERT leaves only this helper, so the calling
    // test carries on after a mismatch.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].Kind, expected[i].kind);
        EXPECT_EQ(actual[i].Button, expected[i].button);
        EXPECT_EQ(actual[i].DisplayId, expected[i].displayId);
        EXPECT_DOUBLE_EQ(actual[i].X, expected[i].x);
        EXPECT_DOUBLE_EQ(actual[i].Y, expected[i].y);
    }
}

// Each row subscribes afresh, queues its steps, drains once and compares everything that arrived.
TEST_F(Win32DesktopPointerServiceTest, QueuedInputArrivesCoalescedBoundedAndPlacedOnItsDisplay)
{
    using Kind = DesktopPointerEventKind;
    using B = DesktopPointerButton;
    const std::string one = "\\\\.\\DISPLAY1";
    const std::string two = "\\\\.\\DISPLAY2";
    struct Case {
        const char* name;
        std::vector<PointerStep> steps;
        std::vector<ExpectedPointerEvent> expected;
    };
    // The points run from (1, 2) to (100, 200), so the one expected event shows that the last
    // position survives and not the first.
    std::vector<PointerStep> hundredMoves;
    for (LONG i = 1; i <= 100; ++i)
        hundredMoves.push_back(MoveTo(i, 2 * i));
    // Presses are not merged as moves are, so 65 of them outgrow the queue. The earlier ones give
    // way to one Reset, and the press that caused the overflow still arrives after it.
    std::vector<PointerStep> sixtyFivePresses(65, Button(WM_LBUTTONDOWN));
    // The displays meet at x = 1920: 1919 is still on the first, while 1920 is 0 on the second. On
    // the 150 % display, pixel (2220, 30) becomes (2220 - 1920) / 1.5 = 200 and 30 / 1.5 = 20.
    // Left of both displays, at x = -500, no position can be given, so a Reset arrives instead,
    // carrying the button if there was one.
    const Case cases[] = {
        { "100 moves without a drain arrive as the last one", hundredMoves, { { Kind::Moved, B::None, one, 100, 200 } } },
        { "a press splits the moves around it", { MoveTo(5, 6), MoveTo(7, 8), Button(WM_RBUTTONDOWN), MoveTo(9, 10) },
            { { Kind::Moved, B::None, one, 7, 8 }, { Kind::Pressed, B::Right, one, 7, 8 },
                { Kind::Moved, B::None, one, 9, 10 } } },
        { "65 presses overflow into a reset and the 65th", sixtyFivePresses,
            { { Kind::Reset, B::None, "", 0, 0 }, { Kind::Pressed, B::Left, one, 10, 20 } } },
        { "a desktop switch drops what was queued", { MoveTo(5, 6), Button(WM_LBUTTONDOWN), DesktopSwitch() },
            { { Kind::Reset, B::None, "", 0, 0 } } },
        { "left and top edges belong to the display", { MoveTo(1919, 5), Button(WM_MBUTTONDOWN), MoveTo(1920, 0) },
            { { Kind::Moved, B::None, one, 1919, 5 }, { Kind::Pressed, B::Middle, one, 1919, 5 },
                { Kind::Moved, B::None, two, 0, 0 } } },
        { "150 % display in device-independent units", { MoveTo(2220, 30), Button(WM_XBUTTONUP, XBUTTON2 << 16) },
            { { Kind::Moved, B::None, two, 200, 20 }, { Kind::Released, B::XButton2, two, 200, 20 } } },
        { "X button 1", { Button(WM_XBUTTONDOWN, XBUTTON1 << 16) }, { { Kind::Pressed, B::XButton1, one, 10, 20 } } },
        { "off every display a reset keeps its button", { MoveTo(-500, 5), Button(WM_LBUTTONUP) },
            { { Kind::Reset, B::None, "", 0, 0 }, { Kind::Reset, B::Left, "", 0, 0 } } },
        { "wheels are not pointer events", { Button(WM_MOUSEWHEEL, 120u << 16) }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::ResetInput();
        // Earlier rows leave the cursor elsewhere, and rows with only button steps expect (10,
        // 20).
        Win32Compat::Testing::SetCursorPosition(POINT { 10, 20 });
        std::vector<DesktopPointerEvent>& events = SubscribeRecorder();
        PumpPointerDrains();
        events.clear();
        RunPointerSteps(c.steps);
        PumpPointerDrains();
        ExpectPointerEvents(events, c.expected);
        // Ends the row's only subscription, so the next row starts observation anew. The log
        // itself stays in recorded until the fixture goes.
        subscriptions.clear();
    }
}

TEST_F(Win32DesktopPointerServiceTest, LateSubscriberSeesOnlyWhatFollowsItsSubscription)
{
    std::vector<DesktopPointerEvent>& early = SubscribeRecorder();
    PumpPointerDrains();
    early.clear();
    // This press is still queued when the second subscriber joins, so one drain has to tell apart
    // who was there when each event was queued.
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    std::vector<DesktopPointerEvent>& late = SubscribeRecorder();
    PumpPointerDrains();

    // The move queued by the late subscription goes to the early subscriber too, after the press.
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0].Kind, DesktopPointerEventKind::Pressed);
    EXPECT_EQ(early[1].Kind, DesktopPointerEventKind::Moved);
    ASSERT_EQ(late.size(), 1u) << "the press was queued before the late subscriber came";
    EXPECT_EQ(late[0].Kind, DesktopPointerEventKind::Moved);
    EXPECT_DOUBLE_EQ(late[0].X, 10);
    EXPECT_DOUBLE_EQ(late[0].Y, 20);
    EXPECT_GT(late[0].Timestamp, 0);
}

TEST_F(Win32DesktopPointerServiceTest, DisplayChangeResetsAndPlacesLaterEventsOnTheNewLayout)
{
    std::vector<DesktopPointerEvent>& events = SubscribeRecorder();
    PumpPointerDrains();
    events.clear();
    Win32Compat::Testing::InjectMouseMove(100, 100);
    // The layout changes while the move to (100, 100) is still queued, and a Reset takes that
    // move's place. The new display runs at 192 DPI, a scale of 2, so the later move to (400, 300)
    // arrives as (200, 150).
    Win32Compat::Testing::SetDisplays({ PointerTestDisplay(u"\\\\.\\DISPLAY9", { 0, 0, 800, 600 }, 192, true) });
    Win32Compat::Testing::InjectMouseMove(400, 300);
    PumpPointerDrains();

    ExpectPointerEvents(events,
        { { DesktopPointerEventKind::Reset, DesktopPointerButton::None, "", 0, 0 },
            { DesktopPointerEventKind::Moved, DesktopPointerButton::None, "\\\\.\\DISPLAY9", 200, 150 } });
}

TEST_F(Win32DesktopPointerServiceTest, ObservationRunsOnlyWhileSomeoneSubscribes)
{
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), nullptr);
    // Braces make an empty std::function. It is refused with status 4 and no subscription instead
    // of an exception.
    auto empty = service->Subscribe({});
    EXPECT_EQ(empty.Status, 4);
    EXPECT_FALSE(empty.Subscription);
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), nullptr) << "an empty callback starts nothing";

    SubscribeRecorder();
    SubscribeRecorder();
    const HWND first = FindWindowW(PointerWindowClass, nullptr);
    ASSERT_NE(first, nullptr);
    // Another service of the same thread shares the observation.
    auto sibling = CreateWin32DesktopPointerService();
    auto siblingResult = sibling->Subscribe([](const DesktopPointerEvent&) {});
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), first);
    siblingResult.Subscription.Reset();
    // With the sibling's subscription already ended, this leaves one of the two recorders, which
    // must be enough to keep the same window alive.
    subscriptions.pop_back();
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), first) << "one subscriber is still there";
    subscriptions.clear();
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), nullptr);
    // The old handle itself must be dead, which rules out a window that merely can no longer be
    // found by class.
    EXPECT_FALSE(IsWindow(first));

    // Without a hook thread nothing watches the mouse; subscribing again starts a new one.
    std::vector<DesktopPointerEvent>& events = SubscribeRecorder();
    EXPECT_NE(FindWindowW(PointerWindowClass, nullptr), nullptr);
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    PumpPointerDrains();
    // The log was not cleared after subscribing, so the first event is the initial move and the
    // press comes second.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Kind, DesktopPointerEventKind::Pressed);
}

TEST_F(Win32DesktopPointerServiceTest, SubscriberEndingItselfDuringADrainStopsCleanly)
{
    // Declared before the callback that captures it by reference. It can be filled only after
    // Subscribe returns, which works because nothing is delivered until the pump.
    Tovalin::Subscription own;
    int calls = 0;
    auto result = service->Subscribe([&](const DesktopPointerEvent&) {
        ++calls;
        own.Reset();
    });
    ASSERT_EQ(result.Status, 0);
    own = std::move(result.Subscription);
    // Now two events wait, the initial move and this press. The first call ends the subscription,
    // so the press must not cause a second call.
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    PumpPointerDrains();
    EXPECT_EQ(calls, 1) << "events after the stop are not delivered";
    EXPECT_EQ(FindWindowW(PointerWindowClass, nullptr), nullptr);
    EXPECT_NO_THROW(RethrowPendingException());
}

TEST_F(Win32DesktopPointerServiceTest, ThrowingSubscriberDoesNotStopTheNextAndItsErrorReachesTheLoop)
{
    // Subscribed ahead of the recorder, so the recorder's event shows that the exception did not
    // cut the delivery short.
    auto throwing = service->Subscribe([](const DesktopPointerEvent&) { throw std::runtime_error("subscriber failed"); });
    ASSERT_EQ(throwing.Status, 0);
    std::vector<DesktopPointerEvent>& events = SubscribeRecorder();
    PumpPointerDrains();
    EXPECT_EQ(events.size(), 1u);
    // The exception does not leave the message loop by itself; it is kept until this call rethrows
    // it.
    EXPECT_EQ(Tovalin::Testing::ExceptionMessageOf([] { RethrowPendingException(); }), "subscriber failed");
}

TEST_F(Win32DesktopPointerServiceTest, OtherThreadsAreRefused)
{
    std::vector<DesktopPointerEvent>& events = SubscribeRecorder();
    std::string availability;
    std::string subscribe;
    // Joining at once means both strings are complete before the test thread reads them.
    std::thread([&] {
        availability = Tovalin::Testing::ExceptionMessageOf<std::logic_error>([&] { service->GetAvailability(); });
        subscribe = Tovalin::Testing::ExceptionMessageOf<std::logic_error>([&] { service->Subscribe([](const DesktopPointerEvent&) {}); });
    }).join();
    EXPECT_EQ(availability, "Desktop pointer observation requires its UI thread.");
    EXPECT_EQ(subscribe, "Desktop pointer observation requires its UI thread.");
    EXPECT_EQ(service->GetAvailability(), 0);

    // Ending a subscription cannot throw: on another thread the refusal
    // reaches the event loop and the subscriber stays.
    std::thread([&] { subscriptions.front().Reset(); }).join();
    // The error raised on the worker is picked up on the test's thread, after the worker has
    // ended.
    EXPECT_EQ(Tovalin::Testing::ExceptionMessageOf<std::logic_error>([] { RethrowPendingException(); }),
        "Desktop pointer observation requires its UI thread.");
    // Takes out the initial move, not pumped until now, so that the single event counted below can
    // only be the press. Its arrival shows that the subscriber was kept.
    PumpPointerDrains();
    events.clear();
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    PumpPointerDrains();
    EXPECT_EQ(events.size(), 1u);
}

} // namespace
