/*
 * Drives a window backend with injected, posted and sent Win32 input, then compares what its
 * callbacks received, and the capture and cursor state, with expected values. A test usually
 * starts by making a shown window whose pointer handler appends each frame to a shared list.
 * Injected and posted input is delivered when the message queue is pumped, so those tests inject
 * or post, pump, then look at the list, while sent messages and direct backend calls are checked
 * at once. Injected positions are in screen pixels, and the recorded ones are relative to the
 * window's client area.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/PointerTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace Tovalin::Testing {
namespace {

// What the pointer handler received, one point per frame.
struct RecordedPoint {
    PointerInputPoint point;
    std::int64_t timestamp = 0;
    // Filled from the header's deviceHandle, while sourceFlag below takes the header's deviceId,
    // so the names here don't match those in the frame header.
    void* deviceId = nullptr;
    std::uint64_t sourceFlag = 0;
};

// Shares one record list and one origin among the windows a test creates. After a second
// MakeShownBackend call, origin describes the newer window and the earlier records are gone.
class Win32PointerTest : public WindowBackendTest {
protected:
    void SetUp() override
    {
        WindowBackendTest::SetUp();
        // Starts each test at a fixed input time, so click timing depends on the values a test
        // sets and not on how fast it runs.
        Win32Compat::Testing::SetInputClock(1000);
    }

    // A shown backend window that records its pointer frames; its top-left
    // corner on screen is `origin`.
    Backend& MakeShownBackend()
    {
        Backend& backend = CreateBackend();
        backend.SetPointerInputHandler([this](const PointerInputFrame& frame) {
            // A fatal assertion inside a lambda leaves just the lambda: a frame with a different
            // count fails the test but is not recorded, and the test body carries on.
            ASSERT_EQ(frame.count, 1u);
            points.push_back(RecordedPoint { frame.points[0], frame.header.timestamp, frame.header.deviceHandle,
                frame.header.deviceId });
        });
        // SW_SHOWNA shows the window without activating it. The pump that follows lets the
        // messages caused by showing it run before its position is read.
        ShowWindow(backend.GetHandle(), SW_SHOWNA);
        PumpUntilIdle();
        RECT client {};
        GetClientRect(backend.GetHandle(), &client);
        origin = POINT { 0, 0 };
        // Turns the client area's 0, 0 into screen coordinates. Tests add this to a client
        // position before injecting, so origin.x + 30 should come back as 30.
        ClientToScreen(backend.GetHandle(), &origin);
        // Drops anything recorded while the window was being shown, so a test can count its own
        // frames from zero.
        points.clear();
        return backend;
    }

    std::vector<RecordedPoint> points;
    POINT origin {};
};

// Runs each row as a single injected frame on a fresh window. A row pairs the raw Win32 fields
// with the point they must turn into, and the mask says which of the raw fields carry a value.
TEST_F(Win32PointerTest, PenAndTouchFramesBecomePointsWithTheirProperties)
{
    struct Case {
        const char* name;
        bool pen;
        POINTER_FLAGS flags;
        UINT32 mask;
        UINT32 penFlags;
        UINT32 pressure;
        UINT32 angle;
        PointerAction action;
        std::int32_t toolKind;
        // Each row expects the 0x300 bits. A pressure mask adds 0x001, pen rotation 0x010 and
        // touch orientation 0x040, so pen pressure gives 0x301.
        std::uint16_t validity;
        // Raw pressure is divided by 1024 and capped at 1: 512 gives 0.5, and 1200 gives 1.0
        // instead of about 1.17.
        double expectedPressure;
        // Angles above 180 have 360 taken off: 270 becomes -90 and 200 becomes -160. Exactly 180
        // stays positive, which fixes the closed end of the range.
        double expectedAngle;
        std::uint8_t buttons;
    };
    const Case cases[] = {
        { "pen pressure 512", true, POINTER_FLAG_DOWN | POINTER_FLAG_INCONTACT, PEN_MASK_PRESSURE, 0, 512, 0,
            PointerAction::Press, 1, 0x301, 0.5, 0.0, 1 },
        { "eraser with the barrel button", true, POINTER_FLAG_UPDATE | POINTER_FLAG_SECONDBUTTON, 0,
            PEN_FLAG_ERASER, 0, 0, PointerAction::Move, 2, 0x300, 0.0, 0.0, 4 },
        { "pen rotation 270", true, POINTER_FLAG_UPDATE, PEN_MASK_ROTATION, 0, 0, 270, PointerAction::Move, 1, 0x310,
            0.0, -90.0, 0 },
        { "pen rotation 180", true, POINTER_FLAG_UPDATE, PEN_MASK_ROTATION, 0, 0, 180, PointerAction::Move, 1, 0x310,
            0.0, 180.0, 0 },
        { "touch pressure 1200", false, POINTER_FLAG_DOWN | POINTER_FLAG_INCONTACT, TOUCH_MASK_PRESSURE, 0, 1200, 0,
            PointerAction::Press, 0, 0x301, 1.0, 0.0, 1 },
        { "touch orientation 200", false, POINTER_FLAG_UP, TOUCH_MASK_ORIENTATION, 0, 0, 200, PointerAction::Release,
            0, 0x340, 0.0, -160.0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeShownBackend();
        POINTER_INFO info {};
        info.pointerId = 5;
        // The primary flag is added to each row here, which is why isPrimary is expected without a
        // column of its own.
        info.pointerFlags = c.flags | POINTER_FLAG_PRIMARY;
        info.ptPixelLocation = POINT { origin.x + 30, origin.y + 40 };
        info.ButtonChangeType = c.action == PointerAction::Move ? POINTER_CHANGE_NONE : POINTER_CHANGE_FIRSTBUTTON_DOWN;
        if (c.pen) {
            POINTER_PEN_INFO pen {};
            pen.pointerInfo = info;
            pen.penFlags = c.penFlags;
            pen.penMask = c.mask;
            pen.pressure = c.pressure;
            pen.rotation = c.angle;
            ASSERT_TRUE(Win32Compat::Testing::InjectPenFrame(pen));
        } else {
            POINTER_TOUCH_INFO touch {};
            touch.pointerInfo = info;
            touch.touchMask = c.mask;
            touch.pressure = c.pressure;
            touch.orientation = c.angle;
            ASSERT_TRUE(Win32Compat::Testing::InjectTouchFrame(touch));
        }
        PumpUntilIdle();
        // Must be fatal, because the next line takes a reference to the first record.
        ASSERT_EQ(points.size(), 1u);
        const PointerInputPoint& point = points[0].point;
        EXPECT_EQ(point.action, c.action);
        EXPECT_EQ(point.position, (Point { 30, 40 }));
        EXPECT_EQ(point.pointerId, 5);
        EXPECT_EQ(point.pointerType, c.pen ? PointerType::Pen : PointerType::Touch);
        EXPECT_TRUE(point.isPrimary);
        EXPECT_EQ(point.clickCount, c.action == PointerAction::Press ? 1 : 0);
        EXPECT_EQ(point.properties.kind, c.toolKind);
        EXPECT_EQ(point.properties.validityMask, c.validity);
        EXPECT_DOUBLE_EQ(point.properties.pressure, c.expectedPressure);
        // The same angle column serves both devices: a pen's rotation arrives as twist, a touch's
        // as orientation.
        EXPECT_DOUBLE_EQ(c.pen ? point.properties.twist : point.properties.orientation, c.expectedAngle);
        EXPECT_EQ(point.properties.pressedButtons, c.buttons);
        EXPECT_EQ(points[0].deviceId, reinterpret_cast<void*>(std::uintptr_t { c.pen ? 3u : 2u }))
            << "no source device: 3 for pen, 2 for touch";
        EXPECT_EQ(points[0].sourceFlag, 1u);
        // Destroys this row's window and then resets the simulated input state, so that pointer 5
        // can be used again by the next row.
        backends.clear();
        Win32Compat::Testing::ResetState();
    }
}

// Puts a touch in contact, makes the system side forget it, then sends the capture change twice.
// The first must yield a cancel and the second nothing, since the first one ended the contact.
TEST_F(Win32PointerTest, ALostPointersCaptureChangeCancelsItOnlyWhenItWasInContact)
{
    Backend& backend = MakeShownBackend();
    POINTER_TOUCH_INFO touch {};
    touch.pointerInfo.pointerId = 9;
    touch.pointerInfo.pointerFlags = POINTER_FLAG_DOWN | POINTER_FLAG_INCONTACT;
    touch.pointerInfo.ptPixelLocation = POINT { origin.x + 12, origin.y + 14 };
    ASSERT_TRUE(Win32Compat::Testing::InjectTouchFrame(touch));
    PumpUntilIdle();
    Win32Compat::Testing::ForgetPointer(9);
    points.clear();

    // The lParam of 0 carries no position, so the 12, 14 expected below is the one from the
    // earlier touch frame. A result of 0 means the backend handled the message itself.
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_POINTERCAPTURECHANGED, 9, 0), 0);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].point.action, PointerAction::CaptureLost);
    EXPECT_EQ(points[0].point.position, (Point { 12, 14 }));
    EXPECT_EQ(points[0].point.pointerType, PointerType::Touch);
    EXPECT_EQ(points[0].point.properties.validityMask, 0x300);

    // The contact is gone now: the message goes on to DefWindowProcW.
    SendMessageW(backend.GetHandle(), WM_POINTERCAPTURECHANGED, 9, 0);
    EXPECT_EQ(points.size(), 1u);
}

// Replays timed presses at one spot and compares the click count of each press. Time between
// presses and a change of button are what vary: 100 ms apart counts up to 3, a right press after a
// left one starts again at 1, and so does a gap of 8000 ms against a limit of 500.
TEST_F(Win32PointerTest, MouseClicksCountWithinTheDoubleClickTimeAndDistance)
{
    struct Press {
        UINT down;
        UINT up;
        DWORD time;
    };
    struct Case {
        const char* name;
        std::vector<Press> presses;
        std::vector<std::int32_t> counts;
    };
    const Case cases[] = {
        { "three quick left presses",
            { { WM_LBUTTONDOWN, WM_LBUTTONUP, 1000 }, { WM_LBUTTONDOWN, WM_LBUTTONUP, 1100 },
                { WM_LBUTTONDOWN, WM_LBUTTONUP, 1200 } },
            { 1, 2, 3 } },
        { "a right press after a left one",
            { { WM_LBUTTONDOWN, WM_LBUTTONUP, 1000 }, { WM_RBUTTONDOWN, WM_RBUTTONUP, 1100 } }, { 1, 1 } },
        { "a slow second press", { { WM_LBUTTONDOWN, WM_LBUTTONUP, 1000 }, { WM_LBUTTONDOWN, WM_LBUTTONUP, 9000 } },
            { 1, 1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Win32Compat::Testing::SetDoubleClickTime(500);
        Backend& backend = MakeShownBackend();
        SetForegroundWindow(backend.GetHandle());
        Win32Compat::Testing::InjectMouseMove(origin.x + 20, origin.y + 20);
        for (const Press& press : c.presses) {
            // Set before the pair is injected, so the press and its release share one time and the
            // gap between presses is exactly the difference in the table.
            Win32Compat::Testing::SetInputClock(press.time);
            Win32Compat::Testing::InjectMouseButton(press.down);
            Win32Compat::Testing::InjectMouseButton(press.up);
            PumpUntilIdle();
        }
        std::vector<std::int32_t> counts;
        for (const RecordedPoint& recorded : points) {
            if (recorded.point.action == PointerAction::Press)
                counts.push_back(recorded.point.clickCount);
        }
        EXPECT_EQ(counts, c.counts);
        backends.clear();
        Win32Compat::Testing::ResetState();
        // The reset is followed by the same starting time that SetUp gives, so the next case and
        // the check after the loop begin alike.
        Win32Compat::Testing::SetInputClock(1000);
    }

    // A double-click message after a long pause still counts two.
    Backend& backend = MakeShownBackend();
    SendMessageW(backend.GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, 0);
    // The lParam puts this press at 64, 64 while the first was at 0, 0, yet the count must be 2:
    // the double-click message itself settles it, not the distance.
    SendMessageW(backend.GetHandle(), WM_LBUTTONDBLCLK, MK_LBUTTON, static_cast<LPARAM>(0x00400040));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].point.clickCount, 2);
}

// Posts two wheel steps and three moves before pumping, so they wait in the queue together. The
// wheel steps must add up, whereas the moves must collapse to the latest position.
TEST_F(Win32PointerTest, QueuedMovesAndWheelStepsFoldIntoOneRecordEach)
{
    Backend& backend = MakeShownBackend();
    std::vector<ScrollInputEvent> scrolls;
    backend.SetScrollInputHandler([&](const ScrollInputEvent& event) { scrolls.push_back(event); });
    const HWND hwnd = backend.GetHandle();
    // Wheel messages carry screen coordinates, unlike mouse moves, so the origin is added here and
    // the handler must report 5, 6. The packing relies on x fitting the low 16 bits without a
    // sign.
    const LPARAM screen = static_cast<LPARAM>(static_cast<DWORD>(origin.x + 5) | (static_cast<DWORD>(origin.y + 6) << 16));
    // The high word holds the wheel distance, and 120 is one standard step. Two of them must
    // therefore give a deltaY of 2.0 in a single event.
    PostMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, screen);
    PostMessageW(hwnd, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, screen);
    // The wParam of 0 says no button is held, which is the condition for folding. Of 1, 1 then 2,
    // 2 then 3, 3, the last is kept.
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, 0x00010001);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, 0x00020002);
    PostMessageW(hwnd, WM_MOUSEMOVE, 0, 0x00030003);
    PumpUntilIdle();

    ASSERT_EQ(scrolls.size(), 1u);
    EXPECT_DOUBLE_EQ(scrolls[0].deltaY, 2.0);
    EXPECT_DOUBLE_EQ(scrolls[0].deltaX, 0.0);
    EXPECT_EQ(scrolls[0].position, (Point { 5, 6 }));
    std::vector<Point> moves;
    for (const RecordedPoint& recorded : points) {
        if (recorded.point.action == PointerAction::Move)
            moves.push_back(recorded.point.position);
    }
    EXPECT_EQ(moves, (std::vector<Point> { Point { 3, 3 } }));
}

// Guards the exception to folding: with a button down, intermediate positions are part of the
// stroke. Losing them would turn the path's corner into a straight line.
TEST_F(Win32PointerTest, QueuedMovesWithAButtonHeldAreEachDispatched)
{
    // A burst that arrives while the thread is busy: a path down, then right,
    // the corner in the middle of the run.
    struct Case {
        const char* name;
        WPARAM keys;
        bool everyMove;
    };
    const Case cases[] = {
        { "hover", 0, false },
        { "left held", MK_LBUTTON, true },
        { "right held", MK_RBUTTON, true },
        { "second extra button held", MK_XBUTTON2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backend& backend = MakeShownBackend();
        const HWND hwnd = backend.GetHandle();
        std::vector<Point> path;
        // The first loop runs from 10, 15 down to 10, 110 and the second from 16, 110 to 130, 110,
        // giving 40 points. Hovering must report just 130, 110, and a held button all 40 in order.
        for (int step = 1; step <= 20; ++step)
            path.push_back(Point { 10, 10.0 + step * 5 });
        for (int step = 1; step <= 20; ++step)
            path.push_back(Point { 10.0 + step * 6, 110 });
        for (const Point& p : path) {
            PostMessageW(hwnd, WM_MOUSEMOVE, c.keys,
                static_cast<LPARAM>(static_cast<DWORD>(p.x) | (static_cast<DWORD>(p.y) << 16)));
        }
        PumpUntilIdle();

        std::vector<Point> moves;
        for (const RecordedPoint& recorded : points) {
            if (recorded.point.action == PointerAction::Move)
                moves.push_back(recorded.point.position);
        }
        EXPECT_EQ(moves, c.everyMove ? path : std::vector<Point> { path.back() });
    }
}

// Checks that the capture is tied to its target: a release for another target is ignored, and a
// loss is reported with the identity the owner was registered with.
TEST_F(Win32PointerTest, TheCaptureOwnerHearsItsLossWhenAnotherWindowTakesTheCapture)
{
    Backend& backend = MakeShownBackend();
    PointerCaptureOwner owner;
    owner.target = 42;
    owner.sourceFlag = 1;
    owner.deviceId = reinterpret_cast<void*>(std::uintptr_t { 3 });
    owner.pointerId = 7;
    owner.deviceKind = PointerType::Pen;

    backend.CapturePointer(owner);
    EXPECT_EQ(GetCapture(), backend.GetHandle());
    backend.ReleasePointerCapture(41);
    EXPECT_EQ(GetCapture(), backend.GetHandle()) << "another target releases nothing";
    EXPECT_TRUE(points.empty());

    Backend& other = CreateBackend();
    // Windows sends the capture change to the losing window inside this call, so the record is
    // checked without pumping.
    SetCapture(other.GetHandle());
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].point.action, PointerAction::CaptureLost);
    EXPECT_EQ(points[0].point.captureToken, 42u);
    EXPECT_EQ(points[0].point.pointerId, 7);
    EXPECT_EQ(points[0].point.pointerType, PointerType::Pen);
    EXPECT_EQ(points[0].deviceId, owner.deviceId);

    // Once lost, a release of the old target does not touch the new capture.
    backend.ReleasePointerCapture(42);
    EXPECT_EQ(GetCapture(), other.GetHandle());
}

TEST_F(Win32PointerTest, AMoveDragGivesUpTheCaptureBeforeTheSystemLoopStarts)
{
    Backend& backend = MakeShownBackend();
    PointerCaptureOwner owner;
    owner.target = 5;
    owner.pointerId = 1;
    backend.CapturePointer(owner);
    ASSERT_EQ(GetCapture(), backend.GetHandle());

    // The button going up ends the modal loop the drag starts.
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    });
    backend.BeginMoveDrag();
    // Joined ahead of the fatal assertion: returning from the test with a joinable std::thread
    // would terminate the process.
    releaser.join();
    ASSERT_FALSE(points.empty());
    // Looking at index 0 checks the order as well: the loss must come before any pointer event
    // from the drag.
    EXPECT_EQ(points[0].point.action, PointerAction::CaptureLost);
    EXPECT_EQ(points[0].point.captureToken, 5u);
}

// Applies a series of cursors and reads the system cursor straight after each call, so SetCursor
// must take effect without a mouse move. Comparing handles works because LoadCursorW returns the
// same shared handle for a given system cursor.
TEST_F(Win32PointerTest, CursorsResolveByKindAndAHiddenCursorShowsNone)
{
    Backend& backend = MakeShownBackend();
    backend.SetCursor(Cursor::FromStandard(23));
    EXPECT_EQ(GetCursor(), nullptr);
    // The lParam of 1 is HTCLIENT. Returning 1 stops further cursor handling, which would
    // otherwise bring a visible cursor back over the hidden one.
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(backend.GetHandle()), 1), 1);
    EXPECT_EQ(GetCursor(), nullptr);

    backend.SetCursor(Cursor::FromStandard(1));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_IBEAM));

    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0xFF);
    // Four pixels of four bytes make a row of 16 bytes, and four rows fill the 64-byte buffer.
    auto image = std::make_shared<Bitmap>(PixelSize { 4, 4 }, Bitmap::FormatBgra8888, std::move(pixels), 16);
    backend.SetCursor(Cursor::FromImage(image, Point { 1, 1 }));
    HCURSOR custom = GetCursor();
    ASSERT_NE(custom, nullptr);
    EXPECT_NE(custom, LoadCursorW(nullptr, IDC_ARROW));
    backend.SetCursor(Cursor::FromStandard(99));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW)) << "unknown ids give the arrow";
    ICONINFO info {};
    // An image cursor is owned by the backend, so replacing it must free the handle. GetIconInfo
    // failing on the old handle shows that.
    EXPECT_FALSE(GetIconInfo(custom, &info)) << "the image cursor was destroyed";

    backend.SetCursor(Cursor::FromFile(std::make_shared<const std::string>("/nonexistent/cursor.cur"), Point {}));
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
}

// Presses inside, then outside, then outside with the handler removed. Just the middle one may
// count, and once, so the release adds nothing.
TEST_F(Win32PointerTest, APressOutsideTheWindowReachesTheOutsidePressHandler)
{
    Backend& backend = MakeShownBackend();
    int outsidePresses = 0;
    backend.SetOutsidePointerPressHandler([&] { ++outsidePresses; });

    Win32Compat::Testing::InjectMouseMove(origin.x + 10, origin.y + 10);
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    PumpUntilIdle();
    EXPECT_EQ(outsidePresses, 0) << "inside";

    // Relies on this screen position lying beyond the window. The cursor stays here for the last
    // press too, so that one goes uncounted because the handler is gone.
    Win32Compat::Testing::InjectMouseMove(1900, 1000);
    Win32Compat::Testing::InjectMouseButton(WM_RBUTTONDOWN);
    Win32Compat::Testing::InjectMouseButton(WM_RBUTTONUP);
    PumpUntilIdle();
    EXPECT_EQ(outsidePresses, 1);

    backend.SetOutsidePointerPressHandler({});
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
    Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    PumpUntilIdle();
    EXPECT_EQ(outsidePresses, 1) << "no handler, no hook";
}

// The hook runs on the UI thread; input from elsewhere waits for it only up
// to the hook time-out, then moves on, as Windows' input does.
TEST_F(Win32PointerTest, InputMovesOnWhenTheUiThreadDoesNotAnswerTheHookInTime)
{
    // Shortens the hook time-out to 50 ms before the handler is set, so the test waits briefly.
    Win32Compat::Testing::SetRegistryDword(u"Control Panel\\Desktop", u"LowLevelHooksTimeout", 50);
    Backend& backend = MakeShownBackend();
    int outsidePresses = 0;
    backend.SetOutsidePointerPressHandler([&] { ++outsidePresses; });

    const auto started = std::chrono::steady_clock::now();
    bool passed = false;
    std::thread injector([&] {
        Win32Compat::Testing::InjectMouseMove(1900, 1000);
        // Written on the injector thread and read after the join, which makes the plain bool free
        // of a race.
        passed = Win32Compat::Testing::InjectMouseButton(WM_LBUTTONDOWN);
        Win32Compat::Testing::InjectMouseButton(WM_LBUTTONUP);
    });
    injector.join(); // the UI thread pumps nothing meanwhile
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(passed) << "an unanswered hook does not swallow the press";
    // Three injections waiting up to 50 ms each take about 150 ms, so one second leaves ample room
    // for a slow machine.
    EXPECT_LT(waited, std::chrono::seconds(1));
    PumpUntilIdle();
    EXPECT_EQ(outsidePresses, 0) << "a hook call that timed out never runs";
}

// Input times are 32-bit milliseconds and timestamps are 64-bit microseconds. The second time is
// 272 ms after the first across the wrap, so it must become 0x100000010 ms. The third is 8 ms
// before the second and must not be taken for another wrap.
TEST_F(Win32PointerTest, TheMessageClockWrapsForwardAndNeverRunsBack)
{
    MakeShownBackend();
    const DWORD times[] = { 0xFFFFFF00u, 0x00000010u, 0x00000008u };
    for (DWORD time : times) {
        POINTER_PEN_INFO pen {};
        pen.pointerInfo.pointerId = 3;
        pen.pointerInfo.pointerFlags = POINTER_FLAG_UPDATE;
        pen.pointerInfo.ptPixelLocation = POINT { origin.x + 1, origin.y + 1 };
        pen.pointerInfo.dwTime = time;
        ASSERT_TRUE(Win32Compat::Testing::InjectPenFrame(pen));
        PumpUntilIdle();
    }
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0].timestamp, static_cast<std::int64_t>(0xFFFFFF00ull * 1000));
    EXPECT_EQ(points[1].timestamp, static_cast<std::int64_t>(0x100000010ull * 1000));
    EXPECT_EQ(points[2].timestamp, points[1].timestamp) << "an earlier time repeats the last timestamp";
}

} // namespace
} // namespace Tovalin::Testing

namespace Tovalin::Testing {
namespace {

// Stands in front of the backend's procedure and keeps the non-client press
// that starts the system loop, so no loop runs.
std::vector<WPARAM> resizeDragPresses;

// A window procedure is a plain function with no access to the fixture, hence the namespace-level
// list, which a test has to clear before use. Other messages go straight to the backend's
// procedure, so the window keeps working.
LRESULT ResizeDragRecordingProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCLBUTTONDOWN) {
        resizeDragPresses.push_back(wParam);
        return 0;
    }
    return Platform::Win32::Win32WindowBackend::StaticWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(Win32PointerTest, AResizeDragPressesTheFrameAtItsEdge)
{
    Backend& backend = MakeShownBackend();
    SetWindowLongPtrW(backend.GetHandle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ResizeDragRecordingProcedure));
    resizeDragPresses.clear();
    // Values 0 to 3 are the sides left, top, right and bottom, and 4 to 7 the corners. The last
    // two, 8 and -1, lie outside the range on either side and must press HTCLIENT, which resizes
    // nothing.
    const std::int32_t edges[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, -1 };
    for (std::int32_t edge : edges)
        backend.BeginResizeDrag(edge);
    const std::vector<WPARAM> expected { static_cast<WPARAM>(HTLEFT), static_cast<WPARAM>(HTTOP),
        static_cast<WPARAM>(HTRIGHT), static_cast<WPARAM>(HTBOTTOM), static_cast<WPARAM>(HTTOPLEFT),
        static_cast<WPARAM>(HTTOPRIGHT), static_cast<WPARAM>(HTBOTTOMLEFT), static_cast<WPARAM>(HTBOTTOMRIGHT),
        static_cast<WPARAM>(HTCLIENT), static_cast<WPARAM>(HTCLIENT) };
    // Compared without pumping, so the presses must be sent and not posted. It is a non-fatal
    // check, so the procedure is put back below even when it fails.
    EXPECT_EQ(resizeDragPresses, expected);
    SetWindowLongPtrW(backend.GetHandle(), GWLP_WNDPROC,
        reinterpret_cast<LONG_PTR>(&Platform::Win32::Win32WindowBackend::StaticWindowProc));
}

} // namespace
} // namespace Tovalin::Testing
