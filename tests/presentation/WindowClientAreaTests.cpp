#include "tovalin/presentation/Window.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/platform/win32/Win32PlatformBackend.h"
#include "tovalin/platform/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/ApplicationBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

// Windows realised by an application on the layer's virtual desktop: a 1920 x 1080 monitor at 100 % and a
// 150 % one to its right.
class WindowClientAreaTest : public ::testing::Test {
protected:
    WindowClientAreaTest()
    {
        Win32Compat::Testing::ResetState();
        Win32Compat::Testing::SimulatedDisplay left;
        left.deviceName = u"\\\\.\\DISPLAY1";
        left.monitorRect = left.workRect = RECT { 0, 0, 1920, 1080 };
        left.primary = true;
        Win32Compat::Testing::SimulatedDisplay right;
        right.deviceName = u"\\\\.\\DISPLAY2";
        right.monitorRect = right.workRect = RECT { 1920, 0, 3840, 1080 };
        right.dpiX = right.dpiY = 144;
        Win32Compat::Testing::SetDisplays({ left, right });

        ApplicationOptions options;
        options.identity = { "com.example.client-area", "", "", "" };
        options.platformBackend = std::make_unique<Platform::Win32::Win32PlatformBackend>();
        options.renderDevice = std::make_unique<Testing::FakeWindowRenderDevice>();
        options.platformColorsWaitMs = 0;
        application = std::make_unique<ApplicationBase>(std::move(options));
    }

    ~WindowClientAreaTest() override
    {
        for (const std::shared_ptr<Window>& window : windows)
            window->CloseNow(WindowCloseReason::Programmatic);
        application->Dispatcher().ProcessQueue();
        windows.clear();
        application.reset();
        Win32Compat::Testing::ResetState();
    }

    static HWND HandleOf(const Window& window)
    {
        auto* backend = dynamic_cast<Platform::Win32::Win32WindowBackend*>(window.GetBackend());
        return backend != nullptr ? backend->GetHandle() : nullptr;
    }

    std::unique_ptr<ApplicationBase> application;
    std::vector<std::shared_ptr<Window>> windows;
};

// The frame a window asks for is the frame its native window is made with, so the client size and position
// it asked for hold once it is shown: a frameless window's client area starts at its position, a framed
// one's window does.
TEST_F(WindowClientAreaTest, AShownWindowHasExactlyTheClientAreaItAskedFor)
{
    struct Case {
        const char* name;
        WindowKind kind;
        WindowDecorations decorations;
        const char* display;
        Point position;
        Size size;
        // Screen pixels: the client area, or for a framed window its window's corner and client size.
        RECT expected;
    };
    const Case cases[] = {
        { "transparent tool surface covering its display", WindowKind::Tool, WindowDecorations::None,
            "\\\\.\\DISPLAY1", { 0, 0 }, { 1920, 1080 }, { 0, 0, 1920, 1080 } },
        { "transparent tool surface covering a 150 % display", WindowKind::Tool, WindowDecorations::None,
            "\\\\.\\DISPLAY2", { 0, 0 }, { 1280, 720 }, { 1920, 0, 3840, 1080 } },
        { "frameless ordinary window", WindowKind::Normal, WindowDecorations::None, "\\\\.\\DISPLAY1",
            { 100, 50 }, { 360, 48 }, { 100, 50, 460, 98 } },
        { "thin-bordered tool window", WindowKind::Tool, WindowDecorations::BorderOnly, "\\\\.\\DISPLAY1",
            { 100, 50 }, { 360, 48 }, { 100, 50, 460, 98 } },
        { "tool window with the system frame", WindowKind::Tool, WindowDecorations::Full, "\\\\.\\DISPLAY1",
            { 100, 50 }, { 360, 48 }, { 100, 50, 460, 98 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>();
        windows.push_back(window);
        window->SetKind(c.kind);
        window->SetClientSize(c.size);
        window->SetPosition(ScreenPoint { c.display, c.position.x, c.position.y });
        window->SetCanResize(false);
        window->SetShowInTaskbar(false);
        window->SetDecorations(c.decorations);
        if (c.decorations == WindowDecorations::None) {
            window->SetDesktopOverlay(true);
            window->SetActivatable(false);
            window->SetTransparencyLevels({ static_cast<WindowTransparencyLevel>(1) });
        }
        window->Show(false);

        const HWND handle = HandleOf(*window);
        ASSERT_NE(handle, nullptr);
        RECT client {};
        ASSERT_TRUE(GetClientRect(handle, &client));
        EXPECT_EQ(client.right, c.expected.right - c.expected.left);
        EXPECT_EQ(client.bottom, c.expected.bottom - c.expected.top);
        POINT origin {};
        if (c.decorations == WindowDecorations::None) {
            ASSERT_TRUE(ClientToScreen(handle, &origin));
        } else {
            RECT outer {};
            ASSERT_TRUE(GetWindowRect(handle, &outer));
            origin = { outer.left, outer.top };
        }
        EXPECT_EQ(origin.x, c.expected.left);
        EXPECT_EQ(origin.y, c.expected.top);
        // What the framework lays the window out at.
        EXPECT_EQ(window->GetClientSize(), c.size);
    }
}

} // namespace
} // namespace Tovalin
