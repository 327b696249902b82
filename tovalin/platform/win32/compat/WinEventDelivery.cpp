#include "tovalin/platform/win32/compat/WinEventDelivery.h"

#include "tovalin/platform/win32/compat/HooksTesting.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WindowDestroyObservers.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <algorithm>

namespace Win32Compat::Internal {

namespace {

struct WinEventHook {
    HWINEVENTHOOK handle = nullptr;
    DWORD eventMin = 0;
    DWORD eventMax = 0;
    WINEVENTPROC procedure = nullptr;
    DWORD processFilter = 0;
    DWORD threadFilter = 0;
    DWORD flags = 0;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
};

// One event queued to one hook's thread; nobody waits for it.
struct WinEventCall : SentMessage {
    HWINEVENTHOOK hook = nullptr;
    WINEVENTPROC procedure = nullptr;
    DWORD event = 0;
    HWND eventWindow = nullptr;
    LONG objectId = 0;
    LONG childId = 0;
    DWORD eventThread = 0;
    DWORD eventTime = 0;
};

// Guarded by the window manager's lock, like the queues the events go to.
struct WinEventHookTable {
    std::vector<WinEventHook> hooks;
    std::uintptr_t nextHandle = 0x3B004;
};

WinEventHookTable& WinEventHooksLocked()
{
    static auto* const table = new WinEventHookTable();
    return *table;
}

bool IsWinEventHookInstalledLocked(HWINEVENTHOOK handle)
{
    const auto& hooks = WinEventHooksLocked().hooks;
    return std::any_of(
        hooks.begin(), hooks.end(), [&](const WinEventHook& hook) { return hook.handle == handle; });
}

LRESULT RunWinEventCall(SentMessage& sent)
{
    auto& call = static_cast<WinEventCall&>(sent);
    {
        // An event queued before the hook was removed is not delivered after.
        std::lock_guard lock(Manager().mutex);
        if (!IsWinEventHookInstalledLocked(call.hook))
            return 0;
    }
    call.procedure(call.hook, call.event, call.eventWindow, call.objectId, call.childId, call.eventThread,
        call.eventTime);
    return 0;
}

// `eventProcess` 0: not known (the window is gone); the thread then decides,
// since a thread id names one thread of one process.
bool WinEventHookMatches(const WinEventHook& hook, DWORD event, DWORD eventThread, DWORD eventProcess, DWORD ownProcess)
{
    if (event < hook.eventMin || event > hook.eventMax)
        return false;
    if (hook.threadFilter != 0 && hook.threadFilter != eventThread)
        return false;
    if (hook.processFilter != 0 && eventProcess != 0 && hook.processFilter != eventProcess)
        return false;
    if (hook.processFilter != 0 && eventProcess == 0 && hook.threadFilter == 0 && hook.processFilter != ownProcess)
        return false;
    const DWORD process = eventProcess == 0 ? ownProcess : eventProcess;
    if ((hook.flags & WINEVENT_SKIPOWNPROCESS) != 0 && process == ownProcess)
        return false;
    if ((hook.flags & WINEVENT_SKIPOWNTHREAD) != 0 && eventThread == hook.threadId)
        return false;
    return true;
}

void QueueWinEvent(DWORD event, HWND window, LONG objectId, LONG childId, DWORD eventThread, DWORD eventProcess)
{
    WindowManager& manager = Manager();
    const DWORD ownProcess = GetCurrentProcessId();
    const DWORD now = TickCount();
    std::lock_guard lock(manager.mutex);
    for (const WinEventHook& hook : WinEventHooksLocked().hooks) {
        if (!hook.queue->alive || !WinEventHookMatches(hook, event, eventThread, eventProcess, ownProcess))
            continue;
        auto call = std::make_shared<WinEventCall>();
        call->task = &RunWinEventCall;
        call->hook = hook.handle;
        call->procedure = hook.procedure;
        call->event = event;
        call->eventWindow = window;
        call->objectId = objectId;
        call->childId = childId;
        call->eventThread = eventThread;
        call->eventTime = now;
        SendToQueueLocked(*hook.queue, std::move(call));
    }
}

void RaiseWindowDestroyedWinEvent(HWND window, DWORD threadId)
{
    QueueWinEvent(EVENT_OBJECT_DESTROY, window, OBJID_WINDOW, CHILDID_SELF, threadId, 0);
}

} // namespace

void RaiseWinEvent(DWORD event, HWND window, LONG objectId, LONG childId)
{
    DWORD eventThread = GetCurrentThreadId();
    DWORD eventProcess = GetCurrentProcessId();
    if (window != nullptr) {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        if (const Window* found = FindWindowLocked(manager, window)) {
            eventThread = found->threadId;
            eventProcess = found->processId;
        }
    }
    QueueWinEvent(event, window, objectId, childId, eventThread, eventProcess);
}

} // namespace Win32Compat::Internal

HWINEVENTHOOK SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC procedure,
    DWORD processId, DWORD threadId, DWORD flags)
{
    namespace Internal = Win32Compat::Internal;
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    if (eventMin == 0 || eventMin > eventMax) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if ((flags & WINEVENT_INCONTEXT) != 0) {
        // In-context callbacks live in a DLL mapped into other processes.
        SetLastError(module == nullptr ? ERROR_HOOK_NEEDS_HMOD : ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    Internal::AddWindowDestroyedObserver(&Internal::RaiseWindowDestroyedWinEvent);
    Internal::WinEventHook hook;
    hook.eventMin = eventMin;
    hook.eventMax = eventMax;
    hook.procedure = procedure;
    hook.processFilter = processId;
    hook.threadFilter = threadId;
    hook.flags = flags;
    hook.threadId = GetCurrentThreadId();
    hook.queue = Internal::CurrentThreadQueue();
    std::lock_guard lock(Internal::Manager().mutex);
    Internal::WinEventHookTable& table = Internal::WinEventHooksLocked();
    // Hooks of threads that ended went with their threads.
    std::erase_if(table.hooks, [](const Internal::WinEventHook& existing) { return !existing.queue->alive; });
    hook.handle = reinterpret_cast<HWINEVENTHOOK>(table.nextHandle);
    table.nextHandle += 4;
    table.hooks.push_back(std::move(hook));
    return table.hooks.back().handle;
}

BOOL UnhookWinEvent(HWINEVENTHOOK hook)
{
    namespace Internal = Win32Compat::Internal;
    std::lock_guard lock(Internal::Manager().mutex);
    auto& hooks = Internal::WinEventHooksLocked().hooks;
    const auto found = std::find_if(
        hooks.begin(), hooks.end(), [&](const Internal::WinEventHook& existing) { return existing.handle == hook; });
    if (hook == nullptr || found == hooks.end())
        return FailWithLastError(ERROR_INVALID_HANDLE);
    hooks.erase(found);
    return TRUE;
}

namespace Win32Compat::Testing {

void SwitchDesktop()
{
    Internal::RaiseWinEvent(EVENT_SYSTEM_DESKTOPSWITCH, nullptr, OBJID_WINDOW, CHILDID_SELF);
}

} // namespace Win32Compat::Testing
