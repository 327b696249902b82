/*
 * Keeps the menu bar and the window menu of windows in a table of its own, with a mutex separate
 * from the window manager's. The entry points first ask WindowMenuStyle whether the handle is
 * alive and which style it has, and that call releases the manager's lock before the table is
 * locked. Functions that can add an entry first register a destroy observer, which removes the
 * entry and destroys its menus when the window goes.
 */
#include "tovalin/platform/win32/compat/WinUserFrame.h"

#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserMenus.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <mutex>
#include <unordered_map>

namespace Win32Compat::Internal {

namespace {

// Null means that the window has no menu of that kind; the two handles are set and cleared
// independently.
struct WindowMenuPair {
    HMENU bar = nullptr;
    HMENU system = nullptr;
};

struct WindowMenuTable {
    std::mutex mutex;
    std::unordered_map<HWND, WindowMenuPair> menus;
};

WindowMenuTable& WindowMenus()
{
    // The table is never deleted, so it can still be used while static objects are being
    // destroyed.
    static WindowMenuTable* table = new WindowMenuTable();
    return *table;
}

// A window takes its menu bar and its window menu with it.
void DestroyMenusOfWindow(HWND window, DWORD)
{
    // The pair is copied and its entry erased under the lock, and the menus are destroyed after
    // it, so DestroyMenu runs unlocked.
    WindowMenuPair pair;
    {
        WindowMenuTable& table = WindowMenus();
        std::lock_guard lock(table.mutex);
        const auto found = table.menus.find(window);
        if (found == table.menus.end())
            return;
        pair = found->second;
        table.menus.erase(found);
    }
    if (pair.bar != nullptr)
        DestroyMenu(pair.bar);
    if (pair.system != nullptr)
        DestroyMenu(pair.system);
}

// The static initialiser runs once even with several threads, so one observer serves all windows.
// Call this before storing an entry, or a window destroyed in between would leave its menus
// behind.
void WatchWindowMenus()
{
    static const bool watching = [] {
        AddWindowDestroyedObserver(&DestroyMenusOfWindow);
        return true;
    }();
    (void)watching;
}

// Style of a window that can have menus; false when the handle names none.
bool WindowMenuStyle(HWND window, DWORD& style)
{
    // The style is a copy and may be out of date once the lock is dropped; on failure the argument
    // is left unchanged.
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    const Window* found = FindWindowLocked(manager, window);
    if (found == nullptr)
        return false;
    style = found->style;
    return true;
}

// The caller owns the new menu until it is stored in the table. The identifiers are the SC_
// commands, and the tab in the last item sets off its shortcut text.
HMENU MakeDefaultSystemMenu()
{
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr)
        return nullptr;
    AppendMenuW(menu, MF_STRING, SC_RESTORE, u"&Restore");
    AppendMenuW(menu, MF_STRING, SC_MOVE, u"&Move");
    AppendMenuW(menu, MF_STRING, SC_SIZE, u"&Size");
    AppendMenuW(menu, MF_STRING, SC_MINIMIZE, u"Mi&nimize");
    AppendMenuW(menu, MF_STRING, SC_MAXIMIZE, u"Ma&ximize");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, SC_CLOSE, u"&Close\tAlt+F4");
    return menu;
}

} // namespace

} // namespace Win32Compat::Internal

HMENU GetSystemMenu(HWND window, BOOL revert)
{
    namespace Internal = Win32Compat::Internal;
    DWORD style = 0;
    if (!Internal::WindowMenuStyle(window, style)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    Internal::WatchWindowMenus();
    Internal::WindowMenuTable& table = Internal::WindowMenus();
    // A revert throws away the window's own menu and returns null; the next call without revert
    // builds a fresh default.
    if (revert != FALSE) {
        HMENU copy = nullptr;
        {
            std::lock_guard lock(table.mutex);
            const auto found = table.menus.find(window);
            // The exchange empties the slot but keeps the entry, so the menu bar stays and the
            // observer cannot destroy the same window menu twice.
            if (found != table.menus.end())
                copy = std::exchange(found->second.system, nullptr);
        }
        if (copy != nullptr)
            DestroyMenu(copy);
        return nullptr;
    }
    if ((style & WS_SYSMENU) == 0)
        return nullptr;
    {
        std::lock_guard lock(table.mutex);
        const auto found = table.menus.find(window);
        if (found != table.menus.end() && found->second.system != nullptr)
            return found->second.system;
    }
    // The menu is built without the lock, so two threads may both get here for one window.
    HMENU made = Internal::MakeDefaultSystemMenu();
    if (made == nullptr)
        return nullptr;
    std::lock_guard lock(table.mutex);
    HMENU& slot = table.menus[window].system;
    // The first thread to arrive fills the slot; a later one destroys its own menu and returns the
    // stored one, so callers get the same handle.
    if (slot == nullptr)
        slot = made;
    else
        DestroyMenu(made);
    return slot;
}

BOOL SetMenu(HWND window, HMENU menu)
{
    namespace Internal = Win32Compat::Internal;
    DWORD style = 0;
    if (!Internal::WindowMenuStyle(window, style))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    // The menu value of a child window is its id, so it cannot have a bar.
    if ((style & WS_CHILD) != 0)
        return FailWithLastError(ERROR_CHILD_WINDOW_NOMENU);
    if (menu != nullptr && !IsMenu(menu))
        return FailWithLastError(ERROR_INVALID_MENU_HANDLE);
    Internal::WatchWindowMenus();
    {
        Internal::WindowMenuTable& table = Internal::WindowMenus();
        std::lock_guard lock(table.mutex);
        // The former bar is only replaced and not destroyed, so it stays with the caller; a null
        // menu removes the bar.
        table.menus[window].bar = menu;
    }
    // The menu bar takes its height from the client area.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
        SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    DWORD style = 0;
    // Children and unknown handles both give null, and no error code is set here.
    if (!Internal::WindowMenuStyle(window, style) || (style & WS_CHILD) != 0)
        return nullptr;
    Internal::WindowMenuTable& table = Internal::WindowMenus();
    std::lock_guard lock(table.mutex);
    const auto found = table.menus.find(window);
    return found == table.menus.end() ? nullptr : found->second.bar;
}

BOOL DrawMenuBar(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    DWORD style = 0;
    if (!Internal::WindowMenuStyle(window, style))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    // Nothing is drawn on the virtual desktop.
    return TRUE;
}
