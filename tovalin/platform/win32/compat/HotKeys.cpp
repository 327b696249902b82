/*
 * Keeps one process-wide table of registered hot keys and turns a key going down into a WM_HOTKEY
 * message for the window or thread that registered it. RegisterHotKey checks the table, asks the
 * desktop for a grab and only then adds the entry. UnregisterHotKey, the end of a window,
 * ClearHotKeys and a failed post to a thread take entries out and give their grabs back. Entries
 * marked foreign stand for another process's keys: they block a combination, but have no grab here
 * and get no message.
 */
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserHotKeys.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"
#include "tovalin/platform/win32/compat/WindowStateTesting.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Win32Compat::Internal {

namespace {

// MOD_NOREPEAT is left out, so it does not make a combination different: MOD_CONTROL and
// MOD_CONTROL | MOD_NOREPEAT with the same key collide.
constexpr UINT HotKeyModifierMask = MOD_ALT | MOD_CONTROL | MOD_SHIFT | MOD_WIN;

// RegisterHotKey takes `registering` before `mutex`. The desktop's grab runs with only
// `registering` held, so DeliverHotKey can still search the table meanwhile.
struct HotKeyTable {
    std::mutex mutex;
    std::vector<Testing::RegisteredHotKey> entries;
    // Held from the check of a combination to its entry, across the
    // desktop's grab (which takes no lock of the layer): one registration
    // of a combination at a time.
    std::mutex registering;
};

HotKeyTable& HotKeys()
{
    // Never destroyed: windows may go while statics are torn down.
    static auto* table = new HotKeyTable();
    return *table;
}

bool SameCombination(const Testing::RegisteredHotKey& entry, UINT modifiers, UINT virtualKey)
{
    return entry.virtualKey == virtualKey && (entry.modifiers & HotKeyModifierMask) == (modifiers & HotKeyModifierMask);
}

// Takes the entries that `gone` names out of the table.
template<typename Predicate> std::vector<Testing::RegisteredHotKey> TakeHotKeys(Predicate gone)
{
    HotKeyTable& table = HotKeys();
    std::vector<Testing::RegisteredHotKey> taken;
    std::lock_guard lock(table.mutex);
    // The entries that stay keep their order of registration; those to go gather from `kept` on
    // and are copied out before the erase.
    auto kept = std::stable_partition(table.entries.begin(), table.entries.end(),
        [&](const Testing::RegisteredHotKey& entry) { return !gone(entry); });
    taken.assign(kept, table.entries.end());
    table.entries.erase(kept, table.entries.end());
    return taken;
}

// The desktop's grabs go with their entries, after the table's lock.
void ReleaseDesktopHotKeys(const std::vector<Testing::RegisteredHotKey>& entries)
{
    for (const Testing::RegisteredHotKey& entry : entries) {
        // HoldForeignHotKey adds its entries without a grab, so there is none to give back.
        if (!entry.foreign)
            DesktopBridge::ReleaseHotKey(entry.modifiers, entry.virtualKey);
    }
}

void ReleaseHotKeysOfWindow(HWND window, DWORD)
{
    ReleaseDesktopHotKeys(
        TakeHotKeys([&](const Testing::RegisteredHotKey& entry) { return entry.window == window; }));
}

// The flag exists only to run the lambda during static initialisation, which adds the observer
// without a call from elsewhere.
const bool hotKeyObserverAdded = [] {
    AddWindowDestroyedObserver(ReleaseHotKeysOfWindow);
    return true;
}();

} // namespace

bool DeliverHotKey(UINT virtualKey, UINT modifiers, bool repeat)
{
    Testing::RegisteredHotKey target;
    {
        HotKeyTable& table = HotKeys();
        std::lock_guard lock(table.mutex);
        auto found = std::find_if(table.entries.begin(), table.entries.end(),
            [&](const Testing::RegisteredHotKey& entry) { return SameCombination(entry, modifiers, virtualKey); });
        if (found == table.entries.end())
            return false;
        // Copied, because another thread may erase or move the entry once the lock is let go, and
        // the posts below run without it.
        target = *found;
    }
    // Another process's hot key takes the key there.
    if (target.foreign)
        return true;
    // MOD_NOREPEAT is read from the entry: `modifiers` tells only which keys are held.
    if (repeat && (target.modifiers & MOD_NOREPEAT) != 0)
        return true;
    {
        // A hot key is input this process received: it may take the foreground.
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        StateTablesLocked().lastInputProcess = GetCurrentProcessId();
    }
    const WPARAM id = static_cast<WPARAM>(target.id);
    // The low word carries the modifiers and the high word the key: MOD_CONTROL | MOD_SHIFT (6)
    // with key 0x41 gives 0x00410006.
    const LPARAM keys = static_cast<LPARAM>((modifiers & HotKeyModifierMask) | (virtualKey << 16));
    // A failed post to a window answers false and leaves the entry in the table;
    // ReleaseHotKeysOfWindow takes it out when the window is destroyed.
    if (target.window != nullptr)
        return PostMessageW(target.window, WM_HOTKEY, id, keys) != FALSE;
    if (PostThreadMessageW(target.threadId, WM_HOTKEY, id, keys))
        return true;
    // The registering thread ended: its hot keys went with it.
    ReleaseDesktopHotKeys(TakeHotKeys([&](const Testing::RegisteredHotKey& entry) {
        // Entries bound to a window are passed over even if the same thread made them, as they go
        // with their window.
        return entry.window == nullptr && entry.threadId == target.threadId && !entry.foreign;
    }));
    return false;
}

} // namespace Win32Compat::Internal

BOOL RegisterHotKey(HWND window, int id, UINT modifiers, UINT virtualKey)
{
    namespace Internal = Win32Compat::Internal;
    if (window != nullptr) {
        // The thread is copied out so that the window manager's lock is gone before the hot key
        // locks are taken.
        DWORD windowThread = 0;
        {
            Internal::WindowManager& manager = Internal::Manager();
            std::lock_guard lock(manager.mutex);
            Internal::Window* found = Internal::FindWindowLocked(manager, window);
            if (found == nullptr)
                return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
            windowThread = found->threadId;
        }
        if (windowThread != GetCurrentThreadId())
            return FailWithLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    }
    Internal::HotKeyTable& table = Internal::HotKeys();
    std::lock_guard registering(table.registering);
    {
        std::lock_guard lock(table.mutex);
        const bool taken = std::any_of(table.entries.begin(), table.entries.end(),
            [&](const auto& entry) { return Internal::SameCombination(entry, modifiers, virtualKey); });
        if (taken)
            return FailWithLastError(ERROR_HOTKEY_ALREADY_REGISTERED);
    }
    // Another client of the desktop may hold the key.
    const DWORD grabbed = Internal::DesktopBridge::GrabHotKey(modifiers, virtualKey);
    // Nothing has been added yet, so a refused grab needs no undoing.
    if (grabbed != ERROR_SUCCESS)
        return FailWithLastError(grabbed);
    // The combination is not checked again: `registering` is still held and keeps other
    // RegisterHotKey calls out.
    std::lock_guard lock(table.mutex);
    // The modifiers are stored whole, since DeliverHotKey needs the MOD_NOREPEAT bit. A repeated
    // window and id is accepted with another combination; UnregisterHotKey then removes the older
    // entry first.
    table.entries.push_back({ window, GetCurrentThreadId(), id, modifiers, virtualKey, false });
    return TRUE;
}

BOOL UnregisterHotKey(HWND window, int id)
{
    namespace Internal = Win32Compat::Internal;
    if (window != nullptr && !IsWindow(window))
        return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
    const DWORD thread = GetCurrentThreadId();
    Internal::HotKeyTable& table = Internal::HotKeys();
    Win32Compat::Testing::RegisteredHotKey removed;
    {
        std::lock_guard lock(table.mutex);
        auto found = std::find_if(table.entries.begin(), table.entries.end(), [&](const auto& entry) {
            // Without a window the calling thread must match too, because several threads may use
            // the same id.
            return !entry.foreign && entry.window == window && entry.id == id
                && (window != nullptr || entry.threadId == thread);
        });
        if (found == table.entries.end())
            return FailWithLastError(ERROR_HOTKEY_NOT_REGISTERED);
        removed = *found;
        table.entries.erase(found);
    }
    // Done after the table's lock is released, with the values copied from the erased entry.
    Internal::DesktopBridge::ReleaseHotKey(removed.modifiers, removed.virtualKey);
    return TRUE;
}

namespace Win32Compat::Testing {

// Skips both the check for a taken combination and the desktop's grab; from then on RegisterHotKey
// refuses the combination and DeliverHotKey swallows it.
void HoldForeignHotKey(UINT modifiers, UINT virtualKey)
{
    Internal::HotKeyTable& table = Internal::HotKeys();
    std::lock_guard lock(table.mutex);
    table.entries.push_back({ nullptr, 0, 0, modifiers, virtualKey, true });
}

void ReleaseForeignHotKeys()
{
    Internal::HotKeyTable& table = Internal::HotKeys();
    std::lock_guard lock(table.mutex);
    std::erase_if(table.entries, [](const RegisteredHotKey& entry) { return entry.foreign; });
}

std::vector<RegisteredHotKey> RegisteredHotKeys()
{
    Internal::HotKeyTable& table = Internal::HotKeys();
    std::lock_guard lock(table.mutex);
    // A copy made under the lock, so the caller's list does not follow later changes.
    return table.entries;
}

} // namespace Win32Compat::Testing

void Win32Compat::Internal::ClearHotKeys()
{
    // Foreign entries are dropped as well, though only the others have a grab to release.
    ReleaseDesktopHotKeys(TakeHotKeys([](const Testing::RegisteredHotKey&) { return true; }));
}
