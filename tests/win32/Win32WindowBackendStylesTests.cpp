/*
 * Checks how a backend turns its settings into Win32 window state: styles, hit tests, owner, menu,
 * transparency, stacking order and icons. The tests typically create a window, change it through
 * the backend's setters, and read the result back with Win32 calls or the probes in
 * Win32Compat::Testing. Messages go through SendMessageW, so each is answered before the next line
 * runs. Several tests change one window step by step, and their later expectations build on the
 * earlier steps.
 */
#include "tests/win32/WindowBackendTestSupport.h"
#include "tests/platform/win32/compat/TestWindows.h"

#include "tovalin/input/NativeMenuItem.h"
#include "tovalin/platform/win32/compat/FrameTesting.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovalin::Testing {

namespace {

// Packs a screen position the way mouse messages carry it, x in the low word and y in the high
// word. Each value is cut to 16 bits first, otherwise the sign bits of a negative x would
// overwrite y: x = -8 and y = 20 give 0x0014FFF8.
LPARAM StyleTestScreenWords(LONG x, LONG y)
{
    return static_cast<LPARAM>((static_cast<DWORD>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x));
}

DWORD StyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
}

DWORD ExtendedStyleOf(HWND window)
{
    return static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
}

// The request under which the caption area becomes part of the client area, as the first test
// below verifies.
WindowDecorationRequest ClientDrawnDecoration()
{
    return WindowDecorationRequest { WindowDecorations::Full, 1, -1.0 };
}

std::shared_ptr<DesktopIcon> StyleTestIcon(std::int32_t side)
{
    // Four bytes per pixel, all equal: a side of 32 needs 32 * 32 * 4 = 4096 bytes. The cast comes
    // first so the product is computed in size_t.
    auto bitmap = std::make_shared<Bitmap>(PixelSize { side, side }, Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side * 4, 0x80), 0);
    return std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Bitmap>> { bitmap });
}

NativeMenuItem MenuItem(std::string text, std::function<void()> click = {})
{
    NativeMenuItem item;
    item.Text = std::move(text);
    item.Click = std::move(click);
    return item;
}

} // namespace

using WindowBackendStylesTest = WindowBackendTest;

TEST_F(WindowBackendStylesTest, ClientDrawnFrameAnswersResizeBordersHandlerPartsAndClient)
{
    const WindowPlatformState state;
    Backend& backend = CreateBackend(state, ClientDrawnDecoration());
    HWND window = backend.GetHandle();
    ASSERT_NE(window, nullptr);
    // WS_CAPTION is WS_BORDER together with WS_DLGFRAME. Only the border half remains, which
    // removes the system caption but keeps the window resizable.
    EXPECT_EQ(StyleOf(window) & (WS_CAPTION | WS_THICKFRAME), WS_BORDER | WS_THICKFRAME);

    RECT outer {};
    RECT client {};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    // Passing two points converts the rectangle's corners together, and a null target means screen
    // coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(client.top - outer.top, GetSystemMetricsForDpi(SM_CYBORDER, GetDpiForWindow(window)))
        << "only a thin border above the client area: the caption belongs to it";

    const LONG middleX = (outer.left + outer.right) / 2;
    const LONG middleY = (outer.top + outer.bottom) / 2;
    const auto hit = [&](LONG x, LONG y) { return SendMessageW(window, WM_NCHITTEST, 0, StyleTestScreenWords(x, y)); };
    EXPECT_EQ(hit(outer.left, outer.top), HTTOPLEFT);
    // The right and bottom edges lie just outside the window, so the last pixel inside is one
    // less.
    EXPECT_EQ(hit(outer.right - 1, outer.bottom - 1), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(middleX, outer.top + 1), HTTOP);
    EXPECT_EQ(hit(middleX, middleY), HTCLIENT);

    // The framework names its own caption, buttons and window menu.
    std::vector<Point> asked;
    backend.SetNonClientHitTestHandler([&](Point point) {
        asked.push_back(point);
        return point.y < 30 ? WindowChromeHitTest::Caption : WindowChromeHitTest::Client;
    });
    // Ten pixels below the client top reaches the handler as y = 10, which is under its limit of
    // 30 and so becomes the caption.
    EXPECT_EQ(hit(middleX, client.top + 10), HTCAPTION);
    EXPECT_EQ(hit(middleX, middleY), HTCLIENT);
    // The handler is asked once per hit test, with a point relative to the client area and not to
    // the screen.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_DOUBLE_EQ(asked[0].x, static_cast<double>(middleX - client.left));
    EXPECT_DOUBLE_EQ(asked[0].y, 10.0);
    EXPECT_EQ(hit(outer.left, outer.top), HTTOPLEFT) << "resize corners come before the handler";

    // Maximized, the window has no resize borders.
    ShowWindow(window, SW_MAXIMIZE);
    ASSERT_TRUE(IsZoomed(window));
    // Maximizing moved the window, so the old edges no longer apply.
    GetWindowRect(window, &outer);
    // Without a handler the next answer comes from the backend's own border logic alone.
    backend.SetNonClientHitTestHandler({});
    EXPECT_EQ(hit(outer.left + 1, (outer.top + outer.bottom) / 2), HTCLIENT);
}

TEST_F(WindowBackendStylesTest, SystemFrameLeavesHitTestsToWindows)
{
    Backend& backend = CreateBackend();
    HWND window = backend.GetHandle();
    EXPECT_EQ(StyleOf(window) & WS_CAPTION, WS_CAPTION);
    RECT outer {};
    GetWindowRect(window, &outer);
    // Steps over the resize border and its padding, then two pixels further. With a border of 4
    // and padding of 4 the probe lies 10 pixels below the top, inside the caption.
    const LONG captionY
        = outer.top + GetSystemMetricsForDpi(SM_CXSIZEFRAME, 96) + GetSystemMetricsForDpi(SM_CXPADDEDBORDER, 96) + 2;
    EXPECT_EQ(SendMessageW(window, WM_NCHITTEST, 0, StyleTestScreenWords((outer.left + outer.right) / 2, captionY)),
        HTCAPTION);
}

TEST_F(WindowBackendStylesTest, RestylesFollowEveryFlagAndKeepOtherBits)
{
    Backend& backend = CreateBackend();
    HWND window = backend.GetHandle();
    backend.Show(false);
    ASSERT_TRUE(IsWindowVisible(window));

    struct Case {
        const char* name;
        std::function<void()> change;
        DWORD expected;
    };
    // The cases run in order on one window, so each expected value includes the earlier changes.
    // 0x00CA0000 is caption, system menu and minimize box; the sizing frame and maximize box went
    // with resizing. The next case drops the minimize box, which stays off. 0x00CD0000 has the
    // sizing frame and maximize box back. Without a frame only WS_POPUP and the maximize box bit
    // remain. The thin border is WS_BORDER, sizing frame and maximize box, and the last case adds
    // the system menu but not WS_DLGFRAME.
    const Case cases[] = {
        { "cannot resize", [&] { backend.SetCanResize(false); }, 0x00CA0000 },
        { "cannot minimize", [&] { backend.SetCanMinimize(false); }, 0x00C80000 },
        { "resizes again", [&] { backend.SetCanResize(true); }, 0x00CD0000 },
        { "no frame", [&] { backend.SetDecorationState(WindowDecorationRequest { WindowDecorations::None, 0, -1.0 }); },
            0x80010000 },
        { "thin border", [&] { backend.SetDecorationState(WindowDecorationRequest { WindowDecorations::BorderOnly, 0, -1.0 }); },
            0x00850000 },
        { "content in the title bar",
            [&] { backend.SetDecorationState(WindowDecorationRequest { WindowDecorations::Full, 1, 32.0 }); },
            0x008D0000 },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        item.change();
        // The mask limits the comparison to the bits the backend derives from its settings.
        // WS_VISIBLE is checked separately, because writing a new style without carrying it over
        // would lose it.
        EXPECT_EQ(StyleOf(window) & Platform::Win32::Win32DerivedStyleMask, item.expected);
        EXPECT_TRUE((StyleOf(window) & WS_VISIBLE) != 0);
    }
}

TEST_F(WindowBackendStylesTest, WindowOutOfTheTaskbarBelongsToTheHiddenOwnerUntilItReturns)
{
    WindowPlatformState state;
    state.showInTaskbar = false;
    Backend& backend = CreateBackend(state);
    HWND window = backend.GetHandle();
    HWND hidden = Backend::GetHiddenOwnerWindow();
    ASSERT_NE(hidden, nullptr);
    // Repeated calls return the same window, so windows kept off the taskbar can share one owner.
    EXPECT_EQ(Backend::GetHiddenOwnerWindow(), hidden);
    EXPECT_FALSE(IsWindowVisible(hidden));
    // A window with an owner gets no taskbar button unless WS_EX_APPWINDOW asks for one, so both
    // conditions are checked.
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT)), hidden);
    EXPECT_EQ(ExtendedStyleOf(window) & WS_EX_APPWINDOW, 0u);

    backend.Show(true);
    ASSERT_TRUE(IsWindowVisible(window));
    // The window must be active before the change, or the last check could not show that
    // activation was restored.
    ASSERT_EQ(GetActiveWindow(), window);
    backend.SetShowInTaskbar(true);
    EXPECT_EQ(reinterpret_cast<HWND>(GetWindowLongPtrW(window, GWLP_HWNDPARENT)), nullptr);
    EXPECT_NE(ExtendedStyleOf(window) & WS_EX_APPWINDOW, 0u);
    EXPECT_TRUE(IsWindowVisible(window)) << "hidden for the change and shown again";
    EXPECT_EQ(GetActiveWindow(), window) << "active again, as it was";
}

TEST_F(WindowBackendStylesTest, NativeMenuNumbersLeavesFromOneThousandAndRunsTheirHandlers)
{
    Backend& backend = CreateBackend();
    HWND window = backend.GetHandle();
    std::vector<std::string> ran;
    NativeMenuItem file = MenuItem("File");
    file.Items.push_back(MenuItem("Open", [&] { ran.push_back("open"); }));
    NativeMenuItem separator;
    separator.IsSeparator = true;
    file.Items.push_back(separator);
    NativeMenuItem disabled = MenuItem("Save", [&] { ran.push_back("save"); });
    disabled.IsEnabled = false;
    file.Items.push_back(disabled);
    NativeMenuItem hidden = MenuItem("Hidden", [&] { ran.push_back("hidden"); });
    hidden.IsVisible = false;
    NativeMenuItem quit = MenuItem("Quit", [&] { ran.push_back("quit"); });
    quit.Accelerator = KeyGesture(Key::Q, KeyModifier::Control);
    quit.IsChecked = true;
    // Numbers go to visible leaf items in depth-first order: Open gets 1000, Save 1001 and Quit
    // 1002. File only opens a submenu, the separator takes a position but no number, and the
    // hidden item takes neither.
    backend.SetNativeMenu({ file, hidden, quit });

    HMENU bar = GetMenu(window);
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 2);
    HMENU popup = GetSubMenu(bar, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(GetMenuItemCount(popup), 3);
    EXPECT_EQ(GetMenuItemID(popup, 0), 1000u);
    EXPECT_EQ(GetMenuItemID(popup, 2), 1001u);
    // A disabled item keeps its number and its place and is only greyed.
    EXPECT_NE(GetMenuState(popup, 1001, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(GetMenuItemID(bar, 1), 1002u);
    EXPECT_NE(GetMenuState(bar, 1002, MF_BYCOMMAND) & MF_CHECKED, 0u);
    char16_t text[64] {};
    MENUITEMINFOW info {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(bar, 1002, FALSE, &info));
    // The tab splits the label from the shortcut text, which Windows draws in a column of its own.
    EXPECT_EQ(std::u16string(text), u"Quit\tCtrl+Q");

    // Sent directly, the message reaches the window even for the greyed item, so the backend
    // itself must ignore 1001. No item has the number 1003, and it must have no effect either.
    for (WORD id : { 1000, 1001, 1002, 1003 })
        SendMessageW(window, WM_COMMAND, id, 0);
    EXPECT_EQ(ran, (std::vector<std::string> { "open", "quit" })) << "a disabled item has no command";

    // Only invisible items: no menu bar at all; the old menu is destroyed.
    backend.SetNativeMenu({ hidden });
    EXPECT_EQ(GetMenu(window), nullptr);
    EXPECT_FALSE(IsMenu(bar));
    // The number 1000 ran Open before; with the old menu gone it must no longer reach that
    // handler.
    SendMessageW(window, WM_COMMAND, 1000, 0);
    EXPECT_EQ(ran.size(), 2u);
}

TEST_F(WindowBackendStylesTest, TransparencyTakesTheFirstLevelTheSystemCanApply)
{
    struct Case {
        const char* name;
        bool backdrops;
        std::vector<WindowTransparencyLevel> preferences;
        std::int32_t expected;
        bool layered;
    };
    const auto level = [](std::int32_t value) { return static_cast<WindowTransparencyLevel>(value); };
    // Preferences are tried in order. With { 4, 1 } and no backdrops, 4 is passed over and 1 is
    // taken; with backdrops, 4 is taken at once. An empty list, or one with only the unknown level
    // 9, ends at 0, the one result that leaves the window without WS_EX_LAYERED.
    const Case cases[] = {
        { "mica, else transparent, without backdrops", false, { level(4), level(1) }, 1, true },
        { "mica with backdrops", true, { level(4), level(1) }, 4, true },
        { "nothing asked", true, {}, 0, false },
        { "unknown levels only", true, { level(9) }, 0, false },
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        // Set before the backend is created and again for every case, so no case inherits the
        // previous answer.
        Win32Compat::Testing::SetSystemBackdropsAvailable(item.backdrops);
        Backend& backend = CreateBackend();
        std::vector<std::int32_t> reported;
        backend.SetTransparencyChangedHandler(
            [&](WindowTransparencyLevel value) { reported.push_back(static_cast<std::int32_t>(value)); });
        backend.SetTransparencyLevels(item.preferences);
        EXPECT_EQ(static_cast<std::int32_t>(backend.GetTransparencyLevel()), item.expected);
        EXPECT_EQ((ExtendedStyleOf(backend.GetHandle()) & WS_EX_LAYERED) != 0, item.layered);
        // The handler hears only a change. A window that stays at level 0 reports nothing, while
        // the others report their final level once and no level that was skipped.
        EXPECT_EQ(reported, item.expected == 0 ? std::vector<std::int32_t> {} : std::vector<std::int32_t> { item.expected });
        // Level 1 is applied as blur-behind with an empty region, which is visible only through
        // this probe.
        if (item.expected == 1) {
            const auto blur = Win32Compat::Testing::GetBlurBehind(backend.GetHandle());
            ASSERT_TRUE(blur);
            EXPECT_TRUE(blur->enabled);
            EXPECT_TRUE(blur->emptyRegion);
        }
    }
}

TEST_F(WindowBackendStylesTest, FrameThemeSetsDarkModeAndRemovingTopmostKeepsATopmostOwner)
{
    Backend& owner = CreateBackend();
    owner.SetFrameTheme(FrameTheme::Dark);
    EXPECT_EQ(Win32Compat::Testing::GetDwmAttributeSet(owner.GetHandle(), DWMWA_USE_IMMERSIVE_DARK_MODE), 1u);
    owner.SetFrameTheme(FrameTheme::Light);
    EXPECT_EQ(Win32Compat::Testing::GetDwmAttributeSet(owner.GetHandle(), DWMWA_USE_IMMERSIVE_DARK_MODE), 0u);

    owner.SetTopmost(true);
    ASSERT_NE(ExtendedStyleOf(owner.GetHandle()) & WS_EX_TOPMOST, 0u);
    const WindowPlatformState state;
    Backend& owned = CreateBackend(state, {}, owner.GetHandle());
    owned.SetTopmost(true);
    EXPECT_NE(ExtendedStyleOf(owned.GetHandle()) & WS_EX_TOPMOST, 0u);
    // When Windows makes a topmost window non-topmost, it normally does the same to its owner. The
    // backend has to keep or restore the owner's topmost state, which the last check confirms.
    owned.SetTopmost(false);
    EXPECT_EQ(ExtendedStyleOf(owned.GetHandle()) & WS_EX_TOPMOST, 0u);
    EXPECT_NE(ExtendedStyleOf(owner.GetHandle()) & WS_EX_TOPMOST, 0u);
}

TEST_F(WindowBackendStylesTest, ADeactivatedOverlayRisesAboveATopmostWindowOfAnotherProgram)
{
    WindowPlatformState state;
    state.topmost = true;
    state.desktopOverlay = true;
    Backend& overlay = CreateBackend(state);
    overlay.Show(false);
    PumpUntilIdle();
    // The stacking order is that of the whole desktop, so the test continues only if the overlay
    // really starts on top.
    ASSERT_EQ(GetTopWindow(nullptr), overlay.GetHandle());

    TestWindows::TestWindowLog log;
    const HWND foreign = TestWindows::CreateLoggingWindow(log, nullptr, u"foreign", WS_POPUP | WS_VISIBLE);
    // Placing it at HWND_TOPMOST puts it above windows that are already topmost, and therefore
    // above the overlay.
    SetWindowPos(foreign, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ASSERT_EQ(GetTopWindow(nullptr), foreign);
    EXPECT_EQ(GetWindow(foreign, GW_HWNDNEXT), overlay.GetHandle());

    // Windows sends this when another program becomes active. The foreign window belongs to this
    // same process, so the message has to be sent by hand.
    SendMessageW(overlay.GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(GetTopWindow(nullptr), overlay.GetHandle());
    EXPECT_EQ(GetWindow(overlay.GetHandle(), GW_HWNDNEXT), foreign);
    EXPECT_NE(ExtendedStyleOf(overlay.GetHandle()) & WS_EX_TOPMOST, 0u);

    // A topmost window that is no overlay leaves the other program on top.
    WindowPlatformState plainState;
    plainState.topmost = true;
    Backend& plain = CreateBackend(plainState);
    plain.Show(false);
    PumpUntilIdle();
    // The overlay rose above the foreign window earlier and the plain window was shown after that,
    // so the foreign window is raised again before the comparison.
    SetWindowPos(foreign, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    SendMessageW(plain.GetHandle(), WM_ACTIVATEAPP, FALSE, 0);
    EXPECT_EQ(GetTopWindow(nullptr), foreign);
    // The foreign window was created outside the backend fixture, so the test destroys it itself.
    DestroyWindow(foreign);
}

TEST_F(WindowBackendStylesTest, IconsAreReplacedAfterTheWindowHasTheNewPair)
{
    WindowPlatformState state;
    state.icon = StyleTestIcon(32);
    Backend& backend = CreateBackend(state);
    HWND window = backend.GetHandle();
    const auto big = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0));
    const auto small = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    ICONINFO info {};
    // Succeeds only for a live icon, which shows that the backend still keeps it. The call hands
    // out new bitmaps that the caller must delete.
    ASSERT_TRUE(GetIconInfo(big, &info));
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);

    // A null icon must clear both sizes on the window before the old handles are destroyed, or the
    // window would briefly refer to dead icons.
    backend.SetIcon(nullptr);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
    EXPECT_EQ(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);
    EXPECT_FALSE(GetIconInfo(big, &info)) << "the previous icons are destroyed";
    EXPECT_FALSE(GetIconInfo(small, &info));
}

} // namespace Tovalin::Testing
