#include "tovalin/platform/win32/compat/Threadpool.h"

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

namespace {

using RegisteredWaitClock = std::chrono::steady_clock;

struct RegisteredWait {
    // A handle of the wait's own to the object, so that the caller may close
    // theirs while the wait lasts.
    HANDLE object = nullptr;
    WAITORTIMERCALLBACK callback = nullptr;
    PVOID context = nullptr;
    ULONG flags = 0;
    bool timed = false;
    RegisteredWaitClock::time_point deadline;
    ULONG milliseconds = 0;
    bool unregistered = false;
    // A one-shot wait that called back waits for nothing more, yet its
    // handle stays valid until it is unregistered.
    bool finished = false;
    bool running = false;
    // Set once no callback runs any more, for UnregisterWaitEx with an event.
    HANDLE completionEvent = nullptr;
};

// One thread waits on every registered object and runs the callbacks; it
// sleeps in the wait until an object is signalled, a time-out passes or the
// set of waits changes.
struct RegisteredWaitThread {
    std::mutex mutex;
    std::condition_variable callbackDone;
    std::unordered_map<std::uintptr_t, std::shared_ptr<RegisteredWait>> waits;
    std::uintptr_t nextHandle = 0x7A0004;
    UniqueDescriptor changed;
    bool started = false;
    std::thread::id threadId;
};

RegisteredWaitThread& WaitThreadState()
{
    // Never destroyed: the thread runs for the life of the process.
    static auto* state = new RegisteredWaitThread();
    return *state;
}

void SignalWaitsChanged(RegisteredWaitThread& state)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(state.changed.Get(), &one, sizeof(one));
}

// Lock held. The wait is gone for good once unregistered and idle.
void RetireIfDoneLocked(RegisteredWaitThread& state, std::uintptr_t key, RegisteredWait& wait)
{
    if (!wait.unregistered || wait.running)
        return;
    RemoveKernelObject(wait.object);
    if (wait.completionEvent != nullptr && wait.completionEvent != INVALID_HANDLE_VALUE)
        SetEvent(wait.completionEvent);
    wait.completionEvent = nullptr;
    state.waits.erase(key);
}

void RunRegisteredCallback(RegisteredWaitThread& state, std::uintptr_t key, bool timedOut)
{
    std::shared_ptr<RegisteredWait> wait;
    {
        std::lock_guard lock(state.mutex);
        const auto found = state.waits.find(key);
        if (found == state.waits.end() || found->second->unregistered || found->second->finished)
            return;
        wait = found->second;
        wait->running = true;
        if ((wait->flags & WT_EXECUTEONLYONCE) != 0)
            wait->timed = false;
        else if (wait->timed)
            wait->deadline = RegisteredWaitClock::now() + std::chrono::milliseconds(wait->milliseconds);
    }
    wait->callback(wait->context, timedOut ? TRUE : FALSE);
    std::lock_guard lock(state.mutex);
    wait->running = false;
    if ((wait->flags & WT_EXECUTEONLYONCE) != 0)
        wait->finished = true;
    RetireIfDoneLocked(state, key, *wait);
    state.callbackDone.notify_all();
}

void RegisteredWaitLoop(RegisteredWaitThread& state)
{
    for (;;) {
        std::array<HANDLE, MAXIMUM_WAIT_OBJECTS> handles {};
        std::array<std::uintptr_t, MAXIMUM_WAIT_OBJECTS> keys {};
        DWORD count = 0;
        RegisteredWaitClock::time_point earliest = RegisteredWaitClock::time_point::max();
        {
            std::lock_guard lock(state.mutex);
            for (const auto& [key, wait] : state.waits) {
                // A one-shot wait whose callback ran waits for nothing more.
                if (wait->unregistered || wait->finished || wait->running || count == handles.size())
                    continue;
                handles[count] = wait->object;
                keys[count] = key;
                ++count;
                if (wait->timed)
                    earliest = std::min(earliest, wait->deadline);
            }
        }
        DWORD timeout = INFINITE;
        if (earliest != RegisteredWaitClock::time_point::max()) {
            const auto remaining
                = std::chrono::ceil<std::chrono::milliseconds>(earliest - RegisteredWaitClock::now()).count();
            timeout = remaining <= 0 ? 0 : static_cast<DWORD>(std::min<long long>(remaining, INFINITE - 1));
        }
        const DWORD result = WaitForObjects(count, handles.data(), false, state.changed.Get(), timeout);
        if (result == WAIT_OBJECT_0 + count) {
            std::uint64_t value = 0;
            [[maybe_unused]] const ssize_t drained = ::read(state.changed.Get(), &value, sizeof(value));
            continue;
        }
        if (result < WAIT_OBJECT_0 + count) {
            RunRegisteredCallback(state, keys[result - WAIT_OBJECT_0], false);
            continue;
        }
        if (result >= WAIT_ABANDONED_0 && result < WAIT_ABANDONED_0 + count) {
            RunRegisteredCallback(state, keys[result - WAIT_ABANDONED_0], false);
            continue;
        }
        if (result == WAIT_TIMEOUT) {
            std::vector<std::uintptr_t> due;
            {
                std::lock_guard lock(state.mutex);
                const auto now = RegisteredWaitClock::now();
                for (const auto& [key, wait] : state.waits) {
                    if (!wait->unregistered && !wait->finished && !wait->running && wait->timed && wait->deadline <= now)
                        due.push_back(key);
                }
            }
            for (const std::uintptr_t key : due)
                RunRegisteredCallback(state, key, true);
            continue;
        }
        // A failed wait (an object that cannot be waited on) would fail
        // again at once: those waits are dropped.
        std::lock_guard lock(state.mutex);
        for (DWORD index = 0; index < count; ++index) {
            const auto found = state.waits.find(keys[index]);
            if (found == state.waits.end() || FindKernelObject(found->second->object))
                continue;
            found->second->unregistered = true;
            RetireIfDoneLocked(state, keys[index], *found->second);
        }
    }
}

// Lock held.
bool StartWaitThreadLocked(RegisteredWaitThread& state)
{
    if (state.started)
        return true;
    state.changed.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state.changed.Valid())
        return false;
    std::thread thread([&state] { RegisteredWaitLoop(state); });
    state.threadId = thread.get_id();
    thread.detach();
    state.started = true;
    return true;
}

} // namespace

} // namespace Win32Compat::Internal

BOOL RegisterWaitForSingleObject(
    HANDLE* newWaitObject, HANDLE object, WAITORTIMERCALLBACK callback, PVOID context, ULONG milliseconds, ULONG flags)
{
    namespace Internal = Win32Compat::Internal;
    if (newWaitObject == nullptr || callback == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    const std::shared_ptr<Internal::KernelObject> target = Internal::FindKernelObject(object);
    if (!target || !target->IsWaitable())
        return FailWithLastError(ERROR_INVALID_HANDLE);
    auto wait = std::make_shared<Internal::RegisteredWait>();
    wait->callback = callback;
    wait->context = context;
    wait->flags = flags;
    wait->milliseconds = milliseconds;
    wait->timed = milliseconds != INFINITE;
    if (wait->timed)
        wait->deadline = Internal::RegisteredWaitClock::now() + std::chrono::milliseconds(milliseconds);
    Internal::RegisteredWaitThread& state = Internal::WaitThreadState();
    std::lock_guard lock(state.mutex);
    if (!Internal::StartWaitThreadLocked(state))
        return FailWithLastError(ERROR_NOT_ENOUGH_MEMORY);
    std::size_t active = 0;
    for (const auto& [key, existing] : state.waits)
        active += existing->unregistered || existing->finished ? 0 : 1;
    if (active + 1 >= MAXIMUM_WAIT_OBJECTS)
        return FailWithLastError(ERROR_NOT_ENOUGH_MEMORY);
    wait->object = Internal::RegisterKernelObject(target);
    const std::uintptr_t key = state.nextHandle;
    state.nextHandle += 4;
    state.waits.emplace(key, wait);
    *newWaitObject = reinterpret_cast<HANDLE>(key);
    Internal::SignalWaitsChanged(state);
    return TRUE;
}

BOOL UnregisterWaitEx(HANDLE waitHandle, HANDLE completionEvent)
{
    namespace Internal = Win32Compat::Internal;
    Internal::RegisteredWaitThread& state = Internal::WaitThreadState();
    const auto key = reinterpret_cast<std::uintptr_t>(waitHandle);
    std::unique_lock lock(state.mutex);
    const auto found = state.waits.find(key);
    if (found == state.waits.end())
        return FailWithLastError(ERROR_INVALID_HANDLE);
    const std::shared_ptr<Internal::RegisteredWait> wait = found->second;
    if (wait->completionEvent != nullptr)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    wait->unregistered = true;
    Internal::SignalWaitsChanged(state);
    if (completionEvent == INVALID_HANDLE_VALUE) {
        // The wait thread itself would wait for its own callback.
        if (std::this_thread::get_id() != state.threadId)
            state.callbackDone.wait(lock, [&] { return !wait->running; });
        Internal::RetireIfDoneLocked(state, key, *wait);
        return TRUE;
    }
    const bool running = wait->running;
    wait->completionEvent = completionEvent;
    Internal::RetireIfDoneLocked(state, key, *wait);
    if (running && completionEvent == nullptr)
        return FailWithLastError(ERROR_IO_PENDING);
    return TRUE;
}

BOOL UnregisterWait(HANDLE waitHandle)
{
    return UnregisterWaitEx(waitHandle, nullptr);
}
