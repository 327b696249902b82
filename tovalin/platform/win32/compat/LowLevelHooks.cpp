#include "tovalin/platform/win32/compat/LowLevelHooks.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <algorithm>
#include <atomic>
#include <optional>

namespace Win32Compat::Internal {

namespace {

// The most a hook may take, and what is used while the user sets nothing.
constexpr DWORD MaximumLowLevelHooksTimeoutMs = 1000;

struct LowLevelHookCall;

struct LowLevelHook {
    HHOOK handle = nullptr;
    int type = 0;
    HOOKPROC procedure = nullptr;
    DWORD threadId = 0;
    std::shared_ptr<ThreadQueue> queue;
    bool removed = false;
    // The call record handed to the hook's thread, reused from event to event
    // so that input allocates nothing; taken while in use.
    std::shared_ptr<LowLevelHookCall> spareCall;
};

// One event handed to one hook's thread. The record lives here, not with
// the caller: a hook that answers late still reads valid memory.
struct LowLevelHookCall : SentMessage {
    HHOOK hook = nullptr;
    int type = 0;
    HOOKPROC procedure = nullptr;
    int code = HC_ACTION;
    WPARAM message = 0;
    LowLevelInputRecord record {};
    // The hook was removed before its thread got to the call.
    bool skipped = false;
};

// Guarded by the window manager's lock, like the queues the calls go to.
struct LowLevelHookTable {
    // Newest first: the hook installed last sees an event first.
    std::vector<std::shared_ptr<LowLevelHook>> hooks;
    std::uintptr_t nextHandle = 0x3A004;
};

LowLevelHookTable& LowLevelHooksLocked()
{
    static auto* const table = new LowLevelHookTable();
    return *table;
}

std::atomic<DWORD> lowLevelHooksTimeoutMs { MaximumLowLevelHooksTimeoutMs };

// The hook whose procedure this thread runs, for CallNextHookEx.
struct LowLevelHookInvocation {
    HHOOK hook = nullptr;
    int type = 0;
    LowLevelHookInvocation* previous = nullptr;
};
thread_local LowLevelHookInvocation* currentLowLevelHookInvocation = nullptr;

class LowLevelHookInvocationScope {
public:
    LowLevelHookInvocationScope(HHOOK hook, int type)
        : invocation { hook, type, currentLowLevelHookInvocation }
    {
        currentLowLevelHookInvocation = &invocation;
    }
    ~LowLevelHookInvocationScope() { currentLowLevelHookInvocation = invocation.previous; }
    LowLevelHookInvocationScope(const LowLevelHookInvocationScope&) = delete;
    LowLevelHookInvocationScope& operator=(const LowLevelHookInvocationScope&) = delete;

private:
    LowLevelHookInvocation invocation;
};

// Windows reads the time-out when the session starts; here when a hook is
// installed, so that a test can set it first.
void ReadLowLevelHooksTimeout()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, u"Control Panel\\Desktop", u"LowLevelHooksTimeout",
        RRF_RT_REG_DWORD, nullptr, &value, &size);
    DWORD timeout = MaximumLowLevelHooksTimeoutMs;
    if (status == ERROR_SUCCESS)
        timeout = std::min(value, MaximumLowLevelHooksTimeoutMs);
    lowLevelHooksTimeoutMs.store(timeout, std::memory_order_relaxed);
}

LRESULT RunLowLevelHookCall(SentMessage& sent)
{
    auto& call = static_cast<LowLevelHookCall&>(sent);
    {
        std::lock_guard lock(Manager().mutex);
        const auto& hooks = LowLevelHooksLocked().hooks;
        const bool installed = std::any_of(hooks.begin(), hooks.end(),
            [&](const std::shared_ptr<LowLevelHook>& hook) { return hook->handle == call.hook && !hook->removed; });
        if (!installed) {
            call.skipped = true;
            return 0;
        }
    }
    LowLevelHookInvocationScope invocation(call.hook, call.type);
    return call.procedure(call.code, call.message, reinterpret_cast<LPARAM>(&call.record));
}

// The live hook of the type after `after` in the chain (the first with null);
// null at the chain's end or when `after` is no longer in it.
std::shared_ptr<LowLevelHook> NextLowLevelHookLocked(int type, HHOOK after)
{
    const auto& hooks = LowLevelHooksLocked().hooks;
    bool found = after == nullptr;
    for (const std::shared_ptr<LowLevelHook>& hook : hooks) {
        if (!found) {
            found = hook->handle == after;
            continue;
        }
        if (hook->type == type && !hook->removed && hook->queue->alive)
            return hook;
    }
    return nullptr;
}

void WithdrawLowLevelHookCallLocked(ThreadQueue& target, const std::shared_ptr<LowLevelHookCall>& call)
{
    auto& incoming = target.incoming;
    const auto position = std::find(incoming.begin(), incoming.end(), std::static_pointer_cast<SentMessage>(call));
    if (position != incoming.end())
        incoming.erase(position);
    call->done = true;
}

// Hands the event to one hook's thread and waits for its answer; nothing when
// the hook is gone or did not answer in time. The waiting thread runs what is
// sent to it meanwhile, its own hooks among them.
std::optional<LRESULT> CallLowLevelHook(
    const std::shared_ptr<LowLevelHook>& hook, int code, WPARAM message, const LowLevelInputRecord& record)
{
    WindowManager& manager = Manager();
    const std::shared_ptr<ThreadQueue>& own = CurrentThreadQueue();
    const DWORD timeoutMs = lowLevelHooksTimeoutMs.load(std::memory_order_relaxed);
    std::unique_lock lock(manager.mutex);
    if (hook->removed || !hook->queue->alive)
        return std::nullopt;
    std::shared_ptr<LowLevelHookCall> call = std::move(hook->spareCall);
    if (!call) {
        lock.unlock();
        call = std::make_shared<LowLevelHookCall>();
        call->task = &RunLowLevelHookCall;
        lock.lock();
        if (hook->removed || !hook->queue->alive)
            return std::nullopt;
    }
    call->hook = hook->handle;
    call->type = hook->type;
    call->procedure = hook->procedure;
    call->code = code;
    call->message = message;
    call->record = record;
    call->skipped = false;
    call->started = false;
    call->done = false;
    call->failed = false;
    call->result = 0;
    call->sender = own;
    ThreadQueue& target = *hook->queue;
    SendToQueueLocked(target, call);

    const WindowClock::time_point deadline = WindowClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (call->done) {
            const bool answered = !call->failed && !call->skipped;
            const LRESULT result = call->result;
            call->sender.reset();
            if (!hook->spareCall && !hook->removed)
                hook->spareCall = std::move(call);
            if (!answered)
                return std::nullopt;
            return result;
        }
        if (!own->incoming.empty()) {
            lock.unlock();
            ServeOneIncomingSend(*own);
            lock.lock();
            continue;
        }
        const WindowClock::time_point now = WindowClock::now();
        if (now >= deadline) {
            // Not started: it never runs. Started: it finishes on its own
            // and its record is not reused.
            if (!call->started) {
                WithdrawLowLevelHookCallLocked(target, call);
                call->sender.reset();
                if (!hook->spareCall && !hook->removed)
                    hook->spareCall = std::move(call);
            }
            return std::nullopt;
        }
        WaitForWake(lock, *own, MillisecondsUntil(now, deadline));
    }
}

} // namespace

std::optional<LRESULT> RunLowLevelHookChain(int type, HHOOK after, int code, WPARAM message, LowLevelInputRecord& record)
{
    WindowManager& manager = Manager();
    HHOOK current = after;
    for (;;) {
        std::shared_ptr<LowLevelHook> hook;
        {
            std::lock_guard lock(manager.mutex);
            hook = NextLowLevelHookLocked(type, current);
        }
        if (!hook)
            return std::nullopt;
        if (std::optional<LRESULT> answer = CallLowLevelHook(hook, code, message, record))
            return answer;
        current = hook->handle;
    }
}

bool AnyLowLevelHook(int type)
{
    std::lock_guard lock(Manager().mutex);
    return NextLowLevelHookLocked(type, nullptr) != nullptr;
}

} // namespace Win32Compat::Internal

HHOOK SetWindowsHookExW(int hookId, HOOKPROC procedure, HINSTANCE module, DWORD threadId)
{
    namespace Internal = Win32Compat::Internal;
    // WH_MSGFILTER (-1) to WH_MOUSE_LL (14) are the hook types Windows knows.
    if (hookId < -1 || hookId > WH_MOUSE_LL) {
        SetLastError(ERROR_INVALID_HOOK_FILTER);
        return nullptr;
    }
    if (procedure == nullptr) {
        SetLastError(ERROR_INVALID_FILTER_PROC);
        return nullptr;
    }
    if (hookId != WH_KEYBOARD_LL && hookId != WH_MOUSE_LL) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    if (threadId != 0) {
        SetLastError(ERROR_GLOBAL_ONLY_HOOK);
        return nullptr;
    }
    if (module == nullptr) {
        SetLastError(ERROR_HOOK_NEEDS_HMOD);
        return nullptr;
    }
    Internal::ReadLowLevelHooksTimeout();
    auto hook = std::make_shared<Internal::LowLevelHook>();
    hook->type = hookId;
    hook->procedure = procedure;
    hook->threadId = GetCurrentThreadId();
    hook->queue = Internal::CurrentThreadQueue();
    hook->spareCall = std::make_shared<Internal::LowLevelHookCall>();
    hook->spareCall->task = &Internal::RunLowLevelHookCall;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        Internal::LowLevelHookTable& table = Internal::LowLevelHooksLocked();
        // Hooks of threads that ended went with their threads.
        std::erase_if(table.hooks, [](const std::shared_ptr<Internal::LowLevelHook>& existing) {
            return existing->removed || !existing->queue->alive;
        });
        hook->handle = reinterpret_cast<HHOOK>(table.nextHandle);
        table.nextHandle += 4;
        table.hooks.insert(table.hooks.begin(), hook);
    }
    if (hookId == WH_MOUSE_LL)
        Internal::DesktopBridge::LowLevelMouseHooksChanged();
    return hook->handle;
}

LRESULT CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM lParam)
{
    namespace Internal = Win32Compat::Internal;
    const Internal::LowLevelHookInvocation* invocation = Internal::currentLowLevelHookInvocation;
    if (invocation == nullptr || lParam == 0)
        return 0;
    // The next hook gets what this one was given, changes included.
    Internal::LowLevelInputRecord record {};
    if (invocation->type == WH_MOUSE_LL)
        record.mouse = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    else
        record.key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    return Internal::RunLowLevelHookChain(invocation->type, invocation->hook, code, wParam, record).value_or(0);
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    namespace Internal = Win32Compat::Internal;
    int type = 0;
    {
        std::lock_guard lock(Internal::Manager().mutex);
        Internal::LowLevelHookTable& table = Internal::LowLevelHooksLocked();
        const auto found = std::find_if(table.hooks.begin(), table.hooks.end(),
            [&](const std::shared_ptr<Internal::LowLevelHook>& existing) { return existing->handle == hook; });
        if (hook == nullptr || found == table.hooks.end() || (*found)->removed)
            return FailWithLastError(ERROR_INVALID_HOOK_HANDLE);
        type = (*found)->type;
        (*found)->removed = true;
        (*found)->spareCall.reset();
        table.hooks.erase(found);
    }
    if (type == WH_MOUSE_LL)
        Internal::DesktopBridge::LowLevelMouseHooksChanged();
    return TRUE;
}
