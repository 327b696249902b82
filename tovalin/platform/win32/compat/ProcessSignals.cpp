#include "tovalin/platform/win32/compat/ProcessSignals.h"

#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WindowManagerState.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// Read by the signal handler: lock-free atomics only.
std::atomic<bool> terminationPending { false };
std::atomic<int> terminationWakeDescriptor { -1 };
std::atomic<DWORD> terminationWatcherThread { 0 };
// Whether a signal ends the watching thread's loop instead of closing windows.
std::atomic<bool> terminationQuits { false };
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// The dispositions before the watch, put back by the tests' reset.
std::mutex terminationInstallMutex;
bool terminationInstalled = false;
struct sigaction previousInterruptAction {};
struct sigaction previousTerminateAction {};

// Only a flag and a write: everything else happens on the watching thread.
void OnTerminationSignal(int)
{
    const int savedErrno = errno;
    terminationPending.store(true, std::memory_order_relaxed);
    const int descriptor = terminationWakeDescriptor.load(std::memory_order_relaxed);
    if (descriptor >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof(one));
    }
    errno = savedErrno;
}

} // namespace

namespace Win32Compat {

static BOOL WatchTerminationSignals()
{
    using namespace Win32Compat::Internal;
    const std::shared_ptr<ThreadQueue>& queue = CurrentThreadQueue();
    // The handler writes to a second descriptor of the queue's own wake-up
    // counter: it stays valid even if the thread and its queue go first.
    const int descriptor = ::fcntl(queue->wakeDescriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::lock_guard install(terminationInstallMutex);
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldTerminate {};
    if (::sigaction(SIGINT, &action, &oldInterrupt) != 0 || ::sigaction(SIGTERM, &action, &oldTerminate) != 0) {
        ::close(descriptor);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!terminationInstalled) {
        previousInterruptAction = oldInterrupt;
        previousTerminateAction = oldTerminate;
        terminationInstalled = true;
    }
    {
        // Taken with the manager's lock, so that a thread deciding how to wait
        // sees either the old watcher or the new one with its descriptor.
        std::lock_guard lock(Manager().mutex);
        terminationWatcherThread.store(queue->threadId, std::memory_order_relaxed);
        // The descriptor it replaces stays open: a handler running on another
        // thread may still write to it.
        terminationWakeDescriptor.store(descriptor);
    }
    // A signal that came before the watch still counts.
    if (terminationPending.load(std::memory_order_relaxed)) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof(one));
    }
    return TRUE;
}

BOOL CloseWindowsOnTerminationSignals()
{
    terminationQuits.store(false, std::memory_order_relaxed);
    return WatchTerminationSignals();
}

BOOL QuitOnTerminationSignals()
{
    terminationQuits.store(true, std::memory_order_relaxed);
    return WatchTerminationSignals();
}

} // namespace Win32Compat

namespace Win32Compat::Internal {

bool TerminationSignalPending()
{
    return terminationPending.load(std::memory_order_relaxed);
}

bool WatchesTerminationSignals(DWORD threadId)
{
    return threadId != 0 && terminationWatcherThread.load(std::memory_order_relaxed) == threadId;
}

void DeliverTerminationSignal()
{
    if (!TerminationSignalPending() || !WatchesTerminationSignals(GetCurrentThreadId()))
        return;
    if (!terminationPending.exchange(false))
        return;
    if (terminationQuits.load(std::memory_order_relaxed)) {
        PostQuitMessage(0);
        return;
    }
    const DWORD processId = GetCurrentProcessId();
    std::vector<HWND> targets;
    {
        WindowManager& manager = Manager();
        std::lock_guard lock(manager.mutex);
        for (HWND handle : TopLevelWindowsLocked(manager)) {
            const Window* window = FindWindowLocked(manager, handle);
            if (window == nullptr || window->destroying || (window->style & WS_VISIBLE) == 0)
                continue;
            if (window->processId != 0 && window->processId != processId)
                continue;
            targets.push_back(handle);
        }
    }
    if (targets.empty()) {
        PostQuitMessage(0);
        return;
    }
    for (HWND target : targets)
        PostMessageW(target, WM_CLOSE, 0, 0);
}

} // namespace Win32Compat::Internal

namespace Win32Compat::Testing {

void ResetTerminationSignals()
{
    std::lock_guard install(terminationInstallMutex);
    if (terminationInstalled) {
        ::sigaction(SIGINT, &previousInterruptAction, nullptr);
        ::sigaction(SIGTERM, &previousTerminateAction, nullptr);
        terminationInstalled = false;
    }
    {
        std::lock_guard lock(Internal::Manager().mutex);
        terminationWatcherThread.store(0, std::memory_order_relaxed);
        const int previous = terminationWakeDescriptor.exchange(-1);
        if (previous >= 0)
            ::close(previous);
    }
    terminationPending.store(false, std::memory_order_relaxed);
    terminationQuits.store(false, std::memory_order_relaxed);
}

} // namespace Win32Compat::Testing
