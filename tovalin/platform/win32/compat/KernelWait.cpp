#include "tovalin/platform/win32/compat/KernelWait.h"

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <array>
#include <optional>
#include <set>
#include <span>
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

// The objects of one wait; kept on the stack, since a wait for input must not allocate.
using WaitObjects = std::span<const std::shared_ptr<KernelObject>>;

std::optional<DWORD> TryAcquireAny(WaitObjects objects)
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
std::optional<DWORD> TryAcquireAll(WaitObjects objects)
{
    std::array<AcquireOutcome, MAXIMUM_WAIT_OBJECTS> outcomes {};
    std::size_t taken = 0;
    for (const std::shared_ptr<KernelObject>& object : objects) {
        const AcquireOutcome outcome = object->TryAcquire();
        if (outcome == AcquireOutcome::NotReady) {
            for (std::size_t index = taken; index-- > 0;)
                objects[index]->UndoAcquire(outcomes[index]);
            return std::nullopt;
        }
        outcomes[taken++] = outcome;
    }
    for (std::size_t index = 0; index < taken; ++index) {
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
    std::array<std::shared_ptr<KernelObject>, MAXIMUM_WAIT_OBJECTS> found;
    for (DWORD index = 0; index < count; ++index) {
        found[index] = FindKernelObject(handles[index]);
        if (!found[index] || !found[index]->IsWaitable())
            return FailWait(ERROR_INVALID_HANDLE);
    }
    const WaitObjects objects(found.data(), count);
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
        WaitObjects objects;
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
        // The wake-up counter, the state-file watch and the caller's
        // descriptor fit on the stack; only objects with descriptors of their
        // own need the heap.
        std::array<pollfd, 3> fixedPolls {};
        std::size_t fixedCount = 0;
        fixedPolls[fixedCount++] = {wake, POLLIN, 0};
        if (watch.Descriptor() >= 0)
            fixedPolls[fixedCount++] = {watch.Descriptor(), POLLIN, 0};
        const std::size_t descriptorIndex = fixedCount;
        if (descriptor >= 0)
            fixedPolls[fixedCount++] = {descriptor, POLLIN, 0};
        std::vector<pollfd> morePolls;
        // Another thread may close an object's descriptor while this one
        // sleeps: the wait polls copies of them.
        std::vector<UniqueDescriptor> copies;
        if (!extra.polls.empty()) {
            morePolls.assign(fixedPolls.begin(), fixedPolls.begin() + static_cast<std::ptrdiff_t>(fixedCount));
            for (const pollfd& entry : extra.polls) {
                copies.emplace_back(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
                if (copies.back().Valid())
                    morePolls.push_back({copies.back().Get(), entry.events, 0});
            }
        }
        pollfd* const polls = morePolls.empty() ? fixedPolls.data() : morePolls.data();
        const std::size_t pollCount = morePolls.empty() ? fixedCount : morePolls.size();
        const int timeout = PollTimeout(deadline);
        lock.unlock();
        int ready = 0;
        do {
            ready = ::poll(polls, pollCount, timeout);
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
