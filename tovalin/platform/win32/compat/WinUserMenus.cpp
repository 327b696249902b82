/*
 * Keeps Win32 menus in one process-wide table, from handle to item list, and plays popup menus
 * without drawing anything. The menu functions take the table's mutex, look the handle up and read
 * or change the entries; a submenu is just another handle in the same table. Tracking a popup
 * records a snapshot of its items, sends the owner the menu messages, drains the thread's message
 * queue and then takes the next queued test answer as the user's choice. Tests therefore queue an
 * answer before the tracking call and collect the snapshots afterwards.
 */
#include "tovalin/platform/win32/compat/WinUserMenus.h"

#include "tovalin/platform/win32/compat/ShellTesting.h"
#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Five UINTs and padding take 24 bytes, five 8-byte fields bring it to 64, cch with padding to 72,
// and hbmpItem ends at 80. The cbSize checks below rely on the sizes 80 and 72.
static_assert(sizeof(MENUITEMINFOW) == 80, "MENUITEMINFOW keeps Windows' 64-bit layout");

namespace Win32Compat::Internal {
namespace {

// One menu item. A non-null submenu makes it a popup entry, which lookups by command id pass over.
struct MenuEntry {
    UINT type = MFT_STRING;
    // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_HILITE and MF_DEFAULT bits.
    UINT state = 0;
    UINT id = 0;
    // Looked up in the table at each use, so a handle whose menu is already destroyed acts like an
    // empty submenu.
    HMENU submenu = nullptr;
    std::u16string text;
    // Comes from AppendMenuW's newItem with MF_OWNERDRAW, or from dwItemData with MIIM_DATA.
    ULONG_PTR data = 0;
    // Stored and handed back as given; destroying the menu does not delete the bitmap.
    HBITMAP bitmap = nullptr;
};

// An item's index in the vector is its menu position. Inserting or erasing invalidates pointers to
// entries, so none may be kept past the lock.
struct MenuData {
    std::vector<MenuEntry> items;
};

// The mutex guards every other field. Functions ending in Locked expect the caller to hold it, and
// it is not recursive, so code holding it must not call the public menu functions.
struct MenuTable {
    std::mutex mutex;
    std::unordered_map<HMENU, MenuData> menus;
    // Only counts up, in steps of 4 (0x20000, 0x20004, ...), so the handle of a destroyed menu
    // does not come to name a newer one.
    std::uintptr_t nextHandle = 0x20000;
    // One flag for the whole table, not one per thread: a popup on one thread blocks popups on the
    // others.
    bool tracking = false;
    // Used first in, first out, one for each popup that gets past the opening checks.
    std::deque<Testing::PopupMenuAnswer> answers;
    std::vector<Testing::PopupMenuRecord> shown;
};

// The table is built on first use, and the language makes that initialization safe between
// threads.
MenuTable& Menus()
{
    static MenuTable table;
    return table;
}

// These bits and MenuTypeBits do not overlap, so GetMenuState can OR state and type together
// without losing either.
constexpr UINT MenuStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT MenuTypeBits = MFT_BITMAP | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_OWNERDRAW | MFT_RADIOCHECK
    | MFT_SEPARATOR | MFT_RIGHTORDER | MFT_RIGHTJUSTIFY;

// The pointer stays good while the lock is held and the menu is not destroyed; adding other menus
// to the map does not move it.
MenuData* FindMenuLocked(MenuTable& table, HMENU menu)
{
    auto found = table.menus.find(menu);
    return found == table.menus.end() ? nullptr : &found->second;
}

HMENU NewMenuLocked(MenuTable& table)
{
    const auto handle = reinterpret_cast<HMENU>(table.nextHandle);
    table.nextHandle += 4;
    table.menus.emplace(handle, MenuData {});
    return handle;
}

// Destroys a menu and, recursively, the submenus its items point to. An unknown handle is ignored.
void DestroyMenuLocked(MenuTable& table, HMENU menu)
{
    auto found = table.menus.find(menu);
    if (found == table.menus.end())
        return;
    // The items are moved out and the menu erased before the recursion, so menus that contain each
    // other end the recursion: the second visit no longer finds the handle.
    std::vector<MenuEntry> items = std::move(found->second.items);
    table.menus.erase(found);
    for (const MenuEntry& item : items)
        if (item.submenu != nullptr)
            DestroyMenuLocked(table, item.submenu);
}

// Windows looks for a command id through the submenus too.
MenuEntry* FindItemLocked(MenuTable& table, HMENU menu, UINT item, bool byPosition, int depth = 0)
{
    // Menus can be linked in a ring, since inserting refuses only a menu placed directly in
    // itself. The depth limit ends such a search as not found.
    MenuData* data = FindMenuLocked(table, menu);
    if (data == nullptr || depth > 32)
        return nullptr;
    // A position counts separators and popup entries and refers to this menu only.
    if (byPosition)
        return item < data->items.size() ? &data->items[item] : nullptr;
    // Depth first in item order, so an id inside an earlier submenu wins over the same id further
    // down this menu.
    for (MenuEntry& entry : data->items) {
        if (entry.submenu == nullptr && entry.id == item && (entry.type & MFT_SEPARATOR) == 0)
            return &entry;
        if (entry.submenu != nullptr)
            if (MenuEntry* inner = FindItemLocked(table, entry.submenu, item, false, depth + 1))
                return inner;
    }
    return nullptr;
}

// Copies the menu tree into records that later changes to the menu do not touch. It has the same
// depth limit as FindItemLocked.
std::vector<Testing::PopupMenuItemRecord> RecordMenuLocked(MenuTable& table, HMENU menu, int depth = 0)
{
    std::vector<Testing::PopupMenuItemRecord> records;
    MenuData* data = FindMenuLocked(table, menu);
    if (data == nullptr || depth > 32)
        return records;
    for (const MenuEntry& entry : data->items) {
        Testing::PopupMenuItemRecord record;
        // Of the type bits only separator and radio check are reported: a checked radio item gives
        // 0x8 | 0x200 = 0x208.
        record.flags = entry.state | (entry.type & (MFT_SEPARATOR | MFT_RADIOCHECK));
        // InsertMenuItemW can store an id on a popup entry as well; the record shows 0 for it,
        // because such an entry cannot be chosen.
        record.id = entry.submenu != nullptr ? 0 : entry.id;
        record.text = entry.text;
        if (entry.submenu != nullptr) {
            record.flags |= MF_POPUP;
            record.submenu = RecordMenuLocked(table, entry.submenu, depth + 1);
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Takes null so that the result of FindItemLocked can be passed straight in. Either MF_GRAYED or
// MF_DISABLED alone is enough to refuse the item.
bool IsChoosableMenuItem(const MenuEntry* entry)
{
    return entry != nullptr && entry->submenu == nullptr && (entry->type & MFT_SEPARATOR) == 0
        && (entry->state & (MF_GRAYED | MF_DISABLED)) == 0;
}

std::u16string MenuText(LPCWSTR text)
{
    return text == nullptr ? std::u16string() : std::u16string(text);
}

// Lets a caller set the error and return FALSE in one statement.
BOOL FailMenu(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// Runs the menu's modal loop and answers it; returns the chosen id or 0.
UINT RunPopupMenu(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    MenuTable& table = Menus();
    // Read before any message goes out, so it tells whether the owner was in front when the menu
    // opened.
    const bool ownerInFront = owner != nullptr && GetForegroundWindow() == owner;
    {
        std::lock_guard lock(table.mutex);
        // The comma expression sets the error and returns 0. The three checks run in this order,
        // and a call that fails one records nothing and uses up no answer.
        if (FindMenuLocked(table, menu) == nullptr)
            return FailMenu(ERROR_INVALID_MENU_HANDLE), 0;
        if (!IsWindow(owner))
            return FailMenu(ERROR_INVALID_WINDOW_HANDLE), 0;
        if (table.tracking)
            return FailMenu(ERROR_POPUP_ALREADY_ACTIVE), 0;
        // Set under the same lock as the test above, so two threads cannot both start a popup.
        table.tracking = true;
        Testing::PopupMenuRecord record;
        record.owner = owner;
        record.flags = flags;
        record.x = x;
        record.y = y;
        record.ownerWasForeground = ownerInFront;
        // Taken before the owner hears of the menu: items it changes in WM_INITMENUPOPUP are
        // missing here, but they count when the answer is checked.
        record.items = RecordMenuLocked(table, menu);
        table.shown.push_back(std::move(record));
    }
    // From here to the end of the loop the mutex is free, because window procedures may call menu
    // functions, which would otherwise deadlock.
    const bool notify = (flags & TPM_NONOTIFY) == 0;
    if (notify) {
        SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
        SendMessageW(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    }
    // The modal loop: the thread's own messages keep flowing while the menu is open.
    bool quit = false;
    WPARAM quitCode = 0;
    MSG message {};
    // PeekMessageW does not wait, so the loop ends as soon as the queue is empty, and the menu is
    // then answered.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quit = true;
            quitCode = message.wParam;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    UINT chosen = 0;
    {
        std::lock_guard lock(table.mutex);
        // Cleared on the quit path too, or later popups would fail as already active.
        table.tracking = false;
        if (!table.answers.empty()) {
            // The answer is used up even if it ends in no choice: after WM_QUIT, on a dismissal,
            // or for an id that is absent, grayed or a separator. The item is looked up only now,
            // as handlers may have changed or destroyed the menu. An empty queue counts as a
            // dismissal.
            const Testing::PopupMenuAnswer answer = table.answers.front();
            table.answers.pop_front();
            if (!quit && !answer.dismiss && IsChoosableMenuItem(FindItemLocked(table, menu, answer.chooseId, false)))
                chosen = answer.chooseId;
        }
    }
    if (notify)
        SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    // The loop above took WM_QUIT off the queue; posting it again lets the thread's outer message
    // loop see it and end.
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    return chosen;
}

// Turns the chosen id into the return value of the TrackPopupMenu functions.
BOOL TrackAndReport(HMENU menu, UINT flags, int x, int y, HWND owner)
{
    // A chosen id of 0 means dismissal or failure; clearing the error first lets the code below
    // tell them apart.
    SetLastError(ERROR_SUCCESS);
    const UINT chosen = RunPopupMenu(menu, flags, x, y, owner);
    if ((flags & TPM_RETURNCMD) != 0)
        return static_cast<BOOL>(chosen);
    if (chosen == 0)
        return GetLastError() == ERROR_SUCCESS ? TRUE : FALSE;
    // Posted, not sent, so the owner handles it after this call returns. Only the low 16 bits of
    // the id fit: 0x12345 arrives as 0x2345.
    if ((flags & TPM_NONOTIFY) == 0)
        PostMessageW(owner, WM_COMMAND, static_cast<WPARAM>(chosen & 0xFFFF), 0);
    return TRUE;
}

} // namespace
} // namespace Win32Compat::Internal

HMENU CreateMenu()
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    return Win32Compat::Internal::NewMenuLocked(table);
}

// The table makes no difference between menu bars and popup menus.
HMENU CreatePopupMenu() { return CreateMenu(); }

BOOL DestroyMenu(HMENU menu)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    if (Win32Compat::Internal::FindMenuLocked(table, menu) == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
    Win32Compat::Internal::DestroyMenuLocked(table, menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    return Win32Compat::Internal::FindMenuLocked(table, menu) != nullptr ? TRUE : FALSE;
}

// Builds the entry completely before adding it, so a failed call leaves the menu unchanged.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCWSTR newItem)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    Win32Compat::Internal::MenuData* data = Win32Compat::Internal::FindMenuLocked(table, menu);
    if (data == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
    Win32Compat::Internal::MenuEntry entry;
    entry.state = flags & Win32Compat::Internal::MenuStateBits;
    // Bit 0x200 is left out because in AppendMenuW flags it means MF_USECHECKBITMAPS on Windows,
    // not a radio check.
    entry.type = flags & (Win32Compat::Internal::MenuTypeBits & ~MFT_RADIOCHECK);
    if ((flags & MF_POPUP) != 0) {
        const auto submenu = reinterpret_cast<HMENU>(idNewItem);
        if (submenu == menu || Win32Compat::Internal::FindMenuLocked(table, submenu) == nullptr)
            return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
        entry.submenu = submenu;
    } else {
        entry.id = static_cast<UINT>(idNewItem);
    }
    // The flags decide what newItem is: a bitmap handle, the caller's own data, nothing for a
    // separator, or else text, which is copied.
    if ((flags & MF_BITMAP) != 0)
        entry.bitmap = reinterpret_cast<HBITMAP>(const_cast<LPWSTR>(newItem));
    else if ((flags & MF_OWNERDRAW) != 0)
        entry.data = reinterpret_cast<ULONG_PTR>(newItem);
    else if ((flags & MF_SEPARATOR) == 0)
        entry.text = Win32Compat::Internal::MenuText(newItem);
    data = Win32Compat::Internal::FindMenuLocked(table, menu);
    data->items.push_back(std::move(entry));
    return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info)
{
    // Accepts the full 80-byte structure and the shorter 72-byte form that ends before hbmpItem.
    if (info == nullptr || (info->cbSize != sizeof(MENUITEMINFOW) && info->cbSize != offsetof(MENUITEMINFOW, hbmpItem)))
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_PARAMETER);
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    Win32Compat::Internal::MenuData* data = Win32Compat::Internal::FindMenuLocked(table, menu);
    if (data == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
    Win32Compat::Internal::MenuEntry entry;
    const UINT mask = info->fMask;
    if ((mask & (MIIM_FTYPE | MIIM_TYPE)) != 0)
        entry.type = info->fType & Win32Compat::Internal::MenuTypeBits;
    // MIIM_TYPE covers type and text together, so it brings text only if the type is not a
    // separator, bitmap or owner-drawn; MIIM_STRING asks for the text by itself.
    if ((mask & MIIM_STRING) != 0 || ((mask & MIIM_TYPE) != 0 && (info->fType & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW)) == 0))
        entry.text = Win32Compat::Internal::MenuText(info->dwTypeData);
    if ((mask & MIIM_STATE) != 0)
        entry.state = info->fState & Win32Compat::Internal::MenuStateBits;
    if ((mask & MIIM_ID) != 0)
        entry.id = info->wID;
    if ((mask & MIIM_DATA) != 0)
        entry.data = info->dwItemData;
    // A caller with the short structure has no hbmpItem, so reading it would run past the caller's
    // memory.
    if ((mask & MIIM_BITMAP) != 0 && info->cbSize == sizeof(MENUITEMINFOW))
        entry.bitmap = info->hbmpItem;
    if ((mask & MIIM_SUBMENU) != 0 && info->hSubMenu != nullptr) {
        if (info->hSubMenu == menu || Win32Compat::Internal::FindMenuLocked(table, info->hSubMenu) == nullptr)
            return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
        entry.submenu = info->hSubMenu;
    }
    // A position past the end appends: with three items, 1 inserts before the second and 9 gives
    // position 3.
    std::size_t position = data->items.size();
    if (byPosition) {
        if (item < data->items.size())
            position = item;
    } else {
        std::size_t index = 0;
        // Looks at this menu's own items only, unlike FindItemLocked, and an unknown id fails
        // instead of appending.
        for (; index < data->items.size(); ++index)
            if (data->items[index].submenu == nullptr && data->items[index].id == item)
                break;
        if (index == data->items.size())
            return Win32Compat::Internal::FailMenu(ERROR_MENU_ITEM_NOT_FOUND);
        position = index;
    }
    data->items.insert(data->items.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    return TRUE;
}

// Fills only the fields that fMask asks for. By id it also finds items in submenus.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info)
{
    if (info == nullptr || (info->cbSize != sizeof(MENUITEMINFOW) && info->cbSize != offsetof(MENUITEMINFOW, hbmpItem)))
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_PARAMETER);
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    if (Win32Compat::Internal::FindMenuLocked(table, menu) == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
    const Win32Compat::Internal::MenuEntry* entry = Win32Compat::Internal::FindItemLocked(table, menu, item, byPosition != FALSE);
    if (entry == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_MENU_ITEM_NOT_FOUND);
    const UINT mask = info->fMask;
    if ((mask & (MIIM_FTYPE | MIIM_TYPE)) != 0)
        info->fType = entry->type;
    if ((mask & MIIM_STATE) != 0)
        info->fState = entry->state;
    if ((mask & MIIM_ID) != 0)
        info->wID = entry->id;
    if ((mask & MIIM_SUBMENU) != 0)
        info->hSubMenu = entry->submenu;
    if ((mask & MIIM_DATA) != 0)
        info->dwItemData = entry->data;
    if ((mask & MIIM_BITMAP) != 0 && info->cbSize == sizeof(MENUITEMINFOW))
        info->hbmpItem = entry->bitmap;
    if ((mask & (MIIM_STRING | MIIM_TYPE)) != 0) {
        const auto length = static_cast<UINT>(entry->text.size());
        // With no buffer, cch returns the text length without the terminator, so a caller
        // allocates one more and asks again.
        if (info->dwTypeData == nullptr || info->cch == 0) {
            info->cch = length;
        } else {
            // One unit is kept for the terminator: "Open" with cch 3 copies "Op" and sets cch to
            // 2. Since cch is not 0 here, the subtraction cannot wrap.
            const UINT copied = length < info->cch - 1 ? length : info->cch - 1;
            entry->text.copy(info->dwTypeData, copied);
            info->dwTypeData[copied] = u'\0';
            info->cch = copied;
        }
    }
    return TRUE;
}

// Removes one item of this menu and destroys its submenu, if it has one. An id is not searched for
// in submenus, and popup entries can be deleted by position only.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    Win32Compat::Internal::MenuData* data = Win32Compat::Internal::FindMenuLocked(table, menu);
    if (data == nullptr)
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_MENU_HANDLE);
    std::size_t index = 0;
    if ((flags & MF_BYPOSITION) != 0) {
        index = position;
    } else {
        while (index < data->items.size() && (data->items[index].submenu != nullptr || data->items[index].id != position))
            ++index;
    }
    if (index >= data->items.size())
        return Win32Compat::Internal::FailMenu(ERROR_MENU_ITEM_NOT_FOUND);
    // Read before the erase, which destroys the entry that holds it.
    const HMENU submenu = data->items[index].submenu;
    data->items.erase(data->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (submenu != nullptr)
        Win32Compat::Internal::DestroyMenuLocked(table, submenu);
    return TRUE;
}

// Changes only the check bit. By id it reaches into submenus. A missing item returns -1 without
// setting an error.
DWORD CheckMenuItem(HMENU menu, UINT idCheckItem, UINT check)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    Win32Compat::Internal::MenuEntry* entry
        = Win32Compat::Internal::FindItemLocked(table, menu, idCheckItem, (check & MF_BYPOSITION) != 0);
    if (entry == nullptr)
        return static_cast<DWORD>(-1);
    const DWORD previous = entry->state & MF_CHECKED;
    entry->state = (entry->state & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

// Returning 0 means the item was enabled, not that the call failed. Enabling an item with
// MF_GRAYED returns 1 and clears the bit.
BOOL EnableMenuItem(HMENU menu, UINT idEnableItem, UINT enable)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    Win32Compat::Internal::MenuEntry* entry
        = Win32Compat::Internal::FindItemLocked(table, menu, idEnableItem, (enable & MF_BYPOSITION) != 0);
    if (entry == nullptr)
        return -1;
    const UINT bits = MF_GRAYED | MF_DISABLED;
    const auto previous = static_cast<BOOL>(entry->state & bits);
    entry->state = (entry->state & ~bits) | (enable & bits);
    return previous;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    const Win32Compat::Internal::MenuEntry* entry
        = Win32Compat::Internal::FindItemLocked(table, menu, id, (flags & MF_BYPOSITION) != 0);
    if (entry == nullptr)
        return static_cast<UINT>(-1);
    // Reached only with MF_BYPOSITION, since a search by id skips popup entries.
    if (entry->submenu != nullptr) {
        const Win32Compat::Internal::MenuData* submenu = Win32Compat::Internal::FindMenuLocked(table, entry->submenu);
        const auto count = static_cast<UINT>(submenu != nullptr ? submenu->items.size() : 0);
        // A grayed submenu with three items gives 0x300 | 0x01 | MF_POPUP = 0x311. The count keeps
        // only its low 8 bits.
        return ((count & 0xFF) << 8) | ((entry->state | entry->type) & 0xFF) | MF_POPUP;
    }
    return entry->state | entry->type;
}

int GetMenuItemCount(HMENU menu)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    const Win32Compat::Internal::MenuData* data = Win32Compat::Internal::FindMenuLocked(table, menu);
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return -1;
    }
    return static_cast<int>(data->items.size());
}

UINT GetMenuItemID(HMENU menu, int position)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    const Win32Compat::Internal::MenuEntry* entry
        = position < 0 ? nullptr : Win32Compat::Internal::FindItemLocked(table, menu, static_cast<UINT>(position), true);
    if (entry == nullptr || entry->submenu != nullptr)
        return static_cast<UINT>(-1);
    return entry->id;
}

// Null stands for a bad menu, a position without an item and an item without a submenu alike, and
// no error is set.
HMENU GetSubMenu(HMENU menu, int position)
{
    Win32Compat::Internal::MenuTable& table = Win32Compat::Internal::Menus();
    std::lock_guard lock(table.mutex);
    const Win32Compat::Internal::MenuEntry* entry
        = position < 0 ? nullptr : Win32Compat::Internal::FindItemLocked(table, menu, static_cast<UINT>(position), true);
    return entry != nullptr ? entry->submenu : nullptr;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*)
{
    return Win32Compat::Internal::TrackAndReport(menu, flags, x, y, owner);
}

// The structure's size is checked before the popup is recorded or an answer used; its exclusion
// rectangle has no effect on the result.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params)
{
    if (params != nullptr && params->cbSize != sizeof(TPMPARAMS))
        return Win32Compat::Internal::FailMenu(ERROR_INVALID_PARAMETER);
    return Win32Compat::Internal::TrackAndReport(menu, flags, x, y, owner);
}

// The edges may cross, as nothing is clamped: left 10 and right 20 with dx -6 become 16 and 14.
BOOL InflateRect(LPRECT rect, int dx, int dy)
{
    if (rect == nullptr)
        return FALSE;
    rect->left -= dx;
    rect->top -= dy;
    rect->right += dx;
    rect->bottom += dy;
    return TRUE;
}

namespace Win32Compat::Testing {

void AnswerNextPopupMenu(PopupMenuAnswer answer)
{
    Internal::MenuTable& table = Internal::Menus();
    std::lock_guard lock(table.mutex);
    table.answers.push_back(answer);
}

// Hands over the records and leaves the list empty, so each popup is reported once.
std::vector<PopupMenuRecord> TakePopupMenus()
{
    Internal::MenuTable& table = Internal::Menus();
    std::lock_guard lock(table.mutex);
    return std::exchange(table.shown, {});
}

// Clears queued answers, records and the tracking flag; the menus and the handle counter stay, so
// existing handles remain valid.
void ResetPopupMenus()
{
    Internal::MenuTable& table = Internal::Menus();
    std::lock_guard lock(table.mutex);
    table.answers.clear();
    table.shown.clear();
    table.tracking = false;
}

} // namespace Win32Compat::Testing
