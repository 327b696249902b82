/*
 * Drives a shell notification icon against a simulated Windows desktop and checks what the shell,
 * the user's handlers and the popup menu get to see. The fixture owns one icon at a time. A test
 * creates it, lets the simulated shell perform an action on it, pumps the thread's message queue
 * so that the icon's window reacts, and then reads back the shell's record, the click count or the
 * popup menus shown. The simulated state is shared by the tests, so it is reset before and after
 * each one, and the icon has to go before that reset.
 */
#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PlatformBackend.h"
#include "tovalin/win32/Win32TrayIcon.h"
#include "tovalin/win32/Win32TrayIconManager.h"
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"
#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace Simulated = Win32Compat::Testing;
using Tovalin::DesktopIcon;
using Tovalin::NativeMenuItem;
using Tovalin::TrayIconContextMenuEvent;
using Tovalin::TrayIconOptions;
using Tovalin::Platform::Win32::Win32TrayIcon;
using Tovalin::Platform::Win32::Win32TrayIconManager;
using Action = Simulated::NotifyIconAction;

// Has to equal the callback message the icon registers with the shell. The first test compares the
// two, and the message-sequence test sends this value straight to the icon's window.
constexpr UINT TrayCallback = WM_APP + 301;

// Builds an icon that can be converted: one 16 by 16 bitmap at 4 bytes per pixel, hence 16 * 16 *
// 4 = 1024 bytes. A DesktopIcon without bitmaps serves as the opposite case.
std::shared_ptr<DesktopIcon> TrayServiceIcon()
{
    auto bitmap = std::make_shared<Tovalin::Bitmap>(Tovalin::PixelSize { 16, 16 }, Tovalin::Bitmap::FormatBgra8888,
        std::vector<std::uint8_t>(16 * 16 * 4, 0x80), 0);
    return std::make_shared<DesktopIcon>(std::vector<std::shared_ptr<Tovalin::Bitmap>> { bitmap });
}

// Without a second argument the item gets an empty callback, which suits items that a test shows
// but never expects to run.
NativeMenuItem TrayServiceItem(std::string text, std::function<void()> click = {})
{
    NativeMenuItem item;
    item.Text = std::move(text);
    item.Click = std::move(click);
    return item;
}

// Keeps the icon, its click counter and the steps common to the tests. The helpers that look at
// the icon dereference it, so they may be called only after Create and before the icon is reset.
class Win32TrayIconTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Simulated::ResetState();
        // The same point is the default position of Act, so the cursor and the shell agree unless
        // a test moves one of them.
        Simulated::SetCursorPosition(POINT { 1700, 1050 });
    }
    void TearDown() override
    {
        // The order matters: destroying the icon first lets it remove itself from the simulated
        // shell, pumping then clears what is still queued, and only then is the simulated state
        // dropped.
        icon.reset();
        Pump();
        Simulated::ResetState();
    }

    // Dispatches until the queue of this thread is empty, for all its windows, since no window
    // filter is given. It returns instead of waiting when nothing is queued, so whatever a test
    // expects must be posted beforehand.
    static void Pump()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }

    // Installs the counting click handler on a new icon. A failed ASSERT leaves only this helper,
    // not the calling test. The counter is not set back here, so tests that create several icons
    // do that themselves.
    void Create(TrayIconOptions options)
    {
        icon = Win32TrayIcon::Create(options);
        ASSERT_NE(icon, nullptr);
        icon->SetClickHandler([this] { ++clicks; });
    }

    // Looks up the shell's own record for icon id 1 of this window, so the tests see what the
    // shell holds and not what the icon object believes. Empty means that the shell has no such
    // icon.
    std::optional<Simulated::NotifyIconRecord> Shown() const { return Simulated::FindNotifyIcon(icon->GetWindow(), 1); }

    // The shell's messages reach the window through the queue, so the pump is what makes the
    // handlers run. By the time this returns, the reaction to the action is complete.
    void Act(Action action, POINT at = POINT { 1700, 1050 })
    {
        ASSERT_TRUE(Simulated::ActOnNotifyIcon(icon->GetWindow(), 1, action, at));
        Pump();
    }

    std::unique_ptr<Win32TrayIcon> icon;
    // Counts across all icons of a test until the test sets it back to 0.
    int clicks = 0;
};

// Walks one icon through hidden, shown, hidden, shown and destroyed, and compares the shell's list
// after each step.
TEST_F(Win32TrayIconTest, TheIconIsOnTheTaskbarExactlyWhileVisible)
{
    TrayIconOptions options;
    options.ToolTip = "Scrivlet";
    options.Visible = false;
    Create(options);
    EXPECT_FALSE(Shown().has_value()) << "created hidden: no icon yet";
    EXPECT_FALSE(IsWindowVisible(icon->GetWindow()));

    icon->SetVisible(true);
    auto shown = Shown();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->tip, u"Scrivlet");
    EXPECT_EQ(shown->version, NOTIFYICON_VERSION_4);
    EXPECT_EQ(shown->callbackMessage, TrayCallback);

    icon->SetVisible(false);
    EXPECT_FALSE(Shown().has_value());
    // A change made while hidden must not add the icon, yet it must be remembered: the next
    // SetVisible(true) shows the new text.
    icon->SetToolTip("while hidden");
    EXPECT_FALSE(Shown().has_value());
    icon->SetVisible(true);
    EXPECT_EQ(Shown()->tip, u"while hidden");

    // Saved because the icon object is gone when the handle is checked.
    const HWND window = icon->GetWindow();
    icon.reset();
    EXPECT_TRUE(Simulated::GetNotifyIcons().empty());
    EXPECT_FALSE(IsWindow(window));
}

// The shell's tip field has room for 128 UTF-16 units including the terminating zero, which leaves
// 127 for text.
TEST_F(Win32TrayIconTest, ToolTipsAreCutTo127CodeUnits)
{
    struct Case {
        std::string text;
        std::size_t expected;
    };
    // The lengths count UTF-16 units, not bytes: the pen text has 7 bytes, of which the first
    // three form one unit, so 1 + 4 = 5. Text that is not valid UTF-8 gives an empty tip as a
    // whole; the readable "bad " before the wrong byte is not kept.
    const Case cases[] = { { "", 0 }, { std::string(127, 'a'), 127 }, { std::string(128, 'b'), 127 },
        { std::string(400, 'c'), 127 }, { "\xE2\x9C\x8F pen", 5 }, { "bad \xFF", 0 } };
    Create(TrayIconOptions {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        icon->SetToolTip(c.text);
        EXPECT_EQ(Shown()->tip.size(), c.expected);
    }
}

TEST_F(Win32TrayIconTest, AnIconThatCannotBeConvertedShowsTheStockIconAndOnlyOwnHandlesAreDestroyed)
{
    // Loading a system icon with a null instance yields a shared handle, so it can be compared
    // with the one in the shell's record, and nobody may destroy it.
    const HICON stock = LoadIconW(nullptr, IDI_APPLICATION);
    TrayIconOptions options;
    // An icon without bitmaps leaves nothing to convert, which forces the fallback.
    options.Icon = std::make_shared<DesktopIcon>();
    Create(options);
    EXPECT_EQ(Shown()->icon, stock);

    icon->SetIcon(TrayServiceIcon());
    // Kept past the next SetIcon, to find out whether the icon destroyed the handle it had made
    // itself.
    const HICON converted = Shown()->icon;
    ASSERT_NE(converted, nullptr);
    EXPECT_NE(converted, stock);

    icon->SetIcon(nullptr);
    EXPECT_EQ(Shown()->icon, stock);
    // GetIconInfo fails for a handle that no longer exists, so it serves here as a test for life.
    ICONINFO info {};
    EXPECT_FALSE(GetIconInfo(converted, &info)) << "the converted icon was destroyed";
    ASSERT_TRUE(GetIconInfo(stock, &info)) << "the stock icon stays";
    // GetIconInfo hands out new copies of both bitmaps, which the caller has to delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
}

// Pins down who gets a request: left clicks and key selection go to the click handler; a right
// click goes to the context handler if there is one, else to the native menu if it has a visible
// item, else it counts as a click.
TEST_F(Win32TrayIconTest, ClicksAndMenuRequestsReachOneHandlerOnce)
{
    // OnlyHidden is a menu that has an item but nothing to show. It has to behave like None.
    enum class Menu { None, OnlyHidden, Items };
    struct Case {
        const char* name;
        bool version4;
        Action action;
        bool contextHandler;
        Menu menu;
        // A double click counts as 2, one for each of its clicks.
        int clicks;
        int contextEvents;
        std::size_t nativeMenus;
    };
    const Case cases[] = {
        { "left click", true, Action::LeftClick, true, Menu::Items, 1, 0, 0 },
        { "double click", true, Action::DoubleClick, true, Menu::Items, 2, 0, 0 },
        { "keyboard select", true, Action::KeySelect, true, Menu::Items, 1, 0, 0 },
        { "right click to the handler", true, Action::RightClick, true, Menu::Items, 0, 1, 0 },
        { "menu key to the handler", true, Action::KeyContextMenu, true, Menu::Items, 0, 1, 0 },
        { "right click, no handler, no menu", true, Action::RightClick, false, Menu::None, 1, 0, 0 },
        { "right click, only hidden items", true, Action::RightClick, false, Menu::OnlyHidden, 1, 0, 0 },
        { "right click, native menu", true, Action::RightClick, false, Menu::Items, 0, 0, 1 },
        { "old shell: left click", false, Action::LeftClick, true, Menu::Items, 1, 0, 0 },
        { "old shell: right click", false, Action::RightClick, true, Menu::Items, 0, 1, 0 },
        { "old shell: double click", false, Action::DoubleClick, true, Menu::Items, 2, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the shell between rounds, so that popup menus or refusals of one case do not
        // reach the next.
        Simulated::ResetShell();
        if (!c.version4)
            Simulated::FailNotifyIconMessages(NIM_SETVERSION, 1);
        // Refusing the version request once, just above, leaves the icon with the older message
        // format, in which the window gets plain mouse messages. The "old shell" rows need this to
        // happen before Create.
        TrayIconOptions options;
        if (c.menu == Menu::Items)
            options.Menu = { TrayServiceItem("Open") };
        if (c.menu == Menu::OnlyHidden) {
            options.Menu = { TrayServiceItem("Hidden") };
            options.Menu[0].IsVisible = false;
        }
        clicks = 0;
        Create(options);
        int contextEvents = 0;
        // Installed only when the case asks for it, because the mere presence of this handler
        // keeps the native menu from opening.
        if (c.contextHandler)
            icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent&) { ++contextEvents; });
        Act(c.action);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(contextEvents, c.contextEvents);
        EXPECT_EQ(Simulated::TakePopupMenus().size(), c.nativeMenus);
        // Gone before the next round resets the shell, so that its removal meets the shell it was
        // added to.
        icon.reset();
    }
}

// Shells differ in what follows a button-up: each message that starts a
// click reacts, and what the shell still sends for the same click does not.
TEST_F(Win32TrayIconTest, EachClickReactsOnceWhicheverOfItsMessagesArrive)
{
    // The events are sent exactly as listed, without the simulated shell in between, so sequences
    // can be tested that its own actions may not produce.
    struct Case {
        const char* name;
        std::vector<UINT> events;
        int clicks;
        int contextEvents;
    };
    // In the double click, the first button-up counts 1 and its selection is swallowed; the
    // double-click press counts 2, and the button-up and selection after it are swallowed. A new
    // press ends the wait for a selection, so button-up, press, button-up gives 2. After a right
    // button-up just one menu request is swallowed; the second one is a real use of the menu key.
    const Case cases[] = {
        { "left button-up alone", { WM_LBUTTONUP }, 1, 0 },
        { "double-click press alone", { WM_LBUTTONDBLCLK }, 1, 0 },
        { "selection alone", { NIN_SELECT }, 1, 0 },
        { "right button-up alone", { WM_RBUTTONUP }, 0, 1 },
        { "menu key alone", { WM_CONTEXTMENU }, 0, 1 },
        { "left click with its selection", { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT }, 1, 0 },
        { "double click", { WM_LBUTTONDOWN, WM_LBUTTONUP, NIN_SELECT, WM_LBUTTONDBLCLK, WM_LBUTTONUP, NIN_SELECT }, 2,
            0 },
        { "two button-ups without presses", { WM_LBUTTONUP, WM_LBUTTONUP }, 2, 0 },
        { "a lost selection does not swallow the next click", { WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP }, 2, 0 },
        { "right click with its menu request", { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU }, 0, 1 },
        { "right click, then the menu key", { WM_RBUTTONDOWN, WM_RBUTTONUP, WM_CONTEXTMENU, WM_CONTEXTMENU }, 0, 2 },
        { "middle button", { WM_MBUTTONDOWN, WM_MBUTTONUP }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clicks = 0;
        Create(TrayIconOptions {});
        // The parameters packed below follow the version 4 layout, so the case means nothing under
        // another version.
        ASSERT_EQ(Shown()->version, NOTIFYICON_VERSION_4);
        int contextEvents = 0;
        icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent&) { ++contextEvents; });
        // Version 4 puts the anchor into wParam: x = 1700 in the low word, y = 1050 in the high
        // word.
        const WPARAM anchor = static_cast<WPARAM>(1700 | (1050 << 16));
        // The low word of lParam holds the event and the high word the icon id, here 1.
        // SendMessageW returns after the window has handled the message, so no pump is needed.
        for (UINT event : c.events)
            SendMessageW(icon->GetWindow(), TrayCallback, anchor, static_cast<LPARAM>(event | (1u << 16)));
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(contextEvents, c.contextEvents);
        icon.reset();
    }
}

// A point counts as near if it is less than 64 px from the icon. The choice runs: near cursor,
// near shell point, cursor, shell point, centre of the icon. A point at 0, 0 is taken as unknown.
TEST_F(Win32TrayIconTest, TheAnchorIsTheCursorNearTheIconElseTheShellsPointElseTheIconsCentre)
{
    struct Case {
        const char* name;
        std::optional<POINT> cursor;
        POINT shellPoint;
        bool iconKnown;
        double expectedX;
        double expectedY;
    };
    // The right edge is 1624, so x = 1687 is 63 px beyond it and x = 1688 is 64. The centre is
    // (1600 + 1624) / 2 = 1612 and (1040 + 1064) / 2 = 1052.
    const RECT iconRect { 1600, 1040, 1624, 1064 };
    const Case cases[] = {
        { "cursor on the icon", POINT { 1610, 1050 }, POINT { 1500, 1000 }, true, 1610, 1050 },
        { "cursor 63 px beyond the edge still counts", POINT { 1687, 1050 }, POINT { 1612, 1052 }, true, 1687, 1050 },
        { "cursor 64 px beyond the edge does not", POINT { 1688, 1050 }, POINT { 1612, 1052 }, true, 1612, 1052 },
        { "cursor far, shell point near", POINT { 200, 300 }, POINT { 1612, 1052 }, true, 1612, 1052 },
        { "both far: the cursor", POINT { 200, 300 }, POINT { 100, 100 }, true, 200, 300 },
        { "cursor at the origin: the shell point", POINT { 0, 0 }, POINT { 100, 100 }, true, 100, 100 },
        { "nothing known: the icon's centre", POINT { 0, 0 }, POINT { 0, 0 }, true, 1612, 1052 },
        { "no icon rectangle: the cursor", POINT { 200, 300 }, POINT { 1612, 1052 }, false, 200, 300 },
    };
    Create(TrayIconOptions {});
    std::vector<TrayIconContextMenuEvent> events;
    icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent& event) { events.push_back(event); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Simulated::SetCursorPosition(c.cursor);
        Simulated::SetNotifyIconRect(icon->GetWindow(), 1, iconRect);
        // Set in both directions each round, so that the outcome does not depend on the order of
        // the cases.
        Simulated::SetNotifyIconRectFails(!c.iconKnown);
        Act(Action::KeyContextMenu, c.shellPoint);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Position.DisplayId, "\\\\.\\DISPLAY1");
        EXPECT_DOUBLE_EQ(events[0].Position.Point.x, c.expectedX);
        EXPECT_DOUBLE_EQ(events[0].Position.Point.y, c.expectedY);
        // A handler can tell from the missing bounds that the shell did not report where the icon
        // is; the position is still filled in.
        EXPECT_EQ(events[0].IconBounds.has_value(), c.iconKnown);
    }
}

// Pixels turn into DIPs relative to the origin of their monitor, so the results depend on which
// monitor is chosen as well as on its scale.
TEST_F(Win32TrayIconTest, EventsAreInDipsOfTheMonitorTheyFallOn)
{
    // Without per-monitor awareness Windows reports one common DPI, and the second monitor's scale
    // would not show.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    std::vector<Simulated::SimulatedDisplay> displays = Simulated::DefaultDisplays();
    Simulated::SimulatedDisplay side;
    side.deviceName = u"\\\\.\\DISPLAY2";
    side.monitorRect = RECT { 1920, 0, 3360, 900 };
    side.workRect = side.monitorRect;
    // 144 DPI against the base of 96 is a scale of 1.5.
    side.dpiX = 144;
    side.dpiY = 144;
    displays.push_back(side);
    Simulated::SetDisplays(displays);
    Pump();

    struct Case {
        const char* name;
        RECT iconRect;
        POINT cursor;
        const char* display;
        double x;
        double y;
        Tovalin::Rect bounds;
        const char* boundsDisplay;
    };
    // First row: x = (1968 - 1920) / 1.5 = 32 and y = 99 / 1.5 = 66; the bounds start at (1950 -
    // 1920) / 1.5 = 20 and 90 / 1.5 = 60, and 36 px become 24. In the second row 28 of the icon's
    // 48 columns lie on the right monitor, but the expected bounds stay unscaled on DISPLAY1,
    // where the cursor and the icon's left edge are.
    const Case cases[] = {
        { "both on the 144 DPI monitor", RECT { 1950, 90, 1986, 126 }, POINT { 1968, 99 }, "\\\\.\\DISPLAY2", 32, 66,
            Tovalin::Rect { 20, 60, 24, 24 }, "\\\\.\\DISPLAY2" },
        { "icon across two monitors", RECT { 1900, 800, 1948, 824 }, POINT { 1910, 810 }, "\\\\.\\DISPLAY1", 1910, 810,
            Tovalin::Rect { 1900, 800, 48, 24 }, "\\\\.\\DISPLAY1" },
    };
    Create(TrayIconOptions {});
    std::vector<TrayIconContextMenuEvent> events;
    icon->SetContextMenuHandler([&](const TrayIconContextMenuEvent& event) { events.push_back(event); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        Simulated::SetNotifyIconRect(icon->GetWindow(), 1, c.iconRect);
        Simulated::SetCursorPosition(c.cursor);
        Act(Action::RightClick, c.cursor);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].Position.DisplayId, c.display);
        EXPECT_DOUBLE_EQ(events[0].Position.Point.x, c.x);
        EXPECT_DOUBLE_EQ(events[0].Position.Point.y, c.y);
        ASSERT_TRUE(events[0].IconBounds.has_value());
        EXPECT_EQ(events[0].IconBounds->DisplayId, c.boundsDisplay);
        EXPECT_EQ(events[0].IconBounds->Bounds, c.bounds);
    }
}

// Checks both directions of the native menu: how the items are translated for Windows, and how the
// answer finds its way back to the right callback.
TEST_F(Win32TrayIconTest, TheNativeMenuShowsTheItemsAndRunsTheChosenOne)
{
    std::vector<std::string> ran;
    NativeMenuItem pen = TrayServiceItem("Pen", [&] { ran.push_back("pen"); });
    pen.IsChecked = true;
    // Checked and disabled at once, so both flags have to appear together. The callback is there
    // to prove that it does not run even if the menu answers with this item.
    pen.IsEnabled = false;
    NativeMenuItem hidden = TrayServiceItem("Hidden", [&] { ran.push_back("hidden"); });
    hidden.IsVisible = false;
    NativeMenuItem separator;
    separator.IsSeparator = true;
    NativeMenuItem more = TrayServiceItem("More");
    more.Items = { TrayServiceItem("Save", [&] { ran.push_back("save"); }) };
    TrayIconOptions options;
    options.Menu = { TrayServiceItem("Open", [&] { ran.push_back("open"); }), separator, pen, hidden, more };

    struct Case {
        const char* name;
        Simulated::PopupMenuAnswer answer;
        std::vector<std::string> expected;
    };
    // The answers number the items from 1 in menu order: Open is 1, Pen is 2 and Save is 3. The
    // separator, the hidden item and the submenu's parent do not count before Save, so a shift in
    // the numbering would run the wrong callback.
    const Case cases[] = {
        { "first item", { false, 1 }, { "open" } },
        { "submenu item", { false, 3 }, { "save" } },
        { "disabled item", { false, 2 }, {} },
        { "dismissed", {}, {} },
    };
    Create(options);
    Simulated::SetNotifyIconRect(icon->GetWindow(), 1, RECT { 1600, 1040, 1624, 1064 });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ran.clear();
        Simulated::AnswerNextPopupMenu(c.answer);
        Act(Action::RightClick);
        EXPECT_EQ(ran, c.expected);
        // The menu has used up the right click, so it must not count as a click too.
        EXPECT_EQ(clicks, 0);
        EXPECT_FALSE(IsWindowVisible(icon->GetWindow())) << "hidden again once the menu closed";
        // Taking the list also empties it; each round can therefore expect exactly one menu.
        const auto shown = Simulated::TakePopupMenus();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].owner, icon->GetWindow());
        // Windows closes a tray menu on a click elsewhere only if its owner was in the foreground
        // when it opened.
        EXPECT_TRUE(shown[0].ownerWasForeground);
        // TPM_RETURNCMD makes the call return the chosen command instead of posting it. With
        // TPM_BOTTOMALIGN the menu's lower edge sits at y = 1040, the top of the icon, so it opens
        // upwards.
        EXPECT_EQ(shown[0].flags, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN);
        EXPECT_EQ(shown[0].x, 1600);
        EXPECT_EQ(shown[0].y, 1040);
        const auto& items = shown[0].items;
        // Five items went in; the hidden one leaves no entry, not even a disabled one.
        ASSERT_EQ(items.size(), 4u);
        EXPECT_EQ(items[0].text, u"Open");
        EXPECT_EQ(items[1].flags, MF_SEPARATOR);
        EXPECT_EQ(items[2].flags, MF_GRAYED | MF_CHECKED);
        EXPECT_EQ(items[3].flags, MF_POPUP);
        ASSERT_EQ(items[3].submenu.size(), 1u);
        EXPECT_EQ(items[3].submenu[0].text, u"Save");
    }

    // With no rectangle to align to, the menu opens at the event's anchor and the bottom alignment
    // is dropped.
    Simulated::SetNotifyIconRectFails(true);
    Act(Action::RightClick, POINT { 1700, 1050 });
    const auto shown = Simulated::TakePopupMenus();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].flags, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON) << "no icon rectangle: at the anchor";
    EXPECT_EQ(shown[0].x, 1700);
    EXPECT_EQ(shown[0].y, 1050);
}

TEST_F(Win32TrayIconTest, AMenuCallbackMayDestroyTheIcon)
{
    TrayIconOptions options;
    // The callback destroys the object whose code is calling it, so nothing of the icon may be
    // used after the callback returns.
    options.Menu = { TrayServiceItem("Quit", [this] { icon.reset(); }) };
    Create(options);
    // Needed for the check after the pump, when the icon pointer is null.
    const HWND window = icon->GetWindow();
    Simulated::AnswerNextPopupMenu({ false, 1 });
    ASSERT_TRUE(Simulated::ActOnNotifyIcon(window, 1, Action::RightClick, POINT { 1700, 1050 }));
    Pump();
    EXPECT_EQ(icon, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(Simulated::GetNotifyIcons().empty());
}

// A message that the menu's own loop dispatches may destroy the icon while
// its menu is open; the icon must not be touched once the menu returns.
std::function<void()> g_trayTestDestroyAction;

LRESULT TrayTestDestroyerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP + 7 && g_trayTestDestroyAction) {
        // Moved to a local before the call, so that the callable lives until it returns and does
        // not depend on the global while it runs.
        std::function<void()> action = std::move(g_trayTestDestroyAction);
        action();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(Win32TrayIconTest, AMessageDispatchedByTheOpenMenuMayDestroyTheIcon)
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = &TrayTestDestroyerProcedure;
    windowClass.lpszClassName = u"Tovalin.Tests.TrayIconDestroyer";
    RegisterClassW(&windowClass);
    // A message-only window: it is never shown and exists just to receive the posted message from
    // whichever loop is running.
    const HWND destroyer = CreateWindowExW(0, windowClass.lpszClassName, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
        nullptr, nullptr);
    ASSERT_NE(destroyer, nullptr);
    TrayIconOptions options;
    bool clicked = false;
    options.Menu = { TrayServiceItem("Open", [&clicked] { clicked = true; }) };
    Create(options);
    const HWND window = icon->GetWindow();
    // Set before anything is posted, since the window procedure ignores the message while there is
    // no action.
    g_trayTestDestroyAction = [this] { icon.reset(); };
    ASSERT_TRUE(Simulated::ActOnNotifyIcon(window, 1, Action::RightClick, POINT { 1700, 1050 }));
    // Posted after the shell's message, so the pump opens the menu first and the menu's own loop
    // then finds this one. The other way round the icon would be gone before any menu opened.
    PostMessageW(destroyer, WM_APP + 7, 0, 0);
    Pump();
    EXPECT_EQ(icon, nullptr);
    EXPECT_FALSE(IsWindow(window));
    // The menu ended without running an item, though one menu was shown, as the next check proves.
    EXPECT_FALSE(clicked);
    EXPECT_EQ(Simulated::TakePopupMenus().size(), 1U);
    DestroyWindow(destroyer);
}

TEST_F(Win32TrayIconTest, TheIconComesBackWhenTheShellRestarts)
{
    TrayIconOptions options;
    options.ToolTip = "Scrivlet";
    Create(options);
    // A restarted shell knows no icons. The pump then delivers its announcement, on which the icon
    // adds itself and asks for version 4 once more.
    Simulated::RestartShell();
    Pump();
    auto shown = Shown();
    ASSERT_TRUE(shown.has_value()) << "added again on TaskbarCreated";
    EXPECT_EQ(shown->tip, u"Scrivlet");
    EXPECT_EQ(shown->version, NOTIFYICON_VERSION_4);
    // Proves that the icon added again still reaches its handler, beyond just being listed.
    Act(Action::LeftClick);
    EXPECT_EQ(clicks, 1);

    icon->SetVisible(false);
    Simulated::RestartShell();
    Pump();
    EXPECT_FALSE(Shown().has_value()) << "a hidden icon stays hidden";
}

TEST_F(Win32TrayIconTest, TwoShellRestartsInARowLeaveTheIconUpdatable)
{
    TrayIconOptions options;
    options.ToolTip = "Scrivlet";
    Create(options);
    // The second "TaskbarCreated" comes while the shell holds the icon again.
    Simulated::RestartShell();
    Simulated::RestartShell();
    Pump();
    ASSERT_TRUE(Shown().has_value());
    EXPECT_EQ(Shown()->version, NOTIFYICON_VERSION_4);
    // Changing and then hiding the icon shows that it still regards itself as present after the
    // second announcement; otherwise the text would stay old or the icon would remain.
    icon->SetToolTip("after");
    ASSERT_TRUE(Shown().has_value());
    EXPECT_EQ(Shown()->tip, u"after");
    icon->SetVisible(false);
    EXPECT_FALSE(Shown().has_value());
}

TEST_F(Win32TrayIconTest, ARefusedAddIsTriedAgainByTheNextUpdate)
{
    // One add is refused. Create still has to return an icon, just one that the shell does not
    // show yet.
    Simulated::FailNotifyIconMessages(NIM_ADD, 1);
    Create(TrayIconOptions {});
    EXPECT_FALSE(Shown().has_value());
    // The retry carries the current data, so the new text arrives together with the icon.
    icon->SetToolTip("again");
    ASSERT_TRUE(Shown().has_value());
    EXPECT_EQ(Shown()->tip, u"again");
}

// An exception must not unwind through the Windows code that calls a window procedure. It is
// stored there and thrown later from a place that can handle it.
TEST_F(Win32TrayIconTest, AHandlersExceptionWaitsForTheEventLoop)
{
    Create(TrayIconOptions {});
    icon->SetClickHandler([] { throw std::runtime_error("click failed"); });
    Act(Action::LeftClick);
    EXPECT_THROW(Tovalin::Platform::Win32::RethrowPendingException(), std::runtime_error);
    // The first call cleared the stored exception, so the second finds none; otherwise the same
    // error would surface twice.
    EXPECT_NO_THROW(Tovalin::Platform::Win32::RethrowPendingException());
}

TEST_F(Win32TrayIconTest, TheManagerAsksForTheFrameworksMenuAndTheBackendSharesIt)
{
    Win32TrayIconManager manager;
    EXPECT_EQ(manager.GetAvailability(), 0);
    EXPECT_TRUE(manager.IsSupported());
    EXPECT_EQ(manager.RequiresFrameworkManager(), 1);
    auto created = manager.CreateTrayIcon(TrayIconOptions {});
    EXPECT_EQ(created.status, 0);
    // Two conditions: the result holds a value, and the pointer inside it is not null.
    ASSERT_TRUE(created.value.has_value() && *created.value);

    Tovalin::Platform::Win32::Win32PlatformBackend backend;
    EXPECT_NE(backend.GetTrayIconManager(), nullptr);
    // Two calls have to give the same manager, so callers share one instance and its state.
    EXPECT_EQ(backend.GetTrayIconManager(), backend.GetTrayIconManager());
    EXPECT_NE(backend.GetNotificationManager(), nullptr);
    EXPECT_EQ(backend.GetNotificationManager(), backend.GetNotificationManager());
}

} // namespace
