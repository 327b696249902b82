#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/win32/Win32PlatformBackend.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace Tovalin::Testing {
namespace {

using WindowProcedureTest = WindowBackendTest;

// The answers the procedure gives Windows itself, whatever the other areas do.
TEST_F(WindowProcedureTest, AnswersWindowsWithTheFixedResults)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expected;
    };
    const Case cases[] = {
        { "WM_ERASEBKGND", 0x0014, 0, 0, 1 },
        { "WM_CLOSE", WM_CLOSE, 0, 0, 0 },
        { "WM_COMPACTING", 0x0041, 0, 0, 0 },
        { "suspend", WM_POWERBROADCAST, 0x4, 0, TRUE },
        { "standby", WM_POWERBROADCAST, 0x5, 0, TRUE },
        { "resume from suspend", WM_POWERBROADCAST, 0x7, 0, TRUE },
        { "automatic resume", WM_POWERBROADCAST, 0x12, 0, TRUE },
        { "session lock", WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1, 0 },
        { "session unlock", WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1, 0 },
        { "WM_ENTERSIZEMOVE", 0x0231, 0, 0, 0 },
        { "WM_EXITSIZEMOVE", 0x0232, 0, 0, 0 },
        { "WM_CAPTURECHANGED", 0x0215, 0, 0, 0 },
        { "WM_MOUSELEAVE", 0x02A3, 0, 0, 0 },
        { "WM_IME_SETCONTEXT", 0x0281, TRUE, static_cast<LPARAM>(0xC000000Fu), 0 },
        { "automation call without a bridge", 0x812E, 0, 12345, 0 },
        { "frame tick", 0x81C5, 0, 0, 0 },
        { "outside press", 0x81C6, 0, 0, 0 },
        { "WM_DPICHANGED without a rectangle", WM_DPICHANGED, 0x00600060, 0, 0 },
    };
    Backend& backend = CreateBackend();
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(backend.GetHandle(), c.message, c.wParam, c.lParam), c.expected) << c.name;
    EXPECT_TRUE(IsWindow(backend.GetHandle()));
}

// What the procedure leaves to DefWindowProcW comes back unchanged.
TEST_F(WindowProcedureTest, PassesOtherMessagesAndValuesToDefWindowProc)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Case cases[] = {
        { "other power event", WM_POWERBROADCAST, 0xA, 0 },
        { "other session event", WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, 1 },
        { "foreign timer", WM_TIMER, 0x1234, 0 },
        { "control notification", WM_COMMAND, 0x00010005, 0x100 },
        { "unknown message", WM_USER + 77, 1, 2 },
        { "WM_GETTEXTLENGTH", WM_GETTEXTLENGTH, 0, 0 },
    };
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    for (const Case& c : cases)
        EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam),
            DefWindowProcW(window, c.message, c.wParam, c.lParam))
            << c.name;
}

TEST_F(WindowProcedureTest, MessagesBeforeAndAfterTheBackendGoToDefWindowProc)
{
    Backend& backend = CreateBackend();
    const HWND window = backend.GetHandle();
    int lost = 0;
    backend.SetNativeWindowDestroyedHandler([&] { ++lost; });
    DestroyWindow(window);
    EXPECT_EQ(lost, 1);
    // The static procedure of a handle that has no backend answers as DefWindowProcW does.
    EXPECT_EQ(Backend::StaticWindowProc(window, WM_CLOSE, 0, 0), DefWindowProcW(window, WM_CLOSE, 0, 0));
    EXPECT_EQ(lost, 1);
}

// A window in input passthrough is transparent to the hit test everywhere, its
// resize borders and the framework's own caption included, and answers as
// before once passthrough ends.
TEST_F(WindowProcedureTest, InputPassthroughAnswersHitTestsWithTransparent)
{
    WindowPlatformState state;
    state.inputPassthrough = true;
    const WindowDecorationRequest decoration { WindowDecorations::Full, 1, -1.0 };
    Backend& backend = CreateBackend(state, decoration);
    const HWND window = backend.GetHandle();
    int asked = 0;
    backend.SetNonClientHitTestHandler([&](Point) {
        ++asked;
        return WindowChromeHitTest::Caption;
    });
    RECT outer {};
    ASSERT_TRUE(GetWindowRect(window, &outer));
    const auto hit = [&](LONG x, LONG y) {
        return SendMessageW(window, WM_NCHITTEST, 0,
            static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x)));
    };
    const LONG middleX = (outer.left + outer.right) / 2;
    const LONG middleY = (outer.top + outer.bottom) / 2;

    struct Case {
        const char* name;
        LONG x;
        LONG y;
        LRESULT passing;
        LRESULT taking;
    };
    const Case cases[] = {
        { "resize corner", outer.left, outer.top, HTTRANSPARENT, HTTOPLEFT },
        { "the framework's caption", middleX, middleY, HTTRANSPARENT, HTCAPTION },
    };
    for (const Case& c : cases)
        EXPECT_EQ(hit(c.x, c.y), c.passing) << c.name;
    EXPECT_EQ(asked, 0) << "nothing of the frame is asked while input passes through";

    backend.SetInputPassthrough(false);
    for (const Case& c : cases)
        EXPECT_EQ(hit(c.x, c.y), c.taking) << c.name;
    backend.SetInputPassthrough(true);
    EXPECT_EQ(hit(middleX, middleY), HTTRANSPARENT);
}

TEST(Win32PlatformBackendWindowTest, MakesCpuWindowsOwnedByTheOwnerBackendAndNoGpuWindows)
{
    Win32Compat::Testing::ResetState();
    {
        Platform::Win32::Win32PlatformBackend platform;
        const WindowPlatformState state;
        const WindowDecorationRequest decoration;
        EXPECT_EQ(platform.CreateWindowBackend(state, decoration, 1, nullptr), nullptr)
            << "GPU presentation has no composition context here";

        std::unique_ptr<IWindowBackend> owner = platform.CreateWindowBackend(state, decoration, 0, nullptr);
        auto* ownerWindow = dynamic_cast<Platform::Win32::Win32WindowBackend*>(owner.get());
        ASSERT_NE(ownerWindow, nullptr);
        std::unique_ptr<IWindowBackend> owned = platform.CreateWindowBackend(state, decoration, 0, owner.get());
        auto* ownedWindow = dynamic_cast<Platform::Win32::Win32WindowBackend*>(owned.get());
        ASSERT_NE(ownedWindow, nullptr);
        EXPECT_EQ(GetAncestor(ownedWindow->GetHandle(), GA_ROOTOWNER), ownerWindow->GetHandle());
        EXPECT_EQ(GetAncestor(ownerWindow->GetHandle(), GA_ROOTOWNER), ownerWindow->GetHandle());
    }
    Win32Compat::Testing::ResetState();
}

} // namespace
} // namespace Tovalin::Testing
