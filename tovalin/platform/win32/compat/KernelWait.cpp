#include "tovalin/platform/win32/compat/KernelWait.h"

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <set>
#include <string>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using Win32Compat::Internal::AcquireOutcome;
using Win32Compat::Internal::KernelObject;
using Win32Compat::Internal::UniqueDescriptor;
using WaitClock = std::chrono::steady_clock;

// Each waiting thread's own wake-up counter, written by whoever changes an
// object it waits on.
int ThreadWakeDescriptor()
{
    thread_local UniqueDescriptor descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return descriptor.Get();
}

void DrainDescriptor(int descriptor)
{
    char buffer[4096];
    while (::read(descriptor, buffer, sizeof(buffer)) > 0) {
    }
}

// Watches the state files of named objects, which other processes change.
class StateFileWatch {
public:
    // False when the watch could not be set up (the wait then fails rather
    // than missing a change).
    bool Watch(const std::vector<int>& files)
    {
        for (const int file : files) {
            if (m_watched.contains(file))
                continue;
            if (!m_inotify.Valid())
                m_inotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
            if (!m_inotify.Valid())
                return false;
            const std::string path = "/proc/self/fd/" + std::to_string(file);
            if (::inotify_add_watch(m_inotify.Get(), path.c_str(), IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE) < 0)
                return false;
            m_watched.insert(file);
        }
        return true;
    }

    int Descriptor() const { return m_inotify.Get(); }

    void Drain() const
    {
        if (m_inotify.Valid())
            DrainDescriptor(m_inotify.Get());
    }

private:
    UniqueDescriptor m_inotify;
    std::set<int> m_watched;
};

std::optional<DWORD> TryAcquireAny(const std::vector<std::shared_ptr<KernelObject>>& objects)
{
    for (std::size_t index = 0; index < objects.size(); ++index) {
        const AcquireOutcome outcome = objects[index]->TryAcquire();
        if (outcome == AcquireOutcome::Acquired)
            return WAIT_OBJECT_0 + static_cast<DWORD>(index);
        if (outcome == AcquireOutcome::Abandoned)
            return WAIT_ABANDONED_0 + static_cast<DWORD>(index);
    }
    return std::nullopt;
}

// Takes every object or none of them.
std::optional<DWORD> TryAcquireAll(const std::vector<std::shared_ptr<KernelObject>>& objects)
{
    std::vector<AcquireOutcome> outcomes;
    for (const std::shared_ptr<KernelObject>& object : objects) {
        const AcquireOutcome outcome = object->TryAcquire();
        if (outcome == AcquireOutcome::NotReady) {
            for (std::size_t index = outcomes.size(); index-- > 0;)
                objects[index]->UndoAcquire(outcomes[index]);
            return std::nullopt;
        }
        outcomes.push_back(outcome);
    }
    for (std::size_t index = 0; index < outcomes.size(); ++index) {
        if (outcomes[index] == AcquireOutcome::Abandoned)
            return WAIT_ABANDONED_0 + static_cast<DWORD>(index);
    }
    return WAIT_OBJECT_0;
}

int PollTimeout(const std::optional<WaitClock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - WaitClock::now()).count();
    if (remaining <= 0)
        return 0;
    return remaining > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(remaining);
}

DWORD FailWait(DWORD error)
{
    SetLastError(error);
    return WAIT_FAILED;
}

} // namespace

namespace Win32Compat::Internal {

DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, int descriptor, DWORD timeoutMs)
{
    if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr) || (count == 0 && descriptor < 0))
        return FailWait(ERROR_INVALID_PARAMETER);
    std::vector<std::shared_ptr<KernelObject>> objects;
    for (DWORD index = 0; index < count; ++index) {
        std::shared_ptr<KernelObject> object = FindKernelObject(handles[index]);
        if (!object || !object->IsWaitable())
            return FailWait(ERROR_INVALID_HANDLE);
        objects.push_back(std::move(object));
    }
    const int wake = ThreadWakeDescriptor();
    if (wake < 0)
        return FailWait(ErrorFromErrno(errno));
    std::optional<WaitClock::time_point> deadline;
    if (timeoutMs != INFINITE)
        deadline = WaitClock::now() + std::chrono::milliseconds(timeoutMs);

    StateFileWatch watch;
    std::unique_lock lock(KernelLock());
    for (const std::shared_ptr<KernelObject>& object : objects)
        object->AddWaiter(wake);
    struct WaiterRemoval {
        const std::vector<std::shared_ptr<KernelObject>>& objects;
        int wake;
        ~WaiterRemoval()
        {
            for (const std::shared_ptr<KernelObject>& object : objects)
                object->RemoveWaiter(wake);
        }
    } removal {objects, wake};

    bool descriptorReady = false;
    for (;;) {
        // Watches go on before the objects are looked at, so that a change
        // made after the look still wakes this wait.
        WaitDescriptors before;
        for (const std::shared_ptr<KernelObject>& object : objects)
            object->AddWaitDescriptors(before);
        if (!watch.Watch(before.watchedFiles))
            return FailWait(ErrorFromErrno(errno));

        if (const std::optional<DWORD> result = waitAll ? TryAcquireAll(objects) : TryAcquireAny(objects))
            return *result;
        if (descriptorReady)
            return WAIT_OBJECT_0 + count;

        WaitDescriptors extra;
        for (const std::shared_ptr<KernelObject>& object : objects)
            object->AddWaitDescriptors(extra);
        std::vector<pollfd> polls {{wake, POLLIN, 0}};
        if (watch.Descriptor() >= 0)
            polls.push_back({watch.Descriptor(), POLLIN, 0});
        const std::size_t descriptorIndex = polls.size();
        if (descriptor >= 0)
            polls.push_back({descriptor, POLLIN, 0});
        // Another thread may close an object's descriptor while this one
        // sleeps: the wait polls copies of them.
        std::vector<UniqueDescriptor> copies;
        for (const pollfd& entry : extra.polls) {
            copies.emplace_back(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
            if (copies.back().Valid())
                polls.push_back({copies.back().Get(), entry.events, 0});
        }
        const int timeout = PollTimeout(deadline);
        lock.unlock();
        int ready = 0;
        do {
            ready = ::poll(polls.data(), polls.size(), timeout);
        } while (ready < 0 && errno == EINTR);
        const int pollError = errno;
        lock.lock();
        if (ready < 0)
            return FailWait(ErrorFromErrno(pollError));
        // Drained only when they fired: a count left from an earlier wait
        // costs one extra look, never a missed wake-up.
        if (polls[0].revents != 0)
            DrainDescriptor(wake);
        if (watch.Descriptor() >= 0 && polls[1].revents != 0)
            watch.Drain();
        if (descriptor >= 0 && (polls[descriptorIndex].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            descriptorReady = true;
        if (deadline && PollTimeout(deadline) == 0) {
            // One last look: an object signalled at the very end still counts.
            if (const std::optional<DWORD> result = waitAll ? TryAcquireAll(objects) : TryAcquireAny(objects))
                return *result;
            return descriptorReady ? WAIT_OBJECT_0 + count : WAIT_TIMEOUT;
        }
    }
}

DWORD WaitForAnyHandleOrDescriptor(DWORD count, const HANDLE* handles, int descriptor, DWORD timeoutMs)
{
    return WaitForObjects(count, handles, false, descriptor, timeoutMs);
}

} // namespace Win32Compat::Internal
