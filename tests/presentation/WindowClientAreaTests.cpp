#include "tovalin/presentation/Window.h"

#include "tests/support/FakeWindowBackend.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32WindowBackend.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/runtime/ApplicationBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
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

// A screen point maps through its own display's origin and scale, so a point
// on the other display still has a client point; a display that is not
// active has none.
TEST_F(WindowClientAreaTest, ScreenPointsOnEitherDisplayMapToTheClientArea)
{
    struct Case {
        const char* name;
        const char* windowDisplay;
        ScreenPoint point;
        std::optional<Point> expected;
    };
    // The window's client area starts at display point (100, 50): pixel (100, 50) on the 100 % display,
    // (2070, 75) on the 150 % one; client points are in the window's own scale.
    const Case cases[] = {
        { "same display", "\\\\.\\DISPLAY1", { "\\\\.\\DISPLAY1", 110, 70 }, Point { 10, 20 } },
        { "point on the 150 % display", "\\\\.\\DISPLAY1", { "\\\\.\\DISPLAY2", 30, 40 }, Point { 1865, 10 } },
        { "point on the 100 % display, window on the 150 % one", "\\\\.\\DISPLAY2", { "\\\\.\\DISPLAY1", 100, 75 },
            Point { -1970.0 / 1.5, 0 } },
        { "display not active", "\\\\.\\DISPLAY1", { "\\\\.\\DISPLAY7", 1, 1 }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = std::make_shared<Window>();
        windows.push_back(window);
        window->SetClientSize({ 200, 100 });
        window->SetPosition(ScreenPoint { c.windowDisplay, 100, 50 });
        window->SetDecorations(WindowDecorations::None);
        window->SetShowInTaskbar(false);
        window->Show(false);
        ASSERT_NE(HandleOf(*window), nullptr);

        const std::optional<Point> client = window->ScreenToClient(c.point);
        ASSERT_EQ(client.has_value(), c.expected.has_value());
        if (!c.expected)
            continue;
        EXPECT_NEAR(client->x, c.expected->x, 1e-9);
        EXPECT_NEAR(client->y, c.expected->y, 1e-9);
    }
}

// With every output off the desktop lists no monitor; a window asked for on a
// display still opens, on the screen's bounds at the system scale.
TEST_F(WindowClientAreaTest, WithNoMonitorAWindowOpensOnTheScreensBounds)
{
    Win32Compat::Testing::SetDisplays({});
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 0);
    const double scale = GetDpiForSystem() / 96.0;

    auto window = std::make_shared<Window>();
    windows.push_back(window);
    window->SetClientSize({ 300, 40 });
    window->SetPosition(ScreenPoint { "primary", 20, 10 });
    window->SetDecorations(WindowDecorations::None);
    window->SetShowInTaskbar(false);
    ASSERT_NO_THROW(window->Show(false));
    const HWND handle = HandleOf(*window);
    ASSERT_NE(handle, nullptr);
    POINT origin {};
    ASSERT_TRUE(ClientToScreen(handle, &origin));
    EXPECT_EQ(origin.x, static_cast<LONG>(std::lround(20 * scale)));
    EXPECT_EQ(origin.y, static_cast<LONG>(std::lround(10 * scale)));

    // Moving it later takes the same bounds.
    ASSERT_NO_THROW(window->SetPosition(ScreenPoint { "primary", 40, 30 }));
    origin = {};
    ASSERT_TRUE(ClientToScreen(handle, &origin));
    EXPECT_EQ(origin.x, static_cast<LONG>(std::lround(40 * scale)));
    EXPECT_EQ(origin.y, static_cast<LONG>(std::lround(30 * scale)));
}

} // namespace
} // namespace Tovalin
