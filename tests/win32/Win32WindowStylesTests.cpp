#include "tovalin/win32/Win32WindowStyles.h"

#include <gtest/gtest.h>

namespace {

using Tovalin::WindowChromeHitTest;
using namespace Tovalin::Platform::Win32;

Win32WindowStyleFlags Frame(std::int32_t mode, bool clientDrawn = false)
{
    Win32WindowStyleFlags flags;
    flags.decorationMode = mode;
    flags.clientDrawn = clientDrawn;
    return flags;
}

TEST(Win32WindowStylesTest, WindowStyleFollowsDecorationAndFlags)
{
    struct Case {
        const char* name;
        Win32WindowStyleFlags flags;
        DWORD expected;
    };
    auto noResize = Frame(2);
    noResize.canResize = false;
    auto popupMinimizeOnly = Frame(0);
    popupMinimizeOnly.canMaximize = false;
    auto maximizeWithoutResize = Frame(1);
    maximizeWithoutResize.canResize = false;
    maximizeWithoutResize.canMinimize = false;
    auto unknownMode = Frame(7);
    unknownMode.canResize = false;
    unknownMode.canMinimize = false;
    const Case cases[] = {
        { "system frame", Frame(2), 0x00CF0000 },
        { "client-drawn full frame", Frame(2, true), 0x008F0000 },
        { "thin border", Frame(1), 0x00870000 },
        { "thin border, client-drawn", Frame(1, true), 0x00870000 },
        { "no frame: no sizing frame, maximize box still", Frame(0), 0x80030000 },
        { "no frame, minimize only", popupMinimizeOnly, 0x80020000 },
        { "system frame that cannot resize", noResize, 0x00CA0000 },
        { "maximize needs resize", maximizeWithoutResize, 0x00800000 },
        { "unknown mode", unknownMode, 0 },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(ComputeWindowStyle(item.flags), item.expected);
    }
}

TEST(Win32WindowStylesTest, ExtendedStyleFollowsKindTaskbarActivationAndLayering)
{
    struct Case {
        const char* name;
        std::uint8_t kind;
        bool showInTaskbar;
        bool activatable;
        bool passthrough;
        bool gpu;
        std::int32_t level;
        bool clientDrawn;
        DWORD expected;
    };
    const Case cases[] = {
        { "ordinary in taskbar", 0, true, true, false, false, 0, false, WS_EX_APPWINDOW },
        { "ordinary out of taskbar", 0, false, true, false, false, 0, false, 0 },
        { "dialog, system frame", 1, true, true, false, false, 0, false, WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME },
        { "dialog, client-drawn", 1, false, true, false, false, 0, true, 0 },
        { "tool window", 2, false, true, false, false, 0, false, WS_EX_TOOLWINDOW },
        { "popup in taskbar", 3, true, true, false, false, 0, false, WS_EX_TOOLWINDOW | WS_EX_APPWINDOW },
        { "not activatable", 0, false, false, false, false, 0, false, WS_EX_NOACTIVATE },
        { "transparent CPU window", 0, false, true, false, false, 1, false, WS_EX_LAYERED },
        { "transparent CPU window, not activatable", 0, false, false, false, false, 4, false,
            WS_EX_LAYERED | WS_EX_NOACTIVATE },
        { "CPU passthrough", 0, false, true, true, false, 0, false, 0x8080020 },
        { "GPU window", 0, false, true, false, true, 0, false, WS_EX_NOREDIRECTIONBITMAP },
        { "GPU window, not activatable", 0, false, false, false, true, 3, false,
            WS_EX_NOREDIRECTIONBITMAP | WS_EX_NOACTIVATE },
        { "GPU passthrough", 2, false, true, true, true, 0, false, 0x8280020 | WS_EX_TOOLWINDOW },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        Win32WindowStyleFlags flags = Frame(2, item.clientDrawn);
        flags.kind = item.kind;
        flags.showInTaskbar = item.showInTaskbar;
        flags.activatable = item.activatable;
        flags.inputPassthrough = item.passthrough;
        flags.gpu = item.gpu;
        flags.transparencyLevel = item.level;
        EXPECT_EQ(ComputeExtendedStyle(flags), item.expected);
    }
}

TEST(Win32WindowStylesTest, RestylesKeepBitsTheyDoNotDecide)
{
    const DWORD current = WS_VISIBLE | WS_CLIPCHILDREN | WS_MAXIMIZE | WS_CAPTION | WS_THICKFRAME;
    EXPECT_EQ(CombineWindowStyle(current, WS_POPUP), WS_VISIBLE | WS_CLIPCHILDREN | WS_MAXIMIZE | WS_POPUP);
    const DWORD currentEx = WS_EX_TOPMOST | WS_EX_LAYERED | WS_EX_APPWINDOW;
    EXPECT_EQ(CombineExtendedStyle(currentEx, WS_EX_TOOLWINDOW), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);
}

TEST(Win32WindowStylesTest, ClientFrameInsetsKeepOnlyAThinBorderAtTheTop)
{
    const UINT dpi = 96;
    const DWORD clientDrawn = WS_BORDER | WS_SYSMENU | WS_THICKFRAME;
    const auto normal = ComputeClientFrameInsets(clientDrawn, 0, dpi, false);
    ASSERT_TRUE(normal);
    const int frame = GetSystemMetricsForDpi(SM_CXSIZEFRAME, dpi) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, dpi);
    EXPECT_EQ(normal->left, frame);
    EXPECT_EQ(normal->right, frame);
    EXPECT_EQ(normal->bottom, frame);
    EXPECT_EQ(normal->top, GetSystemMetricsForDpi(SM_CYBORDER, dpi));

    // Maximized with a caption: the sizing frame's insets all round, the
    // caption itself stays client area.
    const auto maximized = ComputeClientFrameInsets(WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, dpi, true);
    ASSERT_TRUE(maximized);
    EXPECT_EQ(maximized->top, frame);
    EXPECT_EQ(maximized->left, frame);
}

TEST(Win32WindowStylesTest, ResizeBorderHitTestPrefersCornersThenSides)
{
    const RECT window { 100, 200, 500, 600 };
    const int border = 8;
    struct Case {
        POINT point;
        LRESULT expected;
    };
    const Case cases[] = {
        { { 100, 200 }, HTTOPLEFT },
        { { 499, 207 }, HTTOPRIGHT },
        { { 107, 599 }, HTBOTTOMLEFT },
        { { 499, 599 }, HTBOTTOMRIGHT },
        { { 100, 400 }, HTLEFT },
        { { 492, 400 }, HTRIGHT },
        { { 300, 207 }, HTTOP },
        { { 300, 592 }, HTBOTTOM },
        { { 108, 208 }, HTNOWHERE },
        { { 500, 400 }, HTNOWHERE },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(testing::Message() << item.point.x << "," << item.point.y);
        EXPECT_EQ(ResizeBorderHitTest(window, item.point, border), item.expected);
    }
}

TEST(Win32WindowStylesTest, ChromeHitTestsMapToWindowsHitCodes)
{
    const std::pair<WindowChromeHitTest, LRESULT> cases[] = {
        { WindowChromeHitTest::Client, HTNOWHERE },
        { WindowChromeHitTest::Caption, HTCAPTION },
        { WindowChromeHitTest::ResizeLeft, HTLEFT },
        { WindowChromeHitTest::ResizeTop, HTTOP },
        { WindowChromeHitTest::ResizeRight, HTRIGHT },
        { WindowChromeHitTest::ResizeBottom, HTBOTTOM },
        { WindowChromeHitTest::ResizeTopLeft, HTTOPLEFT },
        { WindowChromeHitTest::ResizeTopRight, HTTOPRIGHT },
        { WindowChromeHitTest::ResizeBottomLeft, HTBOTTOMLEFT },
        { WindowChromeHitTest::ResizeBottomRight, HTBOTTOMRIGHT },
        { WindowChromeHitTest::MinimizeButton, HTMINBUTTON },
        { WindowChromeHitTest::MaximizeButton, HTMAXBUTTON },
        { WindowChromeHitTest::CloseButton, HTCLOSE },
        { WindowChromeHitTest::SystemMenu, HTSYSMENU },
        { static_cast<WindowChromeHitTest>(99), HTNOWHERE },
    };
    for (const auto& [hit, code] : cases)
        EXPECT_EQ(HitCodeFromChromeHitTest(hit), code) << static_cast<int>(hit);
}

} // namespace
