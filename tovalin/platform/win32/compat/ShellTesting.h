#pragma once

// Test hooks of the virtual shell: the notification area's icons and
// balloons, what the user does to them, shell restarts, and the answers to
// popup menus. Reset by Win32Compat::Testing::ResetState().

#include "tovalin/platform/win32/compat/ShellNotifyIcon.h"
#include "tovalin/platform/win32/compat/WinUserMenus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Testing {

struct NotifyBalloonRecord {
    HWND window = nullptr;
    UINT id = 0;
    std::u16string title;
    std::u16string text;
    DWORD infoFlags = 0;
    HICON balloonIcon = nullptr;
    // Tells this balloon from a later one of the same icon.
    std::uint64_t serial = 0;
};

struct NotifyIconRecord {
    HWND window = nullptr;
    UINT id = 0;
    bool hasGuid = false;
    GUID guid {};
    // 0 when the icon has no callback message.
    UINT callbackMessage = 0;
    HICON icon = nullptr;
    std::u16string tip;
    DWORD state = 0;
    // 0 until NIM_SETVERSION.
    UINT version = 0;
    bool showTip = false;
    // The balloon showing now, if any.
    std::optional<NotifyBalloonRecord> balloon;
};

// The icons on the taskbar, in the order they were added.
std::vector<NotifyIconRecord> GetNotifyIcons();
std::optional<NotifyIconRecord> FindNotifyIcon(HWND window, UINT id);

// Every balloon shown so far, oldest first; taking them empties the record.
std::vector<NotifyBalloonRecord> TakeShownBalloons();

// What the user does to an icon. The shell answers with the callback
// messages of the icon's version: version 4 puts the event in the low word
// of lParam and the icon id in the high word, and the anchor point in wParam;
// older versions put the icon id in wParam and the event in lParam.
enum class NotifyIconAction {
    // Button down and up; version 4 adds NIN_SELECT.
    LeftClick,
    // A left click, then WM_LBUTTONDBLCLK and the button up (and NIN_SELECT).
    DoubleClick,
    // Button down and up; version 3 and later add WM_CONTEXTMENU.
    RightClick,
    // Enter on the focused icon: NIN_KEYSELECT from version 3 on, else the
    // left button down and up.
    KeySelect,
    // The menu key on the focused icon: WM_CONTEXTMENU from version 3 on,
    // else the right button down and up.
    KeyContextMenu,
};

// Posts the messages of `action` at `point` (screen pixels) to the icon's
// window; false when there is no such icon or it has no callback message.
// The cursor is not moved: set it with SetCursorPosition for mouse actions.
bool ActOnNotifyIcon(HWND window, UINT id, NotifyIconAction action, POINT point);

// The user clicks the balloon (NIN_BALLOONUSERCLICK), it times out or is
// closed (NIN_BALLOONTIMEOUT), or the shell hides it (NIN_BALLOONHIDE). Each
// takes the balloon away; false when the icon shows none.
bool ClickNotifyBalloon(HWND window, UINT id);
bool TimeOutNotifyBalloon(HWND window, UINT id);
bool HideNotifyBalloon(HWND window, UINT id);

// Explorer restarts: every icon is dropped and "TaskbarCreated" is posted to
// every top-level window.
void RestartShell();

// The next `count` calls of Shell_NotifyIconW with `message` fail as if the
// shell refused them.
void FailNotifyIconMessages(DWORD message, int count);

// Where Shell_NotifyIconGetRect puts the icon; none restores the default
// (a 24-pixel square near the primary monitor's bottom-right corner, one
// slot per visible icon). A failing rectangle makes the call return E_FAIL.
void SetNotifyIconRect(HWND window, UINT id, std::optional<RECT> rect);
void SetNotifyIconRectFails(bool fails);

// One item of a popup menu as TrackPopupMenu showed it.
struct PopupMenuItemRecord {
    // MF_* state and type bits: MF_GRAYED, MF_DISABLED, MF_CHECKED,
    // MF_SEPARATOR, MF_POPUP, MF_DEFAULT, MFT_RADIOCHECK.
    UINT flags = 0;
    UINT id = 0;
    std::u16string text;
    std::vector<PopupMenuItemRecord> submenu;
};

struct PopupMenuRecord {
    HWND owner = nullptr;
    UINT flags = 0;
    int x = 0;
    int y = 0;
    // The owner was the foreground window when the menu opened.
    bool ownerWasForeground = false;
    std::vector<PopupMenuItemRecord> items;
};

// The user's answer to the next popup menu: choose the item with this id
// (searched through submenus), or dismiss it. A menu with no answer waiting
// is dismissed. Choosing an id that is missing, disabled, a separator or a
// submenu dismisses the menu, as no click could choose it.
struct PopupMenuAnswer {
    bool dismiss = true;
    UINT chooseId = 0;
};
void AnswerNextPopupMenu(PopupMenuAnswer answer);

// Popup menus shown so far, oldest first; taking them empties the record.
std::vector<PopupMenuRecord> TakePopupMenus();

// Forgets the answers waiting and the menus shown.
void ResetPopupMenus();

// Drops every icon and balloon, the injected failures and rectangles, and
// the popup menus' answers and records.
void ResetShell();

} // namespace Win32Compat::Testing
