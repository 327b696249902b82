#include "tovalin/platform/win32/compat/WindowStateTables.h"
#include "tovalin/platform/win32/compat/Threads.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/GdiState.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinEventDelivery.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WinUserPaint.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <vector>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

// Never a handle of the table, whose handles start at 0x10010.
constexpr std::uintptr_t DesktopWindowValue = 0x10000;

DWORD OwnProcessId()
{
    return static_cast<DWORD>(getpid());
}

// The threads joined to `thread` by AttachThreadInput, itself included.
std::vector<DWORD> InputGroupOfLocked(const WindowStateTables& tables, DWORD thread)
{
    std::vector<DWORD> group { thread };
    for (std::size_t next = 0; next < group.size(); ++next) {
        for (const auto& [from, to] : tables.attachments) {
            const DWORD current = group[next];
            const DWORD other = from == current ? to : to == current ? from : 0;
            if (other != 0 && std::find(group.begin(), group.end(), other) == group.end())
                group.push_back(other);
        }
    }
    return group;
}

DWORD InputGroupKeyLocked(const WindowStateTables& tables, DWORD thread)
{
    const std::vector<DWORD> group = InputGroupOfLocked(tables, thread);
    return *std::min_element(group.begin(), group.end());
}

ThreadInputState& InputStateLocked(WindowStateTables& tables, DWORD thread)
{
    return tables.inputs[InputGroupKeyLocked(tables, thread)];
}

bool SameInputGroupLocked(const WindowStateTables& tables, DWORD first, DWORD second)
{
    return InputGroupKeyLocked(tables, first) == InputGroupKeyLocked(tables, second);
}

bool IsLiveWindowLocked(WindowManager& manager, HWND handle)
{
    return handle != nullptr && FindWindowLocked(manager, handle) != nullptr;
}

bool IsShownTopLevel(const Window& window)
{
    return window.IsTopLevel() && (window.style & WS_VISIBLE) != 0;
}

// The window that takes over the foreground when `leaving` gives it up: the
// next shown, restored, enabled top-level window below it.
Window* NextActivationCandidateLocked(WindowManager& manager, HWND leaving)
{
    const std::vector<HWND> order = TopLevelWindowsLocked(manager);
    auto position = std::find(order.begin(), order.end(), leaving);
    if (position == order.end())
        return nullptr;
    for (++position; position != order.end(); ++position) {
        Window* candidate = FindWindowLocked(manager, *position);
        if (candidate == nullptr || !IsShownTopLevel(*candidate) || candidate->destroying)
            continue;
        if ((candidate->style & (WS_MINIMIZE | WS_DISABLED)) != 0 || (candidate->exStyle & WS_EX_NOACTIVATE) != 0)
            continue;
        if (candidate->cloakedByApp || candidate->cloakedByShell)
            continue;
        return candidate;
    }
    return nullptr;
}

void ForgetWindowStateOf(HWND window, DWORD)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    WindowStateTables& tables = StateTablesLocked();
    if (tables.foreground == window)
        tables.foreground = nullptr;
    if (tables.shell == window)
        tables.shell = nullptr;
    for (auto& [key, input] : tables.inputs) {
        if (input.active == window)
            input.active = nullptr;
        if (input.focus == window)
            input.focus = nullptr;
    }
}

const bool windowStateObserverAdded = [] {
    AddWindowDestroyedObserver(ForgetWindowStateOf);
    return true;
}();

// Whether `window` is `ancestor` or lies inside it.
bool IsSelfOrDescendantLocked(WindowManager& manager, HWND window, HWND ancestor)
{
    Window* current = FindWindowLocked(manager, window);
    while (current != nullptr) {
        if (current->handle == ancestor)
            return true;
        if ((current->style & WS_CHILD) == 0)
            return false;
        current = FindWindowLocked(manager, current->parent);
    }
    return false;
}

// Owned windows stay above their owners: the windows a moved owner owns go
// with it to just above it, any other that fell below its owner (within the
// same band) goes just above that, and the order is renumbered.
void KeepOwnedAboveOwnersLocked(WindowManager& manager, HWND movedOwner = nullptr)
{
    std::vector<HWND> order = TopLevelWindowsLocked(manager);
    bool moved = false;
    if (movedOwner != nullptr) {
        std::vector<HWND> owners { movedOwner };
        std::vector<HWND> carried;
        for (std::size_t next = 0; next < owners.size(); ++next) {
            for (HWND handle : order) {
                Window* candidate = FindWindowLocked(manager, handle);
                if (candidate != nullptr && candidate->parent == owners[next]
                    && std::find(owners.begin(), owners.end(), handle) == owners.end())
                    owners.push_back(handle);
            }
        }
        for (HWND handle : order) {
            if (handle != movedOwner && std::find(owners.begin(), owners.end(), handle) != owners.end())
                carried.push_back(handle);
        }
        if (!carried.empty()) {
            std::erase_if(order, [&](HWND handle) {
                return std::find(carried.begin(), carried.end(), handle) != carried.end();
            });
            order.insert(std::find(order.begin(), order.end(), movedOwner), carried.begin(), carried.end());
            moved = true;
        }
    }
    for (std::size_t pass = 0; pass < order.size(); ++pass) {
        bool changed = false;
        for (std::size_t index = 0; index < order.size(); ++index) {
            Window* owned = FindWindowLocked(manager, order[index]);
            if (owned == nullptr || owned->parent == nullptr)
                continue;
            const auto owner = std::find(order.begin(), order.end(), owned->parent);
            if (owner == order.end() || static_cast<std::size_t>(owner - order.begin()) > index)
                continue;
            Window* ownerWindow = FindWindowLocked(manager, *owner);
            if (ownerWindow == nullptr || (ownerWindow->exStyle & WS_EX_TOPMOST) != (owned->exStyle & WS_EX_TOPMOST))
                continue;
            // The owner is above: move the owned window to just above it.
            const HWND handle = order[index];
            order.erase(order.begin() + static_cast<std::ptrdiff_t>(index));
            order.insert(std::find(order.begin(), order.end(), ownerWindow->handle), handle);
            changed = moved = true;
        }
        if (!changed)
            break;
    }
    if (!moved)
        return;
    const auto base = static_cast<std::int64_t>(manager.nextCreationOrder);
    manager.nextCreationOrder += order.size() + 1;
    const auto count = static_cast<std::int64_t>(order.size());
    for (std::int64_t index = 0; index < count; ++index) {
        if (Window* entry = FindWindowLocked(manager, order[static_cast<std::size_t>(index)]))
            entry->zOrder = base + count - index;
    }
}

// Places a top-level window just below `after` in the Z order.
void PlaceBelowLocked(WindowManager& manager, Window& window, HWND after)
{
    std::vector<HWND> order = TopLevelWindowsLocked(manager);
    std::erase(order, window.handle);
    auto position = std::find(order.begin(), order.end(), after);
    if (position == order.end())
        return;
    order.insert(position + 1, window.handle);
    // Renumber every top-level window, above every place handed out so far.
    const auto base = static_cast<std::int64_t>(manager.nextCreationOrder);
    manager.nextCreationOrder += order.size() + 1;
    const auto count = static_cast<std::int64_t>(order.size());
    for (std::int64_t index = 0; index < count; ++index) {
        if (Window* entry = FindWindowLocked(manager, order[static_cast<std::size_t>(index)]))
            entry->zOrder = base + count - index;
    }
    KeepOwnedAboveOwnersLocked(manager, window.handle);
}

void LowerToBottomLocked(WindowManager& manager, Window& window)
{
    std::int64_t lowest = window.zOrder;
    for (const auto& [value, entry] : manager.windows) {
        if (entry->IsTopLevel())
            lowest = std::min(lowest, entry->zOrder);
    }
    window.zOrder = lowest - 1;
    KeepOwnedAboveOwnersLocked(manager, window.handle);
}

} // namespace

WindowStateTables& StateTablesLocked()
{
    // Never destroyed: windows may go during static destruction.
    static WindowStateTables* tables = new WindowStateTables();
    return *tables;
}

HWND FocusOfThreadLocked(DWORD thread)
{
    return InputStateLocked(StateTablesLocked(), thread).focus;
}

Window* RootWindowLocked(WindowManager& manager, Window* window)
{
    while (window != nullptr && (window->style & WS_CHILD) != 0) {
        Window* parent = FindWindowLocked(manager, window->parent);
        if (parent == nullptr)
            break;
        window = parent;
    }
    return window;
}

void RaiseWindowLocked(WindowManager& manager, Window& window)
{
    if (!window.IsTopLevel())
        return;
    window.zOrder = static_cast<std::int64_t>(manager.nextCreationOrder++);
    KeepOwnedAboveOwnersLocked(manager);
}

bool MayTakeForegroundLocked(WindowManager& manager)
{
    WindowStateTables& tables = StateTablesLocked();
    Window* current = FindWindowLocked(manager, tables.foreground);
    return current == nullptr || current->processId == OwnProcessId() || tables.lastInputProcess == OwnProcessId();
}

void NoteInputReceiverLocked(WindowManager& manager, HWND window)
{
    if (Window* found = FindWindowLocked(manager, window))
        StateTablesLocked().lastInputProcess = found->processId;
}

void NoteUserActivationLocked(Window& window)
{
    StateTablesLocked().lastInputProcess = window.processId;
}

void NoteInputElsewhere()
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    StateTablesLocked().lastInputProcess = 0;
}

ActivationChange ActivateLocked(WindowManager& manager, Window& window, bool foreground)
{
    WindowStateTables& tables = StateTablesLocked();
    ThreadInputState& input = InputStateLocked(tables, window.threadId);
    input.active = window.handle;
    if (input.focus == nullptr || !IsSelfOrDescendantLocked(manager, input.focus, window.handle))
        input.focus = window.handle;
    RaiseWindowLocked(manager, window);
    ActivationChange change;
    if (foreground && tables.foreground != window.handle) {
        tables.foreground = window.handle;
        change.foregroundChanged = true;
        change.foreground = window.handle;
    }
    return change;
}

ActivationChange DeactivateLocked(WindowManager& manager, HWND window)
{
    WindowStateTables& tables = StateTablesLocked();
    Window* leaving = FindWindowLocked(manager, window);
    if (leaving == nullptr)
        return {};
    ThreadInputState& input = InputStateLocked(tables, leaving->threadId);
    if (input.active == window) {
        input.active = nullptr;
        if (input.focus != nullptr && IsSelfOrDescendantLocked(manager, input.focus, window))
            input.focus = nullptr;
    }
    if (tables.foreground != window)
        return {};
    ActivationChange change;
    change.foregroundChanged = true;
    tables.foreground = nullptr;
    if (Window* next = NextActivationCandidateLocked(manager, window)) {
        ThreadInputState& nextInput = InputStateLocked(tables, next->threadId);
        nextInput.active = next->handle;
        if (nextInput.focus == nullptr || !IsSelfOrDescendantLocked(manager, nextInput.focus, next->handle))
            nextInput.focus = next->handle;
        tables.foreground = next->handle;
        change.foreground = next->handle;
    }
    return change;
}

void AnnounceActivation(const ActivationChange& change)
{
    if (change.foregroundChanged && change.foreground != nullptr)
        RaiseWinEvent(EVENT_SYSTEM_FOREGROUND, change.foreground, OBJID_WINDOW, CHILDID_SELF);
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Internal {

bool InsertAfterNamesWindow(HWND insertAfter)
{
    return insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST
        && insertAfter != HWND_NOTOPMOST;
}

ActivationChange ApplyOrderAndActivationLocked(WindowManager& manager, Window& found, HWND insertAfter, UINT flags)
{
    ActivationChange change;
    const HWND window = found.handle;
    const bool reorder = (flags & SWP_NOZORDER) == 0;
    const bool insertsAfterWindow = reorder && InsertAfterNamesWindow(insertAfter);
    if ((flags & SWP_SHOWWINDOW) != 0)
        found.style |= WS_VISIBLE;
    if ((flags & SWP_HIDEWINDOW) != 0)
        found.style &= ~WS_VISIBLE;
    if (reorder && !found.IsTopLevel()) {
        // Siblings: higher is nearer the top, as for top-level windows.
        if (insertAfter == HWND_BOTTOM) {
            std::int64_t lowest = found.zOrder;
            for (const auto& [value, entry] : manager.windows) {
                if (entry->parent == found.parent && (entry->style & WS_CHILD) != 0)
                    lowest = std::min(lowest, entry->zOrder);
            }
            found.zOrder = lowest - 1;
        } else if (!insertsAfterWindow) {
            found.zOrder = static_cast<std::int64_t>(manager.nextCreationOrder++);
        } else if (Window* after = FindWindowLocked(manager, insertAfter)) {
            // Just below `after`: every sibling above it moves up by one place.
            const std::int64_t place = after->zOrder;
            for (const auto& [value, entry] : manager.windows) {
                if (entry->parent == found.parent && (entry->style & WS_CHILD) != 0 && entry->zOrder >= place)
                    entry->zOrder += 2;
            }
            found.zOrder = after->zOrder - 1;
        }
    } else if (reorder) {
        if (insertAfter == HWND_TOPMOST) {
            found.exStyle |= WS_EX_TOPMOST;
            RaiseWindowLocked(manager, found);
        } else if (insertAfter == HWND_NOTOPMOST) {
            // A window that is not topmost stays where it is.
            if ((found.exStyle & WS_EX_TOPMOST) != 0) {
                found.exStyle &= ~WS_EX_TOPMOST;
                RaiseWindowLocked(manager, found);
            }
        } else if (insertAfter == HWND_TOP) {
            RaiseWindowLocked(manager, found);
        } else if (insertAfter == HWND_BOTTOM) {
            // At the bottom a window loses its topmost place.
            found.exStyle &= ~WS_EX_TOPMOST;
            LowerToBottomLocked(manager, found);
        } else {
            PlaceBelowLocked(manager, found, insertAfter);
        }
    }
    if ((flags & SWP_HIDEWINDOW) != 0) {
        change = DeactivateLocked(manager, window);
    } else if ((flags & SWP_NOACTIVATE) == 0 && found.IsTopLevel() && (found.style & WS_VISIBLE) != 0) {
        const bool foreground = MayTakeForegroundLocked(manager);
        change = ActivateLocked(manager, found, foreground);
        // Activation raises the window; an explicit place other than the top stays.
        if (reorder && insertAfter == HWND_BOTTOM)
            LowerToBottomLocked(manager, found);
        else if (insertsAfterWindow)
            PlaceBelowLocked(manager, found, insertAfter);
    }
    return change;
}

ActivationSnapshot TakeActivationSnapshotLocked(WindowManager& manager)
{
    WindowStateTables& tables = StateTablesLocked();
    ActivationSnapshot snapshot;
    snapshot.thread = GetCurrentThreadId();
    const ThreadInputState& input = InputStateLocked(tables, snapshot.thread);
    snapshot.active = IsLiveWindowLocked(manager, input.active) ? input.active : nullptr;
    snapshot.focus = IsLiveWindowLocked(manager, input.focus) ? input.focus : nullptr;
    if (Window* foreground = FindWindowLocked(manager, tables.foreground)) {
        snapshot.foreground = foreground->handle;
        snapshot.foregroundThread = foreground->threadId;
    }
    return snapshot;
}

} // namespace Win32Compat::Internal

BOOL IsWindowEnabled(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return (found->style & WS_DISABLED) == 0 ? TRUE : FALSE;
}

BOOL EnableWindow(HWND window, BOOL enable)
{
    namespace Internal = Win32Compat::Internal;
    bool wasDisabled = false;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindWindowLocked(manager, window);
        if (found == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasDisabled = (found->style & WS_DISABLED) != 0;
        if (enable) {
            found->style &= ~WS_DISABLED;
        } else {
            found->style |= WS_DISABLED;
            // A disabled window cannot keep the keyboard focus.
            Internal::ThreadInputState& input = Internal::InputStateLocked(Internal::StateTablesLocked(), found->threadId);
            if (input.focus != nullptr && Internal::IsSelfOrDescendantLocked(manager, input.focus, window))
                input.focus = nullptr;
        }
    }
    if (wasDisabled == (enable != FALSE))
        SendMessageW(window, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsIconic(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    return found != nullptr && (found->style & WS_MINIMIZE) != 0 ? TRUE : FALSE;
}

BOOL IsZoomed(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* found = Internal::FindWindowLocked(manager, window);
    return found != nullptr && (found->style & WS_MAXIMIZE) != 0 ? TRUE : FALSE;
}

HWND GetDesktopWindow()
{
    return reinterpret_cast<HWND>(Win32Compat::Internal::DesktopWindowValue);
}

HWND GetShellWindow()
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const HWND shell = Internal::StateTablesLocked().shell;
    return Internal::IsLiveWindowLocked(manager, shell) ? shell : nullptr;
}

HWND GetForegroundWindow()
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const HWND foreground = Internal::StateTablesLocked().foreground;
    return Internal::IsLiveWindowLocked(manager, foreground) ? foreground : nullptr;
}

BOOL SetForegroundWindow(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::ActivationChange change;
    Internal::ActivationSnapshot before;
    Internal::WindowManager& manager = Internal::Manager();
    // The top-level window to activate; null, with the last error set where
    // Windows sets one, when the call fails.
    const auto targetLocked = [&manager](HWND handle) -> Internal::Window* {
        Internal::Window* found = Internal::RootWindowLocked(manager, Internal::FindWindowLocked(manager, handle));
        if (found == nullptr || !found->IsTopLevel()) {
            FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // Windows refuses without an error code; the taskbar button would flash.
        if (!Internal::MayTakeForegroundLocked(manager))
            return nullptr;
        return found;
    };
    HWND target = nullptr;
    {
        std::lock_guard lock(manager.mutex);
        const Internal::Window* found = targetLocked(window);
        if (found == nullptr)
            return FALSE;
        target = found->handle;
    }
    // Told before the foreground moves: a focus change the desktop made
    // earlier, read by its event thread only afterwards, must not take the
    // foreground back from this window.
    Internal::DesktopBridge::NoteActivation(target);
    {
        std::lock_guard lock(manager.mutex);
        before = Internal::TakeActivationSnapshotLocked(manager);
        Internal::Window* found = targetLocked(target);
        if (found == nullptr)
            return FALSE;
        change = Internal::ActivateLocked(manager, *found, true);
    }
    Internal::AnnounceActivation(change);
    Internal::DesktopBridge::ActivateWindow(target);
    Internal::ActivationSnapshot after;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        after = Internal::TakeActivationSnapshotLocked(Internal::Manager());
    }
    Internal::SendActivationMessages(before, after);
    return TRUE;
}

HWND GetActiveWindow()
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const HWND active = Internal::InputStateLocked(Internal::StateTablesLocked(), GetCurrentThreadId()).active;
    return Internal::IsLiveWindowLocked(manager, active) ? active : nullptr;
}

HWND SetActiveWindow(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::ActivationChange change;
    Internal::ActivationSnapshot before;
    HWND previous = nullptr;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        before = Internal::TakeActivationSnapshotLocked(manager);
        Internal::WindowStateTables& tables = Internal::StateTablesLocked();
        Internal::ThreadInputState& input = Internal::InputStateLocked(tables, GetCurrentThreadId());
        previous = Internal::IsLiveWindowLocked(manager, input.active) ? input.active : nullptr;
        if (window == nullptr) {
            if (previous != nullptr)
                change = Internal::DeactivateLocked(manager, previous);
        } else {
            Internal::Window* found = Internal::RootWindowLocked(manager, Internal::FindWindowLocked(manager, window));
            if (found == nullptr || !found->IsTopLevel()) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            // Only windows of the calling thread's input group.
            if (!Internal::SameInputGroupLocked(tables, found->threadId, GetCurrentThreadId()))
                return nullptr;
            Internal::Window* foreground = Internal::FindWindowLocked(manager, tables.foreground);
            const bool holdsForeground = foreground == nullptr
                || Internal::SameInputGroupLocked(tables, foreground->threadId, found->threadId);
            change = Internal::ActivateLocked(
                manager, *found, holdsForeground && Internal::MayTakeForegroundLocked(manager));
        }
    }
    Internal::AnnounceActivation(change);
    Internal::ActivationSnapshot after;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        after = Internal::TakeActivationSnapshotLocked(Internal::Manager());
    }
    Internal::SendActivationMessages(before, after);
    return previous;
}

HWND GetFocus()
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const HWND focus = Internal::InputStateLocked(Internal::StateTablesLocked(), GetCurrentThreadId()).focus;
    return Internal::IsLiveWindowLocked(manager, focus) ? focus : nullptr;
}

HWND SetFocus(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::ActivationChange change;
    Internal::ActivationSnapshot before;
    HWND previous = nullptr;
    {
        Internal::WindowManager& manager = Internal::Manager();
        std::lock_guard lock(manager.mutex);
        before = Internal::TakeActivationSnapshotLocked(manager);
        Internal::WindowStateTables& tables = Internal::StateTablesLocked();
        Internal::ThreadInputState& input = Internal::InputStateLocked(tables, GetCurrentThreadId());
        previous = Internal::IsLiveWindowLocked(manager, input.focus) ? input.focus : nullptr;
        if (window == nullptr) {
            input.focus = nullptr;
        } else {
            Internal::Window* found = Internal::FindWindowLocked(manager, window);
            if (found == nullptr || found->messageOnly) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return nullptr;
            }
            if (!Internal::SameInputGroupLocked(tables, found->threadId, GetCurrentThreadId()))
                return nullptr;
            // Focus inside a window that is not active activates its top-level window first.
            Internal::Window* root = Internal::RootWindowLocked(manager, found);
            if (root != nullptr && root->IsTopLevel() && input.active != root->handle) {
                Internal::Window* foreground = Internal::FindWindowLocked(manager, tables.foreground);
                const bool holdsForeground = foreground == nullptr
                    || Internal::SameInputGroupLocked(tables, foreground->threadId, root->threadId);
                change = Internal::ActivateLocked(
                    manager, *root, holdsForeground && Internal::MayTakeForegroundLocked(manager));
            }
            Internal::InputStateLocked(tables, GetCurrentThreadId()).focus = window;
        }
    }
    Internal::AnnounceActivation(change);
    Internal::ActivationSnapshot after;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        after = Internal::TakeActivationSnapshotLocked(Internal::Manager());
    }
    Internal::SendActivationMessages(before, after);
    return previous;
}

BOOL IsChild(HWND parent, HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    Internal::Window* current = Internal::FindWindowLocked(manager, window);
    while (current != nullptr && (current->style & WS_CHILD) != 0) {
        if (current->parent == parent)
            return parent != nullptr ? TRUE : FALSE;
        current = Internal::FindWindowLocked(manager, current->parent);
    }
    return FALSE;
}

BOOL AttachThreadInput(DWORD attachThreadId, DWORD attachToThreadId, BOOL attach)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::lock_guard lock(manager.mutex);
    const auto hasQueue = [&](DWORD thread) {
        auto found = manager.queues.find(thread);
        return found != manager.queues.end() && found->second->alive;
    };
    if (attachThreadId == attachToThreadId || !hasQueue(attachThreadId) || !hasQueue(attachToThreadId))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    Internal::WindowStateTables& tables = Internal::StateTablesLocked();
    const std::pair<DWORD, DWORD> link { attachThreadId, attachToThreadId };
    auto existing = std::find(tables.attachments.begin(), tables.attachments.end(), link);
    if (attach) {
        if (existing != tables.attachments.end())
            return TRUE;
        const DWORD fromKey = Internal::InputGroupKeyLocked(tables, attachThreadId);
        const DWORD toKey = Internal::InputGroupKeyLocked(tables, attachToThreadId);
        const Internal::ThreadInputState from = tables.inputs[fromKey];
        const Internal::ThreadInputState to = tables.inputs[toKey];
        tables.inputs.erase(fromKey);
        tables.inputs.erase(toKey);
        tables.attachments.push_back(link);
        // The joined group keeps the state of the group it attached to.
        tables.inputs[Internal::InputGroupKeyLocked(tables, attachThreadId)] = to.active != nullptr ? to : from;
        return TRUE;
    }
    if (existing == tables.attachments.end())
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const DWORD oldKey = Internal::InputGroupKeyLocked(tables, attachThreadId);
    const Internal::ThreadInputState shared = tables.inputs[oldKey];
    tables.inputs.erase(oldKey);
    tables.attachments.erase(existing);
    // Each group left keeps the active and focus windows of its own threads.
    for (DWORD thread : { attachThreadId, attachToThreadId }) {
        const std::vector<DWORD> group = Internal::InputGroupOfLocked(tables, thread);
        const auto owns = [&](HWND handle) {
            Internal::Window* found = Internal::FindWindowLocked(manager, handle);
            return found != nullptr && std::find(group.begin(), group.end(), found->threadId) != group.end();
        };
        Internal::ThreadInputState& input = Internal::InputStateLocked(tables, thread);
        input.active = owns(shared.active) ? shared.active : input.active;
        input.focus = owns(shared.focus) ? shared.focus : input.focus;
    }
    return TRUE;
}

namespace Win32Compat::Internal {

HWND WindowFromPointPassing(POINT point, std::span<const HWND> passed)
{
    const auto isPassed = [&](HWND handle) { return std::find(passed.begin(), passed.end(), handle) != passed.end(); };
    // Top-level windows whose colour key showed at the point: the pointer
    // goes through those pixels.
    std::vector<HWND> keyedThrough;
    for (;;) {
        HWND found = nullptr;
        HWND keyed = nullptr;
        COLORREF key = 0;
        POINT inKeyed {};
        {
            WindowManager& manager = Manager();
            std::lock_guard lock(manager.mutex);
            for (HWND handle : TopLevelWindowsLocked(manager)) {
                const Window* window = FindWindowLocked(manager, handle);
                if (window == nullptr || !IsShownTopLevel(*window))
                    continue;
                if ((window->style & (WS_MINIMIZE | WS_DISABLED)) != 0 || window->cloakedByApp || window->cloakedByShell)
                    continue;
                // A layered, transparent window lets the mouse through, and so
                // does a layered window shown wholly transparent.
                const DWORD clickThrough = WS_EX_LAYERED | WS_EX_TRANSPARENT;
                if ((window->exStyle & clickThrough) == clickThrough)
                    continue;
                const bool layered = (window->exStyle & WS_EX_LAYERED) != 0 && window->layeredAttributesSet;
                if (layered && (window->layeredFlags & LWA_ALPHA) != 0 && window->layeredAlpha == 0)
                    continue;
                if (!PtInRect(&window->rect, point)
                    || std::find(keyedThrough.begin(), keyedThrough.end(), handle) != keyedThrough.end())
                    continue;
                // Down into the topmost shown, enabled child under the point,
                // level by level; a window passed over counts as absent.
                found = isPassed(handle) ? nullptr : handle;
                for (HWND level = handle; level != nullptr;) {
                    const Window* best = nullptr;
                    for (const auto& [value, child] : manager.windows) {
                        if (child->parent != level || (child->style & WS_CHILD) == 0 || isPassed(child->handle))
                            continue;
                        if ((child->style & (WS_VISIBLE | WS_DISABLED)) != WS_VISIBLE || !PtInRect(&child->rect, point))
                            continue;
                        if (best == nullptr || child->zOrder > best->zOrder)
                            best = child.get();
                    }
                    level = best != nullptr ? best->handle : nullptr;
                    if (best != nullptr)
                        found = best->handle;
                }
                if (found == nullptr)
                    continue;
                if (layered && (window->layeredFlags & LWA_COLORKEY) != 0) {
                    keyed = handle;
                    key = window->layeredKey;
                    inKeyed = POINT { point.x - window->rect.left, point.y - window->rect.top };
                }
                break;
            }
        }
        // The pixels are read with the window manager's lock released: the
        // drawing state's lock comes first.
        if (keyed == nullptr || !ShowsColorKey(keyed, inKeyed, key))
            return found;
        keyedThrough.push_back(keyed);
    }
}

} // namespace Win32Compat::Internal

HWND WindowFromPoint(POINT point)
{
    return Win32Compat::Internal::WindowFromPointPassing(point, {});
}

BOOL PtInRect(const RECT* rect, POINT point)
{
    if (rect == nullptr)
        return FALSE;
    return point.x >= rect->left && point.x < rect->right && point.y >= rect->top && point.y < rect->bottom ? TRUE
                                                                                                            : FALSE;
}

BOOL IsRectEmpty(const RECT* rect)
{
    return rect == nullptr || rect->right <= rect->left || rect->bottom <= rect->top ? TRUE : FALSE;
}

BOOL IntersectRect(LPRECT result, const RECT* first, const RECT* second)
{
    if (result == nullptr)
        return FALSE;
    if (first == nullptr || second == nullptr) {
        *result = RECT {};
        return FALSE;
    }
    const RECT overlap { std::max(first->left, second->left), std::max(first->top, second->top),
        std::min(first->right, second->right), std::min(first->bottom, second->bottom) };
    if (IsRectEmpty(&overlap)) {
        *result = RECT {};
        return FALSE;
    }
    *result = overlap;
    return TRUE;
}
