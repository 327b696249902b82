#include "tests/platform/win32/compat/x11/X11BridgeTest.h"
#include "tests/platform/win32/compat/x11/X11TestClient.h"
#include "tests/support/ChildTestProcess.h"

#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

namespace Tovalin::Testing {
namespace {

using X11DesktopTest = X11BridgeTest;

TEST_F(X11DesktopTest, ConnectsToTheServerDisplayNames)
{
    Win32Compat::Internal::X11Desktop* desktop = Win32Compat::Internal::X11Desktop::Instance();
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(desktop->Screen().width_in_pixels, 1920);
    EXPECT_EQ(desktop->Screen().height_in_pixels, 1080);
    EXPECT_NE(desktop->Atom("WM_PROTOCOLS"), static_cast<xcb_atom_t>(XCB_ATOM_NONE));
    EXPECT_EQ(desktop->Atom("WM_PROTOCOLS"), desktop->Atom("WM_PROTOCOLS"));
}

// Registered before the layer's first use, so it runs once the layer's
// static objects are gone: the process lingers there, as a slow end would,
// while the bridge's threads go on.
void X11DesktopLingerAtExit()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The child: a program on the parent's server that ends while the server
// keeps the bridge's threads busy (desktop changes to announce, pointer
// motion over its window), as a program may be ended at any moment.
TEST(X11DesktopExitChild, EndsWhileTheBridgeIsBusy)
{
    if (ChildTestRole() != "x11-exit")
        GTEST_SKIP() << "Runs only as the child of the exit test.";
    std::atexit(&X11DesktopLingerAtExit);
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &DefWindowProcW;
    windowClass.lpszClassName = u"X11DesktopExitChild";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, u"X11DesktopExitChild", u"", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600,
        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(X11TestClient::XWindowOf(window), static_cast<xcb_window_t>(XCB_NONE));
    // Outlives the test's frame: the thread runs on through the end. Its
    // last changes reach the server before the program ends: the server may
    // carry out a departed client's requests after the parent's, which would
    // leave the next test a desktop at 144 DPI.
    static std::atomic<int> changes { 0 };
    static std::atomic<bool> stopping { false };
    static std::atomic<bool> synced { false };
    std::thread([] {
        X11TestClient client;
        const xcb_atom_t resources = client.Atom("RESOURCE_MANAGER");
        for (int step = 0; !stopping; ++step) {
            const std::string text = "Xft.dpi: " + std::to_string(step % 2 == 0 ? 96 : 144) + "\n";
            xcb_change_property(client.Connection(), XCB_PROP_MODE_REPLACE, client.Root(), resources, XCB_ATOM_STRING,
                8, static_cast<std::uint32_t>(text.size()), text.data());
            client.FakeMotion(100 + step % 500, 100 + step % 400);
            ++changes;
        }
        client.Sync();
        synced = true;
        for (;;)
            std::this_thread::sleep_for(std::chrono::seconds(1));
    }).detach();
    while (changes < 10) {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopping = true;
    while (!synced)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::exit(0);
}

TEST_F(X11DesktopTest, AProgramEndingWhileTheBridgeWorksEndsCleanly)
{
    if (ChildTestRole())
        GTEST_SKIP();
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        // Freed memory is overwritten, so that state used after its
        // destruction shows at once.
        ChildTestProcess child(
            "X11DesktopExitChild.EndsWhileTheBridgeIsBusy", "x11-exit", { { "MALLOC_PERTURB_", "165" } });
        EXPECT_EQ(child.Wait(X11TestPatience), 0);
    }
    // The desktop the children changed is the other tests' again.
    X11TestClient client;
    xcb_delete_property(client.Connection(), client.Root(), client.Atom("RESOURCE_MANAGER"));
    client.Sync();
    // The layer's monitors follow the bridge's displays a frame later: the
    // next test reads the layer's.
    EXPECT_TRUE(PumpUntil([] {
        const auto displays = Win32Compat::Internal::DesktopBridge::Displays();
        UINT dpiX = 0;
        UINT dpiY = 0;
        const HMONITOR primary = MonitorFromPoint(POINT { 0, 0 }, MONITOR_DEFAULTTOPRIMARY);
        return displays && !displays->empty() && displays->front().dpiX == 96
            && SUCCEEDED(GetDpiForMonitor(primary, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX == 96;
    }));
}

} // namespace
} // namespace Tovalin::Testing
