/*
 * Keeps windows of other processes as ordinary entries in the window manager's table, with a set
 * of their handles that tells them from this process's own windows. Add makes an entry and hands
 * out the handle that Update, Remove, Restack and SetForeground then take. Each of them works
 * under the manager's mutex; the destroy notice and the activation announcement go out after that
 * lock is released.
 */
#include "tovalin/platform/win32/compat/ForeignWindowTable.h"

#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowStateTables.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace Win32Compat::Internal::ForeignWindowTable {

namespace {

// Guarded by the window manager's lock.
struct ForeignWindowTableState {
    // One queue that no thread runs stands for every other process: sends
    // and posts to it fail at once instead of waiting for a thread.
    std::shared_ptr<ThreadQueue> queue;
    // Handles given out by Add and not yet removed; being in this set is what makes a window
    // foreign to the functions below.
    std::unordered_set<HWND> windows;
};

ForeignWindowTableState& ForeignTableLocked()
{
    // Allocated once and never freed, so the table still exists while statics are destroyed at
    // exit.
    static ForeignWindowTableState* const table = new ForeignWindowTableState();
    return *table;
}

std::shared_ptr<WindowClass> ForeignWindowClass(std::u16string name)
{
    // Not registered: another process's class is no class of this one.
    auto windowClass = std::make_shared<WindowClass>();
    // Folded first, because the next line moves the string away.
    windowClass->foldedName = FoldName(name);
    windowClass->name = std::move(name);
    windowClass->procedure = DefWindowProcW;
    return windowClass;
}

void ApplyForeignState(Window& window, const ForeignWindowState& state)
{
    if (window.windowClass->name != state.className) {
        // The count drops before the pointer is replaced: the assignment may free the old class.
        // Each class object made here serves one window, so a changed name gets a new object.
        --window.windowClass->windowCount;
        window.windowClass = ForeignWindowClass(state.className);
        ++window.windowClass->windowCount;
    }
    window.title = state.title;
    window.processId = state.processId;
    window.threadId = state.threadId;
    window.rect = state.rect;
    window.normalRect = state.rect;
    // Replaces the whole style: a visible, minimized window ends with just WS_VISIBLE |
    // WS_MINIMIZE.
    window.style = (state.visible ? WS_VISIBLE : 0) | (state.minimized ? WS_MINIMIZE : 0);
}

} // namespace

HWND Add(const ForeignWindowState& state)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    ForeignWindowTableState& table = ForeignTableLocked();
    if (!table.queue) {
        table.queue = std::make_shared<ThreadQueue>(0);
        table.queue->alive = false;
    }
    auto window = std::make_shared<Window>();
    window->handle = reinterpret_cast<HWND>(manager.nextHandle);
    manager.nextHandle += 2;
    // Must be set before ApplyForeignState, which reads the current class name; finding the same
    // name there, it leaves the class and its count alone.
    window->windowClass = ForeignWindowClass(state.className);
    ++window->windowClass->windowCount;
    window->queue = table.queue;
    window->procedure = DefWindowProcW;
    window->creationOrder = manager.nextCreationOrder++;
    // A higher zOrder lies nearer the top, and the counter only grows, so the new window starts
    // above those already numbered.
    window->zOrder = static_cast<std::int64_t>(window->creationOrder);
    window->needsSizeMessages = false;
    ApplyForeignState(*window, state);
    // Copied out before the shared_ptr is moved into the map.
    const HWND handle = window->handle;
    manager.windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(window));
    table.windows.insert(handle);
    return handle;
}

void Update(HWND window, const ForeignWindowState& state)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    // Handles of this process's own windows, and those already removed, are ignored.
    if (!ForeignTableLocked().windows.contains(window))
        return;
    if (Window* found = FindWindowLocked(manager, window))
        ApplyForeignState(*found, state);
}

void Remove(HWND window)
{
    DWORD threadId = 0;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        // Erasing first makes a second Remove of the same handle stop here, so the destroy notice
        // goes out once.
        if (ForeignTableLocked().windows.erase(window) == 0)
            return;
        Window* found = FindWindowLocked(manager, window);
        if (found == nullptr)
            return;
        // Read while the entry still exists; the notice after the lock needs it.
        threadId = found->threadId;
        RemoveWindowLocked(manager, window);
    }
    NotifyWindowDestroyed(window, threadId);
}

// Hangs each foreign window on the own window below it, then walks the own windows in their
// present order and inserts the hung ones. With foreign F1 and F2, bottomFirst F1, A, F2, B and
// own windows stacked B, A from the bottom, the result is F1, B, A, F2.
void Restack(const std::vector<HWND>& bottomFirst)
{
    WindowManager& manager = Manager();
    std::lock_guard lock(manager.mutex);
    const ForeignWindowTableState& table = ForeignTableLocked();
    // Each foreign window goes just above the nearest window of this process
    // below it on the desktop; those below all of them go to the bottom.
    std::vector<HWND> atBottom;
    std::unordered_map<HWND, std::vector<HWND>> above;
    std::unordered_set<HWND> placed;
    HWND anchor = nullptr;
    for (HWND handle : bottomFirst) {
        if (table.windows.contains(handle)) {
            // A handle listed twice counts at its first, lowest position.
            if (placed.insert(handle).second)
                (anchor != nullptr ? above[anchor] : atBottom).push_back(handle);
            continue;
        }
        const Window* own = FindWindowLocked(manager, handle);
        if (own != nullptr && own->IsTopLevel())
            anchor = handle;
    }
    std::vector<HWND> order = TopLevelWindowsLocked(manager);
    std::reverse(order.begin(), order.end());
    std::vector<HWND> sequence = std::move(atBottom);
    for (HWND handle : order) {
        // Placed windows enter through the two lists instead. A foreign window that bottomFirst
        // left out is not among them and keeps its place in the walk.
        if (placed.contains(handle))
            continue;
        sequence.push_back(handle);
        if (auto found = above.find(handle); found != above.end())
            sequence.insert(sequence.end(), found->second.begin(), found->second.end());
    }
    for (HWND handle : sequence) {
        if (Window* window = FindWindowLocked(manager, handle))
            window->zOrder = static_cast<std::int64_t>(manager.nextCreationOrder++);
    }
}

void SetForeground(HWND window, bool byUser)
{
    ActivationChange change;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        WindowStateTables& tables = StateTablesLocked();
        if (window == nullptr) {
            if (ForeignTableLocked().windows.contains(tables.foreground))
                tables.foreground = nullptr;
            return;
        }
        Window* found = FindWindowLocked(manager, window);
        // A window that already holds the foreground changes nothing, so a repeated report is not
        // announced again.
        if (found == nullptr || !found->IsTopLevel() || tables.foreground == window)
            return;
        // The desktop moved the foreground: the user turned to that window.
        if (byUser)
            NoteUserActivationLocked(*found);
        change = ActivateLocked(manager, *found, true);
    }
    AnnounceActivation(change);
}

} // namespace Win32Compat::Internal::ForeignWindowTable
