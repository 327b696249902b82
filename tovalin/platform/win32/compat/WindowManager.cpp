/*
 * Creates, looks up, lists and destroys windows whose records live in one table behind the
 * manager's mutex. CreateWindowExW enters the record first and then runs the creation messages in
 * order, checking between them that the handle still names a window, because a procedure may
 * destroy its own window. DestroyWindow tears down in a fixed order and ends by taking the record
 * out and telling the destroy observers. The mutex is not recursive and window procedures call
 * back into these functions, so it is held for short table work and released before a procedure
 * runs.
 */
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowPlacementInternal.h"

#include <algorithm>
#include <unistd.h>

namespace Win32Compat::Internal {

namespace {

// x and width decide for their pairs: CW_USEDEFAULT in x makes top 0 as well, whatever y holds.
// With x CW_USEDEFAULT, y 50, width 300 and height 200 the result is (0, 0, 300, 200).
RECT CreationRectangle(int x, int y, int width, int height)
{
    // Without a desktop layout to choose from, a default position or size is 0.
    const LONG left = x == CW_USEDEFAULT ? 0 : x;
    const LONG top = x == CW_USEDEFAULT || y == CW_USEDEFAULT ? 0 : y;
    const LONG cx = width == CW_USEDEFAULT ? 0 : width;
    const LONG cy = width == CW_USEDEFAULT || height == CW_USEDEFAULT ? 0 : height;
    return RECT { left, top, left + cx, top + cy };
}

// Makes the window's table entry, so that it is a window already when its
// procedure hears WM_NCCREATE.
HWND AddWindow(const std::shared_ptr<WindowClass>& windowClass, DWORD exStyle, DWORD style, const RECT& rect,
    HWND parent, HMENU menu, HINSTANCE instance, const std::shared_ptr<ThreadQueue>& queue)
{
    // The caller holds the manager's lock, since the counters and the table are changed here
    // without taking it.
    WindowManager& manager = Manager();
    auto window = std::make_shared<Window>();
    window->handle = reinterpret_cast<HWND>(manager.nextHandle);
    // Handles advance by 2 from 0x10010, so the first two windows are 0x10010 and 0x10012 and a
    // destroyed window's handle is not handed out to the next one.
    manager.nextHandle += 2;
    window->windowClass = windowClass;
    window->queue = queue;
    window->threadId = queue->threadId;
    // The window keeps its own copy of the class procedure, and CallWindowDirect calls that copy,
    // so one window's procedure can change without touching the class.
    window->procedure = windowClass->procedure;
    window->style = style;
    window->exStyle = exStyle;
    window->instance = instance;
    window->messageOnly = parent == HWND_MESSAGE;
    // HWND_MESSAGE is a marker and not a window, so it is kept as a flag and never stored as a
    // parent to look up.
    window->parent = window->messageOnly ? nullptr : parent;
    // For a child the menu argument carries its numeric id; for other windows it is a real menu
    // and the id stays 0.
    window->id = (style & WS_CHILD) != 0 ? reinterpret_cast<LONG_PTR>(menu) : 0;
    window->rect = rect;
    if ((style & WS_CHILD) != 0 && !window->messageOnly) {
        // A child is placed in its parent's client coordinates and goes
        // below its existing siblings.
        const POINT origin = ParentClientOriginLocked(manager, *window);
        // With the parent's client area at (100, 80) on the screen, a child asked for at (10, 5,
        // 60, 25) is stored as (110, 85, 160, 105).
        window->rect = RECT { rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y };
    }
    window->normalRect = window->rect;
    window->extraBytes.resize(static_cast<std::size_t>(windowClass->windowExtraBytes));
    window->creationOrder = manager.nextCreationOrder++;
    window->processId = static_cast<DWORD>(getpid());
    // A higher number is nearer the top. The windows with creation orders 2 and 3 get 2 and 3 when
    // top-level, so the newer one is above, but -2 and -3 as children, so the newer one is below.
    window->zOrder = (style & WS_CHILD) != 0 ? -static_cast<std::int64_t>(window->creationOrder)
                                               : static_cast<std::int64_t>(window->creationOrder);
    // RemoveWindowLocked takes this count back; the two must stay paired.
    ++windowClass->windowCount;
    // Read before the move below leaves the pointer empty.
    const HWND handle = window->handle;
    manager.windows.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(window));
    return handle;
}

// Windows that go before this one: those it owns and its children.
std::vector<HWND> DependentWindowsLocked(WindowManager& manager, HWND handle, bool children)
{
    // The table has no order of its own, so the creation order travels with each handle and the
    // sort puts the oldest window first.
    std::vector<std::pair<std::uint64_t, HWND>> found;
    for (const auto& [value, window] : manager.windows) {
        // The parent field holds an owner or a true parent; WS_CHILD tells which, and so one scan
        // serves both kinds of dependents.
        if (window->parent == handle && ((window->style & WS_CHILD) != 0) == children)
            found.emplace_back(window->creationOrder, window->handle);
    }
    std::sort(found.begin(), found.end());
    std::vector<HWND> handles;
    for (const auto& entry : found)
        handles.push_back(entry.second);
    return handles;
}

} // namespace

// Fills the one-entry cache that FindWindowLocked tries first. A miss leaves the cache as it was.
// The returned pointer belongs to the table, so use it only while the lock is held.
Window* FindWindowInTableLocked(WindowManager& manager, HWND handle)
{
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    auto found = manager.windows.find(value);
    if (found == manager.windows.end())
        return nullptr;
    manager.cachedHandle = value;
    manager.cachedWindow = found->second.get();
    return manager.cachedWindow;
}

std::vector<HWND> TopLevelWindowsLocked(WindowManager& manager)
{
    // Topmost windows form a band above all others; within a band the
    // higher place is nearer the top.
    std::vector<std::pair<std::pair<bool, std::int64_t>, HWND>> found;
    for (const auto& [value, window] : manager.windows) {
        if (window->IsTopLevel())
            found.push_back({ { (window->exStyle & WS_EX_TOPMOST) != 0, window->zOrder }, window->handle });
    }
    // Pairs compare the topmost flag before the place, so a topmost window at place 1 still comes
    // ahead of an ordinary one at place 9.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<HWND> handles;
    handles.reserve(found.size());
    for (const auto& entry : found)
        handles.push_back(entry.second);
    return handles;
}

void RemoveWindowLocked(WindowManager& manager, HWND handle)
{
    auto found = manager.windows.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == manager.windows.end())
        return;
    // This reference keeps the record alive after the erase, as its class and queue are still
    // needed below.
    const std::shared_ptr<Window> window = found->second;
    manager.windows.erase(found);
    manager.procedureGeneration.fetch_add(1, std::memory_order_release);
    // The cache holds a raw pointer, so leaving it would let FindWindowLocked return a freed
    // window for this handle.
    if (manager.cachedHandle == reinterpret_cast<std::uintptr_t>(handle)) {
        manager.cachedHandle = 0;
        manager.cachedWindow = nullptr;
    }
    --window->windowClass->windowCount;
    ThreadQueue& queue = *window->queue;
    queue.posted.EraseIf([&](const PostedMessage& message) { return message.window == handle; });
    std::erase_if(queue.timers, [&](const WindowTimer& timer) { return timer.window == handle; });
    // Sends still queued for the window are completed as failed with result 0, so their senders do
    // not wait for a procedure that will not run.
    queue.incoming.EraseIf([&](const std::shared_ptr<SentMessage>& sent) {
        if (sent->window != handle)
            return false;
        CompleteSentLocked(*sent, 0, true);
        return true;
    });
}

LRESULT CallWindowDirect(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC procedure = nullptr;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        Window* found = FindWindowLocked(manager, window);
        if (found == nullptr)
            return 0;
        // Copied out so that the lock can be dropped before the call.
        procedure = found->procedure;
    }
    // A null entry hides any cross-thread send this thread is in the middle of, so the direct call
    // does not pass for part of it. The scope puts the former entry back on return.
    InboundSendScope direct(nullptr);
    return procedure(window, message, wParam, lParam);
}

} // namespace Win32Compat::Internal

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    namespace Internal = Win32Compat::Internal;
    const HINSTANCE module = instance != nullptr ? instance : Internal::ExecutableModule();
    std::shared_ptr<Internal::ThreadQueue> queue = Internal::CurrentThreadQueue();
    Internal::WindowManager& manager = Internal::Manager();
    HWND handle = nullptr;
    std::u16string classNameText;
    {
        std::lock_guard lock(manager.mutex);
        std::shared_ptr<Internal::WindowClass> windowClass = Internal::FindClassLocked(manager, className, module);
        if (!windowClass) {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        if (parent != nullptr && parent != HWND_MESSAGE && Internal::FindWindowLocked(manager, parent) == nullptr) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        // A child is placed in its parent's client area, so neither a null parent nor HWND_MESSAGE
        // will do.
        if ((style & WS_CHILD) != 0 && (parent == nullptr || parent == HWND_MESSAGE)) {
            SetLastError(ERROR_TLW_WITH_WSCHILD);
            return nullptr;
        }
        // className may be an atom instead of text, so the creation structure points to this copy
        // of the class's name, which lasts until the function returns.
        classNameText = windowClass->name;
        handle = Internal::AddWindow(windowClass, exStyle, style, Internal::CreationRectangle(x, y, width, height),
            parent, menu, module, queue);
    }
    // The window is shown only once it exists; WS_VISIBLE (and its state)
    // comes from ShowWindow after WM_CREATE.
    {
        std::lock_guard lock(manager.mutex);
        // Only the record loses the bit; the style argument keeps it for CREATESTRUCTW and for
        // ShowCreatedWindow at the end.
        if (Internal::Window* created = Internal::FindWindowLocked(manager, handle))
            created->style &= ~WS_VISIBLE;
    }
    // This may cut the window's size, so it has to run before the size is read for the creation
    // structure.
    Internal::SendCreationMinMaxInfo(handle);
    if (!IsWindow(handle))
        return nullptr;
    CREATESTRUCTW creation { param, module, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
        classNameText.c_str(), exStyle };
    {
        // The procedure hears the size the tracking limits left.
        RECT rect {};
        GetWindowRect(handle, &rect);
        creation.cx = rect.right - rect.left;
        creation.cy = rect.bottom - rect.top;
    }
    const LPARAM creationParameter = reinterpret_cast<LPARAM>(&creation);
    // Zero refuses the window. It then hears WM_NCDESTROY without a WM_DESTROY, as it was never
    // fully created.
    if (!Internal::CallWindowDirect(handle, WM_NCCREATE, 0, creationParameter)) {
        Internal::CallWindowDirect(handle, WM_NCDESTROY, 0, 0);
        {
            std::lock_guard lock(manager.mutex);
            Internal::RemoveWindowLocked(manager, handle);
        }
        Internal::NotifyWindowDestroyed(handle, GetCurrentThreadId());
        return nullptr;
    }
    if (!IsWindow(handle))
        return nullptr;
    Internal::SendCreationNcCalcSize(handle);
    if (!IsWindow(handle))
        return nullptr;
    // By now the window has passed WM_NCCREATE, so a refusal with -1 goes through the full
    // DestroyWindow sequence.
    if (Internal::CallWindowDirect(handle, WM_CREATE, 0, creationParameter) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (!IsWindow(handle))
        return nullptr;
    Internal::ShowCreatedWindow(handle, style);
    return IsWindow(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    Internal::WindowManager& manager = Internal::Manager();
    std::vector<HWND> owned;
    std::vector<HWND> children;
    {
        std::lock_guard lock(manager.mutex);
        Internal::Window* found = Internal::FindWindowLocked(manager, window);
        if (found == nullptr)
            return FailWithLastError(ERROR_INVALID_WINDOW_HANDLE);
        // Only the thread that created a window may destroy it.
        if (found->threadId != GetCurrentThreadId())
            return FailWithLastError(ERROR_ACCESS_DENIED);
        // Called again from its own WM_DESTROY: the first call finishes the job.
        if (found->destroying)
            return TRUE;
        // Set under the same lock as the test above, so a nested call from one of the handlers
        // below finds it.
        found->destroying = true;
        found->style &= ~WS_VISIBLE;
        // Both lists are taken before any handler runs. A window that has gone by its turn only
        // makes the nested call fail, and that result is not read.
        owned = Internal::DependentWindowsLocked(manager, window, false);
        children = Internal::DependentWindowsLocked(manager, window, true);
    }
    for (HWND ownedWindow : owned)
        DestroyWindow(ownedWindow);
    // Owned windows go before WM_DESTROY and children after it, so the handler can still reach its
    // child windows.
    Internal::CallWindowDirect(window, WM_DESTROY, 0, 0);
    for (HWND child : children)
        DestroyWindow(child);
    Internal::CallWindowDirect(window, WM_NCDESTROY, 0, 0);
    {
        std::lock_guard lock(manager.mutex);
        Internal::RemoveWindowLocked(manager, window);
    }
    // Observers run after the removal and without the lock, so they may take locks of their own.
    Internal::NotifyWindowDestroyed(window, GetCurrentThreadId());
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    namespace Internal = Win32Compat::Internal;
    std::lock_guard lock(Internal::Manager().mutex);
    // A window in the middle of its destruction still counts until its record is removed.
    return Internal::FindWindowLocked(Internal::Manager(), window) != nullptr ? TRUE : FALSE;
}

DWORD GetWindowThreadProcessId(HWND window, LPDWORD processId)
{
    namespace Internal = Win32Compat::Internal;
    std::lock_guard lock(Internal::Manager().mutex);
    Internal::Window* found = Internal::FindWindowLocked(Internal::Manager(), window);
    if (found == nullptr) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // For an unknown handle the function has already returned 0 and left processId untouched.
    if (processId != nullptr)
        *processId = found->processId;
    return found->threadId;
}
