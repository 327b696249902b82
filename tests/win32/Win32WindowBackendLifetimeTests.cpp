/*
 * Exercises the life of a backend's native window: how it is created from a WindowPlatformState,
 * how messages travel to the installed handlers and how the window goes away. Messages are sent
 * with SendMessageW, which runs the window procedure before it returns, so effects are checked on
 * the following lines without pumping a queue. Backends made by CreateBackend belong to the
 * fixture and live past the test body's locals. Displays and system metrics are simulated
 * process-wide settings, so a test sets them before the call that reads them.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/win32/FormatHexU64.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

// The buffer holds 255 code units and a terminator, so a longer title would be cut. GetWindowTextW
// returns 0 both for an empty title and on failure; both give an empty string here.
std::u16string WindowText(HWND window)
{
    char16_t buffer[256] = {};
    const int length = GetWindowTextW(window, buffer, 256);
    return std::u16string(buffer, static_cast<std::size_t>(length > 0 ? length : 0));
}

// Searches top-level windows by class alone, hidden ones included, so it finds the window of
// whichever backend is alive. A null result therefore means that no backend window exists.
HWND FindBackendWindow()
{
    return FindWindowW(u"Tovalin.Win32.Window", nullptr);
}

// Counts the observer's dispatch brackets and what a handler sees of them.
class CountingDispatchObserver final : public IWindowDispatchObserver {
public:
    // Returns a copy, so the use count of owner stays one higher for as long as the caller holds
    // the result.
    std::shared_ptr<void> GetOwner() override
    {
        ++ownerRequests;
        return owner;
    }
    void EnterDispatch() override { ++depth; }
    // Counts a leave as outermost only when depth is back at 0: enter, enter, leave, leave adds
    // one, not two.
    void LeaveDispatch() noexcept override
    {
        --depth;
        if (depth == 0)
            ++outermostLeaves;
    }

    // Only the use count of this pointer is read; the integer it holds plays no part.
    std::shared_ptr<void> owner = std::make_shared<int>(7);
    int depth = 0;
    int ownerRequests = 0;
    int outermostLeaves = 0;
};

using WindowBackendLifetimeTest = WindowBackendTest;

TEST_F(WindowBackendLifetimeTest, CreatesAHiddenWindowOfItsClassNamedByItsTitle)
{
    struct Case {
        std::string title;
        std::u16string expected;
    };
    const Case cases[] = {
        { "", u"Tovalin" },
        { "Notes", u"Notes" },
        { "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe" },
        // Ill-formed UTF-8 in a title is shown, not dropped.
        { "a\xFF" "b", u"a\uFFFDb" },
    };
    for (const Case& c : cases) {
        WindowPlatformState state;
        state.title = c.title;
        Backend& backend = CreateBackend(state);
        const HWND window = backend.GetHandle();
        ASSERT_NE(window, nullptr) << c.title;
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(IsWindowVisible(window)) << "shown only by Show";
        EXPECT_EQ(WindowText(window), c.expected) << c.title;
        char16_t className[64] = {};
        GetClassNameW(window, className, 64);
        EXPECT_EQ(std::u16string(className), u"Tovalin.Win32.Window");
        // The window's user data is the backend's own address, so a backend must stay at one
        // address while its window exists.
        EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&backend));
    }
}

TEST_F(WindowBackendLifetimeTest, ReportsItsHandleAndMetricsUntilTheNativeWindowGoes)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    int lost = 0;
    backend.SetNativeWindowDestroyedHandler([&] {
        ++lost;
        // Already windowless when the framework hears it.
        EXPECT_EQ(backend.GetHandle(), nullptr);
    });

    const WindowMetrics before = backend.GetWindowMetrics();
    EXPECT_EQ(before.platform, 1);
    // The generation rises from 1 to 2 when the window is lost, so metrics taken earlier can be
    // told from current ones even without comparing handles.
    EXPECT_EQ(before.generation, 1u);
    ASSERT_EQ(before.handleCount, 1);
    EXPECT_EQ(before.handles[0].kind, 1);
    EXPECT_EQ(before.handles[0].value, reinterpret_cast<std::uintptr_t>(window));
    EXPECT_EQ(backend.GetNativeHandleString(),
        Platform::Win32::FormatHexU64(reinterpret_cast<std::uintptr_t>(window)));

    EXPECT_GT(backend.GetClientPixelSize().width, 0);

    // Someone else destroys the native window; the object stays usable.
    ASSERT_TRUE(DestroyWindow(window));
    // DestroyWindow delivers its messages before it returns, so the handler has already run here.
    EXPECT_EQ(lost, 1);
    EXPECT_EQ(backend.GetHandle(), nullptr);
    EXPECT_EQ(backend.GetNativeHandleString(), "");
    const WindowMetrics after = backend.GetWindowMetrics();
    EXPECT_EQ(after.platform, 1);
    EXPECT_EQ(after.generation, 2u);
    EXPECT_EQ(after.handleCount, 0);
    EXPECT_EQ(after.handles[0].value, 0u);
    EXPECT_EQ(backend.GetClientPixelSize(), (WindowClientPixelSize { 0, 0 })) << "no size is kept for a gone window";

    // Operations without a window do nothing, and destruction touches no stale handle.
    backend.SetTitle(WindowPlatformState{});
    backend.SetEnabled(false);
    // Destroys the backend while lost and the handler's other captures are still in scope. The
    // count staying at 1 shows that the destructor does not report the same loss again.
    backends.clear();
    EXPECT_EQ(lost, 1);
}

TEST_F(WindowBackendLifetimeTest, DestructionDestroysTheWindowWithoutRaisingHandlers)
{
    // Built directly instead of through the fixture, so that the test decides when the destructor
    // runs.
    auto backend = std::make_unique<Backend>(WindowPlatformState{}, WindowDecorationRequest{}, nullptr,
        nullptr, nullptr);
    const HWND window = backend->GetHandle();
    // Both handlers share this counter, so a single call to either of them fails the test.
    int calls = 0;
    backend->SetNativeWindowDestroyedHandler([&] { ++calls; });
    backend->SetCloseRequestedHandler([&] { ++calls; });
    backend.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(calls, 0) << "handlers are cleared before the window goes";
}

TEST_F(WindowBackendLifetimeTest, TwoBackendsShareTheClassRegisteredOnce)
{
    Backend& first = CreateBackend();
    Backend& second = CreateBackend();
    EXPECT_NE(first.GetHandle(), second.GetHandle());
    // Registering the name again is refused: the class exists once, process-wide.
    WNDCLASSEXW again{};
    again.cbSize = sizeof(again);
    // The other fields are filled in properly so that the name is the only reason for refusal. The
    // module must match too, because classes of different modules may share a name.
    again.lpfnWndProc = &DefWindowProcW;
    again.hInstance = GetModuleHandleW(nullptr);
    again.lpszClassName = u"Tovalin.Win32.Window";
    EXPECT_EQ(RegisterClassExW(&again), 0);
    // Read straight after the refused call, before another API call can overwrite the thread's
    // last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(WindowBackendLifetimeTest, ClientSizeRoundsToWholePixelsAndNeverBelowOne)
{
    struct Case {
        double width;
        double height;
        int expectedWidth;
        int expectedHeight;
    };
    // Halves round away from zero: 200.5 gives 201, where rounding to even would give 200. Zero
    // and negative sizes are raised to 1, so -3.0 becomes 1 and the window never gets an empty
    // client area.
    const Case cases[] = {
        { 0.5, 0.5, 1, 1 },
        { 1.5, 1.5, 2, 2 },
        { 0.0, -3.0, 1, 1 },
        { 300.4, 200.5, 300, 201 },
    };
    for (const Case& c : cases) {
        WindowPlatformState state;
        state.clientSize = Size{ c.width, c.height };
        Backend& backend = CreateBackend(state);
        const HWND window = backend.GetHandle();
        RECT outer{};
        ASSERT_TRUE(GetWindowRect(window, &outer));
        // The frame the window's style adds around the client area at 96 DPI.
        RECT frame{ 0, 0, 0, 0 };
        AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
            static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)), 96);
        // Adjusting an empty rectangle leaves negative left and top and positive right and bottom,
        // so right minus left is the full frame width. Taking it from the outer width leaves the
        // client width.
        EXPECT_EQ((outer.right - outer.left) - (frame.right - frame.left), c.expectedWidth) << c.width;
        EXPECT_EQ((outer.bottom - outer.top) - (frame.bottom - frame.top), c.expectedHeight) << c.height;
    }
}

TEST_F(WindowBackendLifetimeTest, InitialPositionComesFromAnActiveDisplay)
{
    // SetDisplays is given the whole list, so the default display is kept as its first entry and
    // the second is placed to its right.
    Win32Compat::Testing::SimulatedDisplay primary = Win32Compat::Testing::DefaultDisplays().front();
    Win32Compat::Testing::SimulatedDisplay second;
    second.deviceName = u"\\\\.\\DISPLAY2";
    second.monitorRect = { 1920, 0, 1920 + 2560, 1440 };
    second.workRect = second.monitorRect;
    // 144 / 96 = 1.5, the factor that the expected position below is built on.
    second.dpiX = 144;
    second.dpiY = 144;
    Win32Compat::Testing::SetDisplays({ primary, second });

    WindowPlatformState state;
    state.position = ScreenPoint{ "\\\\.\\DISPLAY2", 100.0, 50.5 };
    Backend& backend = CreateBackend(state);
    RECT outer{};
    ASSERT_TRUE(GetWindowRect(backend.GetHandle(), &outer));
    // A position counts from its display's corner in scaled units: 100 x 1.5 = 150 pixels, added
    // to the display's left edge at 1920.
    EXPECT_EQ(outer.left, 1920 + 150);
    EXPECT_EQ(outer.top, 76) << "50.5 x 1.5 = 75.75 rounds to 76";
}

TEST_F(WindowBackendLifetimeTest, AnInactiveRequestedDisplayThrowsBeforeAnyWindowExists)
{
    WindowPlatformState state;
    state.position = ScreenPoint{ "\\\\.\\DISPLAY9", 10.0, 10.0 };
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { CreateBackend(state); }),
        "The Win32 display id used for initial window positioning is not active.");
    // The exception alone would not show that no window was left behind. This check relies on no
    // other backend being alive at this point.
    EXPECT_EQ(FindBackendWindow(), nullptr);

    // The same display as a fallback is passed over.
    WindowPlatformState fallback;
    // position is a demand and throws when its display is inactive; startupPosition is only a
    // preference, so creation goes on without it.
    fallback.startupPosition = ScreenPoint{ "\\\\.\\DISPLAY9", 10.0, 10.0 };
    Backend& backend = CreateBackend(fallback);
    EXPECT_NE(backend.GetHandle(), nullptr);
}

TEST_F(WindowBackendLifetimeTest, CloseRequestsReachTheHandlerAndNeverDestroyTheWindow)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();

    // The default window procedure answers WM_CLOSE by destroying the window, so the backend has
    // to consume the message even when no handler is set.
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window)) << "no handler: the window stays";

    int closes = 0;
    backend.SetCloseRequestedHandler([&] { ++closes; });
    EXPECT_EQ(SendMessageW(window, WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(IsWindow(window));

    // An empty function removes the handler. The next close request is still consumed, and the
    // count stays at 1.
    backend.SetCloseRequestedHandler({});
    SendMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(closes, 1);
}

TEST_F(WindowBackendLifetimeTest, AHandlerMayReplaceItselfWhileItRuns)
{
    Backend& backend = CreateBackend();
    std::vector<std::string> log;
    // text lives inside the closure that is running. If the replacement destroyed that closure at
    // once, the later read of text would touch freed memory, so the backend must keep the running
    // handler alive until it returns.
    backend.SetCloseRequestedHandler([&, text = std::string("first")] {
        backend.SetCloseRequestedHandler([&] { log.push_back("second"); });
        // The running handler's captures are still there.
        log.push_back(text);
    });
    SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0);
    SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(log, (std::vector<std::string>{ "first", "second" }));
}

TEST_F(WindowBackendLifetimeTest, AnExceptionFromAHandlerWaitsForTheEventLoop)
{
    Backend& backend = CreateBackend();
    backend.SetCloseRequestedHandler([] { throw std::runtime_error("close failed"); });
    // The exception must not unwind through the system's message dispatch. The message is answered
    // with 0 as usual, and the exception is kept until RethrowPendingException raises it.
    EXPECT_EQ(SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0), 0);
    EXPECT_EQ(ExceptionMessageOf<std::runtime_error>([] { Platform::Win32::RethrowPendingException(); }),
        "close failed");
    EXPECT_TRUE(IsWindow(backend.GetHandle()));
}

TEST_F(WindowBackendLifetimeTest, EveryMessageRunsInsideADispatchScopeOfTheObserver)
{
    Backend& backend = CreateBackend();
    CountingDispatchObserver observer;
    backend.SetDispatchObserver(&observer);
    // Starts at a depth that cannot occur, so a handler that never ran is not mistaken for one
    // that ran outside a scope.
    int depthInHandler = -1;
    long ownerUsesInHandler = 0;
    backend.SetCloseRequestedHandler([&] {
        depthInHandler = observer.depth;
        ownerUsesInHandler = observer.owner.use_count();
    });
    SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(depthInHandler, 1);
    // Two uses: the observer's own member and the copy held by the open dispatch scope. Once the
    // message is done the count is back to 1.
    EXPECT_EQ(ownerUsesInHandler, 2) << "the scope keeps the owner alive";
    EXPECT_EQ(observer.depth, 0);
    EXPECT_EQ(observer.outermostLeaves, observer.ownerRequests);
    EXPECT_EQ(observer.owner.use_count(), 1);

    // A nested message opens a nested scope; only the outer one ends dispatch.
    backend.SetCloseRequestedHandler([&] {
        // The handler replaces itself before it sends the nested message; otherwise the nested
        // WM_CLOSE would run it again without end.
        backend.SetCloseRequestedHandler([&] { depthInHandler = observer.depth; });
        SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0);
    });
    const int leavesBefore = observer.outermostLeaves;
    SendMessageW(backend.GetHandle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(depthInHandler, 2);
    // Two scopes were opened and closed, but only one leave brought the depth to 0.
    EXPECT_EQ(observer.outermostLeaves, leavesBefore + 1);
    // The observer is a local while the fixture still owns the backend, so it is detached before
    // the messages of the window's destruction could reach it.
    backend.SetDispatchObserver(nullptr);
}

TEST_F(WindowBackendLifetimeTest, DeviceChangesAndUserSizingReachTheirHandlers)
{
    Backend& backend = CreateBackend();
    int devices = 0;
    int sizing = 0;
    backend.SetInputDevicesChangedHandler([&] { ++devices; });
    backend.SetUserResizingHandler([&] { ++sizing; });
    SendMessageW(backend.GetHandle(), WM_DEVICECHANGE, 0x0007, 0);
    // WM_SIZING carries a pointer to the proposed rectangle, so the message needs a real RECT that
    // lives through the call.
    RECT proposed{ 0, 0, 400, 300 };
    SendMessageW(backend.GetHandle(), 0x0214 /* WM_SIZING */, 8, reinterpret_cast<LPARAM>(&proposed));
    EXPECT_EQ(devices, 1);
    EXPECT_EQ(sizing, 1);
}

TEST_F(WindowBackendLifetimeTest, InputCapabilitiesFollowTheDigitizer)
{
    struct Case {
        int digitizer;
        std::uint8_t pointerKinds;
    };
    // pointerKinds is a set of bits: 1 is there in each case, touch adds 2 and a pen adds 4, so a
    // ready pen with touch gives 1 + 2 + 4 = 7. Without NID_READY the touch flag counts for
    // nothing, and NID_MULTI_INPUT adds no bit.
    const Case cases[] = {
        { 0, 1 },
        { NID_INTEGRATED_TOUCH, 1 }, // not ready
        { NID_READY | NID_INTEGRATED_TOUCH, 3 },
        { NID_READY | NID_EXTERNAL_TOUCH, 3 },
        { NID_READY | NID_INTEGRATED_PEN, 5 },
        { NID_READY | NID_EXTERNAL_PEN | NID_INTEGRATED_TOUCH | NID_MULTI_INPUT, 7 },
    };
    Backend& backend = CreateBackend();
    for (const Case& c : cases) {
        // The metric changes after the backend was created, so the answer must come from the
        // current value and not from one stored at creation.
        Win32Compat::Testing::SetSystemMetric(SM_DIGITIZER, c.digitizer);
        const InputCapabilities capabilities = backend.GetInputCapabilities();
        EXPECT_EQ(capabilities.version, 7);
        EXPECT_EQ(capabilities.pointerKinds, c.pointerKinds) << c.digitizer;
        EXPECT_EQ(capabilities.reserved, 0u);
        EXPECT_EQ(capabilities.keyboardKind, 2);
        EXPECT_EQ(capabilities.textInput, 0);
    }
}

TEST_F(WindowBackendLifetimeTest, SetEnabledAndSetTitleReachTheNativeWindow)
{
    Backend& backend = CreateBackend();
    backend.SetEnabled(false);
    EXPECT_FALSE(IsWindowEnabled(backend.GetHandle()));
    backend.SetEnabled(true);
    EXPECT_TRUE(IsWindowEnabled(backend.GetHandle()));

    WindowPlatformState state;
    state.title = "Renamed";
    backend.SetTitle(state);
    EXPECT_EQ(WindowText(backend.GetHandle()), u"Renamed");
}

} // namespace
} // namespace Tovalin::Testing
