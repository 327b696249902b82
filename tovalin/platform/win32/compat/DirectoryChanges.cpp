/*
 * Answers directory change reads from inotify. A directory handle gets one inotify watch at its
 * first read and keeps it between reads, so changes that happen meanwhile wait in the kernel's
 * queue. A read is parked on that watch as its single pending operation; making progress drains
 * the queue, turns the events into records in the caller's buffer and completes the read through
 * its OVERLAPPED, event and completion port. Blocking calls, result queries and cancellation work
 * on that same pending read. The kernel lock guards this state and is let go only while a thread
 * sleeps in poll.
 */
#include "tovalin/platform/win32/compat/DirectoryChanges.h"

#include "tovalin/platform/win32/compat/CompatText.h"
#include "tovalin/platform/win32/compat/DirectoryChangesTesting.h"
#include "tovalin/platform/win32/compat/DirectoryWatch.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/IoCompletionPort.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/OverlappedStatus.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/SynchronizationObjects.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Win32Compat::Internal::EventObject;
using Win32Compat::Internal::KernelLock;
using Win32Compat::Internal::KernelObject;
using Win32Compat::Internal::UniqueDescriptor;
using Win32Compat::Internal::WaitDescriptors;

constexpr DWORD ValidNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME
    | FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE
    | FILE_NOTIFY_CHANGE_LAST_ACCESS | FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
// These three groups exist because inotify is coarser than the Windows flags: one flag of a group
// turns on the group's events. A filter of only FILE_NOTIFY_CHANGE_SIZE thus also reports writes
// that leave the size alone.
constexpr DWORD NameChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD AttributeChanges =
    FILE_NOTIFY_CHANGE_ATTRIBUTES | FILE_NOTIFY_CHANGE_CREATION | FILE_NOTIFY_CHANGE_SECURITY;
constexpr DWORD ContentChanges = FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
// Guarded by the kernel lock.
bool loseNextDirectoryChanges = false;

// The name starts right after the three DWORDs, at byte 12. sizeof would also count the
// one-character array and its padding.
constexpr std::size_t NotifyRecordHeader = offsetof(FILE_NOTIFY_INFORMATION, FileName);

std::uint32_t InotifyMaskFor(DWORD filter)
{
    // These are asked for whatever the filter: the directory's own deletion must be noticed,
    // IN_ONLYDIR refuses anything but a directory, and IN_EXCL_UNLINK ends events for children
    // already unlinked.
    std::uint32_t mask = IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;
    if ((filter & NameChanges) != 0)
        mask |= IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
    if ((filter & AttributeChanges) != 0)
        mask |= IN_ATTRIB;
    if ((filter & ContentChanges) != 0)
        mask |= IN_MODIFY;
    if ((filter & FILE_NOTIFY_CHANGE_LAST_ACCESS) != 0)
        mask |= IN_ACCESS;
    return mask;
}

// One record to be: a FILE_ACTION_ code and the entry's name as inotify gave it, relative to the
// directory and not yet UTF-16.
struct DirectoryChange {
    DWORD action = 0;
    std::string name;
};


// Turns inotify's events into the records Windows reports: renames paired by
// cookie, name changes kept to the kinds the filter asks for.
class ChangeCollector {
public:
    explicit ChangeCollector(DWORD filter) : m_filter(filter) {}

    // Takes events in the order the kernel queued them; the order of the tests below matters,
    // since each one returns.
    void Add(int watch, std::uint32_t mask, std::uint32_t cookie, std::string name)
    {
        // Parent events name siblings of the watched directory, so they must not become records.
        // An overflow event carries watch -1, which equals parentWatch when there is no parent
        // watch; the test for >= 0 lets it through to the overflow branch.
        if (watch == parentWatch && watch >= 0) {
            parentChanged = true;
            return;
        }
        if ((mask & IN_Q_OVERFLOW) != 0) {
            overflowed = true;
            return;
        }
        if ((mask & (IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT)) != 0) {
            directoryGone = true;
            return;
        }
        // An event without a name concerns the directory itself, not an entry in it.
        if (name.empty())
            return;
        const bool isDirectory = (mask & IN_ISDIR) != 0;
        // inotify cannot be asked for file names or directory names alone, so the kind the filter
        // left out is dropped here.
        const bool namesWatched =
            (m_filter & (isDirectory ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
        // Both halves of a rename inside the directory carry the same cookie, and together they
        // give an old-name record directly followed by a new-name record.
        if ((mask & IN_MOVED_TO) != 0 && m_movedFrom && m_movedFrom->cookie == cookie) {
            if (namesWatched) {
                changes.push_back({FILE_ACTION_RENAMED_OLD_NAME, std::move(m_movedFrom->name)});
                changes.push_back({FILE_ACTION_RENAMED_NEW_NAME, std::move(name)});
            }
            m_movedFrom.reset();
            return;
        }
        // Another event has come in between, so the held name is reported first to keep the order:
        // moved-from "a" and then created "b" gives REMOVED a, ADDED b. A second half arriving
        // later counts as ADDED.
        EndUnpairedMove();
        if ((mask & IN_MOVED_FROM) != 0) {
            if (namesWatched)
                m_movedFrom = MovedFrom {cookie, std::move(name)};
            return;
        }
        if ((mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
            if (namesWatched)
                changes.push_back({FILE_ACTION_ADDED, std::move(name)});
            return;
        }
        if ((mask & IN_DELETE) != 0) {
            if (namesWatched)
                changes.push_back({FILE_ACTION_REMOVED, std::move(name)});
            return;
        }
        // No filter test is needed: the watch's mask asks for these events only when the filter
        // does. Repeats are not merged here.
        if ((mask & (IN_MODIFY | IN_ATTRIB | IN_ACCESS)) != 0)
            changes.push_back({FILE_ACTION_MODIFIED, std::move(name)});
    }

    // A move out of the directory has no second half: it is a removal.
    void EndUnpairedMove()
    {
        if (!m_movedFrom)
            return;
        changes.push_back({FILE_ACTION_REMOVED, std::move(m_movedFrom->name)});
        m_movedFrom.reset();
    }

    std::vector<DirectoryChange> changes;
    bool overflowed = false;
    bool directoryGone = false;
    int parentWatch = -1;
    // A folder was removed from the parent: perhaps the watched one.
    bool parentChanged = false;

private:
    // The first half of a rename, held until its partner, another event or the end of the drain
    // settles it.
    struct MovedFrom {
        std::uint32_t cookie = 0;
        std::string name;
    };
    DWORD m_filter;
    std::optional<MovedFrom> m_movedFrom;
};

// Reads every event inotify holds now. Lengths are checked against what
// was read, whatever the kernel says.
void DrainInotify(int descriptor, ChangeCollector& collector)
{
    // Aligned for the event header and large enough for many events per read.
    alignas(inotify_event) unsigned char buffer[65536];
    for (;;) {
        // The descriptor is non-blocking, so an empty queue ends the loop with an error instead of
        // stalling while the kernel lock is held.
        const ssize_t length = ::read(descriptor, buffer, sizeof(buffer));
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0)
            break;
        std::size_t offset = 0;
        while (offset + sizeof(inotify_event) <= static_cast<std::size_t>(length)) {
            inotify_event event {};
            std::memcpy(&event, buffer + offset, sizeof(event));
            const std::size_t nameOffset = offset + sizeof(inotify_event);
            // The loop condition guarantees nameOffset <= length, so the subtraction cannot wrap.
            // A name running past the data is treated as lost changes.
            if (event.len > static_cast<std::size_t>(length) - nameOffset) {
                collector.overflowed = true;
                break;
            }
            const char* name = reinterpret_cast<const char*>(buffer + nameOffset);
            // The kernel pads names with zero bytes and counts them in len, so the name ends at
            // the first zero. A len of 0 gives an empty name.
            collector.Add(event.wd, event.mask, event.cookie, std::string(name, ::strnlen(name, event.len)));
            offset = nameOffset + event.len;
        }
    }
    // A rename whose halves fall into two drains is therefore reported as REMOVED and later ADDED.
    collector.EndUnpairedMove();
}

// Rounds up to a multiple of 4 so that the next record's DWORDs are aligned. A name of 3
// characters has 6 bytes: 12 + 6 + 3 = 21, rounded down to 20.
std::size_t RecordSize(std::size_t nameBytes)
{
    return (NotifyRecordHeader + nameBytes + 3) & ~std::size_t {3};
}

// Writes the records; false when they do not fit.
bool WriteRecords(const std::vector<DirectoryChange>& changes, unsigned char* buffer, DWORD length, DWORD& written)
{
    // Names are converted once up front, so the size check and the writing use the same lengths.
    // Nothing is written unless everything fits.
    std::vector<std::u16string> names;
    std::size_t total = 0;
    for (const DirectoryChange& change : changes) {
        names.push_back(Win32Compat::Detail::Utf8ToUtf16Lossy(change.name));
        total += RecordSize(names.back().size() * sizeof(WCHAR));
    }
    if (total > length)
        return false;
    std::size_t offset = 0;
    for (std::size_t index = 0; index < changes.size(); ++index) {
        const DWORD nameBytes = static_cast<DWORD>(names[index].size() * sizeof(WCHAR));
        const std::size_t size = RecordSize(nameBytes);
        // The offset to the next record is this record's size, and 0 marks the last one. Names of
        // 2 and 3 characters give sizes 16 and 20: the first record says 16, the second 0, and 36
        // bytes are written.
        const DWORD next = index + 1 < changes.size() ? static_cast<DWORD>(size) : 0;
        // Clears the padding too, so no old buffer content remains between records.
        std::memset(buffer + offset, 0, size);
        std::memcpy(buffer + offset + offsetof(FILE_NOTIFY_INFORMATION, NextEntryOffset), &next, sizeof(DWORD));
        std::memcpy(buffer + offset + offsetof(FILE_NOTIFY_INFORMATION, Action), &changes[index].action, sizeof(DWORD));
        std::memcpy(buffer + offset + offsetof(FILE_NOTIFY_INFORMATION, FileNameLength), &nameBytes, sizeof(DWORD));
        std::memcpy(buffer + offset + NotifyRecordHeader, names[index].data(), nameBytes);
        offset += size;
    }
    written = static_cast<DWORD>(offset);
    return true;
}

} // namespace

namespace Win32Compat::Internal {

// How a read ended: a Windows error code and the number of bytes put into the buffer.
struct DirectoryReadOutcome {
    DWORD error = ERROR_SUCCESS;
    DWORD bytes = 0;
};

class DirectoryRead;

// A directory handle's inotify watch; every member expects the kernel lock.
class DirectoryWatch {
public:
    UniqueDescriptor inotify;
    // The directory's own descriptor, lent by its file handle.
    int descriptor = -1;
    // -1 when the parent could not be watched or is the directory itself.
    int parentWatch = -1;
    // 0 until a watch was added successfully; ReadDirectoryChangesW refuses 0 as a filter, so the
    // two cannot be confused.
    DWORD filter = 0;
    // Once set it stays set: changes found together with the removal are delivered first, and a
    // later read then fails.
    bool directoryGone = false;
    std::shared_ptr<DirectoryRead> pending;
};

// One read request. It refers to its file object weakly, because the object holds the watch and
// the watch holds the read; a strong reference would close a circle. The OVERLAPPED and the buffer
// belong to the caller and are written when the read completes.
class DirectoryRead final : public Win32Compat::Internal::PendingOperation {
public:
    DirectoryRead(std::weak_ptr<KernelObject> owner, OVERLAPPED* overlapped, unsigned char* buffer, DWORD length,
        std::shared_ptr<EventObject> event, bool toPort)
        : owner(std::move(owner)), overlapped(overlapped), buffer(buffer), length(length), event(std::move(event)),
          toPort(toPort)
    {
    }

    void Progress() override;
    void AddWaitDescriptors(WaitDescriptors& descriptors) const override;
    void Complete(KernelObject& object, DirectoryReadOutcome outcome);

    const std::weak_ptr<KernelObject> owner;
    OVERLAPPED* const overlapped;
    unsigned char* const buffer;
    const DWORD length;
    const std::shared_ptr<EventObject> event;
    const bool toPort;
    // Empty while the read waits; Complete fills it, and waiting code takes it as the sign to
    // stop.
    std::optional<DirectoryReadOutcome> outcome;
};

} // namespace Win32Compat::Internal

namespace {

using Win32Compat::Internal::DirectoryRead;
using Win32Compat::Internal::DirectoryWatch;
using ReadOutcome = Win32Compat::Internal::DirectoryReadOutcome;

// An open directory that was removed has a link count of 0. A failing fstat counts as still
// linked.
bool IsUnlinked(int descriptor)
{
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 && status.st_nlink == 0;
}

// While the handle keeps the directory open, the system tells of its removal
// only when the handle closes; its parent tells at once.
int WatchParentForRemovals(int inotify, int descriptor)
{
    // Opened relative to the descriptor, so a renamed path does not mislead it. The descriptor may
    // close on return, since the watch belongs to the directory and not to the descriptor.
    const UniqueDescriptor parent(::openat(descriptor, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.Valid())
        return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(parent.Get());
    return ::inotify_add_watch(inotify, path.c_str(), IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
}

// What the changes waiting now make of the pending read; none while it waits on.
std::optional<ReadOutcome> CollectOutcome(DirectoryWatch& watch, const DirectoryRead& read)
{
    ChangeCollector collector(watch.filter);
    collector.parentWatch = watch.parentWatch;
    DrainInotify(watch.inotify.Get(), collector);
    // A removal seen in the parent may be that of any sibling, so the link count decides whether
    // it was this directory.
    if (collector.directoryGone || (collector.parentChanged && IsUnlinked(watch.descriptor)))
        watch.directoryGone = true;
    // After an overflow the collected changes are incomplete, so they are dropped and the caller
    // is told to list the directory again.
    if (collector.overflowed)
        return ReadOutcome {ERROR_NOTIFY_ENUM_DIR, 0};
    if (!collector.changes.empty()) {
        // The test switch is used up only when there are real changes to lose.
        if (std::exchange(loseNextDirectoryChanges, false))
            return ReadOutcome {ERROR_NOTIFY_ENUM_DIR, 0};
        DWORD written = 0;
        if (!WriteRecords(collector.changes, read.buffer, read.length, written))
            return ReadOutcome {ERROR_NOTIFY_ENUM_DIR, 0};
        return ReadOutcome {ERROR_SUCCESS, written};
    }
    if (watch.directoryGone)
        return ReadOutcome {ERROR_ACCESS_DENIED, 0};
    return std::nullopt;
}

// Generic rights are accepted too, as the handle's access may still hold them unmapped.
bool HasListAccess(DWORD access)
{
    return (access & (FILE_LIST_DIRECTORY | GENERIC_READ | GENERIC_ALL)) != 0;
}

// Starts watching on the first read; a later read with another filter
// changes what is watched from then on.
DWORD PrepareWatch(KernelObject& object, int descriptor, DWORD filter)
{
    if (!object.directoryWatch) {
        auto watch = std::make_shared<DirectoryWatch>();
        watch->inotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (!watch->inotify.Valid())
            return Win32Compat::ErrorFromErrno(errno);
        watch->descriptor = descriptor;
        watch->parentWatch = WatchParentForRemovals(watch->inotify.Get(), descriptor);
        object.directoryWatch = std::move(watch);
    } else if (object.directoryWatch->filter == filter) {
        return ERROR_SUCCESS;
    }
    // The descriptor's own directory, whatever its path has become since.
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    // Adding a watch for a directory already watched replaces its mask and returns the same
    // number. That is how a new filter takes effect, and why the root, being its own parent,
    // returns parentWatch here; left set, its events would all be taken for the parent's.
    const int watch = ::inotify_add_watch(object.directoryWatch->inotify.Get(), path.c_str(), InotifyMaskFor(filter));
    if (watch == object.directoryWatch->parentWatch)
        object.directoryWatch->parentWatch = -1; // the root is its own parent
    if (watch < 0) {
        // Saved first, because dropping the watch closes a descriptor and may change errno.
        const int error = errno;
        // A failed first attempt leaves no half-made watch behind, so the next read starts afresh.
        // A failed change of filter keeps the existing watch.
        if (object.directoryWatch->filter == 0)
            object.directoryWatch.reset();
        return error == ENOTDIR ? ERROR_INVALID_PARAMETER : Win32Compat::ErrorFromErrno(error);
    }
    object.directoryWatch->filter = filter;
    return ERROR_SUCCESS;
}

// Tries to complete the read under the lock, then sleeps without it until inotify has something,
// and tries again. Events that produce no record, such as a sibling's removal, just lead to
// another round.
BOOL WaitForRead(const std::shared_ptr<KernelObject>& object, const std::shared_ptr<DirectoryRead>& read,
    LPDWORD bytesReturned)
{
    std::unique_lock lock(KernelLock());
    for (;;) {
        read->Progress();
        if (read->outcome) {
            if (bytesReturned != nullptr)
                *bytesReturned = read->outcome->bytes;
            if (read->outcome->error != ERROR_SUCCESS)
                return FailWithLastError(read->outcome->error);
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
        if (!object->directoryWatch)
            return FailWithLastError(ERROR_OPERATION_ABORTED);
        // Polls a duplicate, so that closing the handle while the lock is free cannot close this
        // descriptor or let its number be reused under the poll.
        UniqueDescriptor watched(::fcntl(object->directoryWatch->inotify.Get(), F_DUPFD_CLOEXEC, 0));
        if (!watched.Valid())
            return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
        lock.unlock();
        pollfd entry {watched.Get(), POLLIN, 0};
        // Only an interrupting signal repeats the poll; after any other return Progress decides
        // what has happened.
        while (::poll(&entry, 1, -1) < 0 && errno == EINTR) {
        }
        lock.lock();
    }
}

} // namespace

namespace Win32Compat::Internal {

void DirectoryRead::Progress()
{
    const std::shared_ptr<KernelObject> object = owner.lock();
    // Does nothing for a read that is no longer the pending one, so a late call cannot complete it
    // twice or take events meant for its successor.
    if (!object || !object->directoryWatch || object->directoryWatch->pending.get() != this)
        return;
    if (const std::optional<ReadOutcome> result = CollectOutcome(*object->directoryWatch, *this))
        Complete(*object, *result);
}

void DirectoryRead::AddWaitDescriptors(WaitDescriptors& descriptors) const
{
    const std::shared_ptr<KernelObject> object = owner.lock();
    if (!object || !object->directoryWatch || !object->directoryWatch->inotify.Valid())
        return;
    descriptors.polls.push_back(pollfd {object->directoryWatch->inotify.Get(), POLLIN, 0});
}

// Expects the kernel lock. It serves success, failure and cancellation alike, so a cancelled read
// also sets its event and reaches the port.
void DirectoryRead::Complete(KernelObject& object, DirectoryReadOutcome result)
{
    // Held until the end: dropping it from the watch may release the last reference.
    const std::shared_ptr<DirectoryRead> self = object.directoryWatch ? object.directoryWatch->pending : nullptr;
    outcome = result;
    // The OVERLAPPED is filled before the event or the port announces the completion, so whoever
    // they wake finds the result there.
    overlapped->Internal = Win32Compat::Internal::OverlappedStatusFromError(result.error);
    overlapped->InternalHigh = result.bytes;
    if (object.directoryWatch && object.directoryWatch->pending.get() == this)
        object.directoryWatch->pending.reset();
    if (event)
        event->Set();
    if (toPort)
        Win32Compat::Internal::QueueIoCompletion(object, overlapped, result.error, result.bytes);
}

void EndDirectoryWatch(KernelObject& object)
{
    std::lock_guard lock(KernelLock());
    if (!object.directoryWatch)
        return;
    // The pending read must be completed before the watch goes: without a watch Progress returns
    // early and the read would stay without an outcome.
    if (const std::shared_ptr<DirectoryRead> pending = object.directoryWatch->pending)
        pending->Complete(object, ReadOutcome {ERROR_OPERATION_ABORTED, 0});
    object.directoryWatch.reset();
}

// An empty result means the handle is not a file handle, which leaves the answer to the caller.
std::optional<BOOL> DirectoryOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait)
{
    const std::optional<FileHandleView> view = ViewFileHandle(handle);
    if (!view)
        return std::nullopt;
    std::shared_ptr<DirectoryRead> pending;
    {
        std::lock_guard lock(KernelLock());
        const std::shared_ptr<DirectoryWatch>& watch = view->object->directoryWatch;
        // The address of the OVERLAPPED identifies the read. One that no longer matches is
        // answered from the fields Complete wrote into it.
        if (watch && watch->pending && watch->pending->overlapped == overlapped) {
            pending = watch->pending;
            // Collects what has already arrived, so even a call that does not wait can find the
            // read finished.
            pending->Progress();
            if (pending->outcome)
                pending.reset();
        }
        if (!pending) {
            if (bytes != nullptr)
                *bytes = static_cast<DWORD>(overlapped->InternalHigh);
            const DWORD error = ErrorFromOverlappedStatus(overlapped->Internal);
            if (error != ERROR_SUCCESS)
                return FailWithLastError(error);
            return TRUE;
        }
    }
    // Reached only with the read still pending, and after the lock's scope has ended, as
    // WaitForRead takes the lock itself.
    if (wait == FALSE)
        return FailWithLastError(ERROR_IO_INCOMPLETE);
    return WaitForRead(view->object, pending, bytes);
}

std::optional<BOOL> CancelDirectoryRead(HANDLE handle, LPOVERLAPPED overlapped)
{
    const std::optional<FileHandleView> view = ViewFileHandle(handle);
    if (!view)
        return std::nullopt;
    std::lock_guard lock(KernelLock());
    const std::shared_ptr<DirectoryWatch>& watch = view->object->directoryWatch;
    // A null overlapped cancels whichever read is pending.
    if (!watch || !watch->pending || (overlapped != nullptr && watch->pending->overlapped != overlapped))
        return FailWithLastError(ERROR_NOT_FOUND);
    const std::shared_ptr<DirectoryRead> pending = watch->pending;
    // The queue is not drained first, so changes not yet read remain for the next read.
    pending->Complete(*view->object, ReadOutcome {ERROR_OPERATION_ABORTED, 0});
    return TRUE;
}

} // namespace Win32Compat::Internal

// With an OVERLAPPED the call returns TRUE as soon as the read is parked, even if it completed at
// once, and leaves bytesReturned alone. Without one it blocks until there is an outcome.
BOOL ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree,
    DWORD notifyFilter, LPDWORD bytesReturned, LPOVERLAPPED overlapped,
    LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine)
{
    const std::optional<Win32Compat::Internal::FileHandleView> view = Win32Compat::Internal::ViewFileHandle(directory);
    if (!view)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (watchSubtree != FALSE || completionRoutine != nullptr)
        return FailWithLastError(ERROR_NOT_SUPPORTED);
    if (notifyFilter == 0 || (notifyFilter & ~ValidNotifyFilter) != 0 || (buffer == nullptr && bufferLength != 0))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    // The records start with DWORDs, so the buffer must be aligned for them. A null buffer of
    // length 0 passes, but the first changes then do not fit and the read ends with
    // ERROR_NOTIFY_ENUM_DIR.
    if (reinterpret_cast<std::uintptr_t>(buffer) % alignof(DWORD) != 0)
        return FailWithLastError(ERROR_NOACCESS);
    if (!HasListAccess(view->access))
        return FailWithLastError(ERROR_ACCESS_DENIED);
    struct stat status {};
    if (::fstat(view->descriptor, &status) != 0)
        return FailWithLastError(Win32Compat::ErrorFromErrno(errno));
    if (!S_ISDIR(status.st_mode))
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::shared_ptr<EventObject> event;
    if (overlapped != nullptr && overlapped->hEvent != nullptr) {
        // The low-order bit only keeps the completion off a port.
        const auto eventHandle =
            reinterpret_cast<HANDLE>(reinterpret_cast<std::uintptr_t>(overlapped->hEvent) & ~std::uintptr_t {1});
        event = Win32Compat::Internal::FindKernelObjectOf<EventObject>(eventHandle);
        if (!event)
            return FailWithLastError(ERROR_INVALID_HANDLE);
    }

    // A blocking call has no OVERLAPPED, yet Complete writes to one; this record takes its place,
    // and toPort is false for it.
    OVERLAPPED ownRecord {};
    const bool overlappedCall = overlapped != nullptr;
    auto read = std::make_shared<DirectoryRead>(view->object, overlappedCall ? overlapped : &ownRecord,
        static_cast<unsigned char*>(buffer), bufferLength, std::move(event), overlappedCall);
    {
        std::lock_guard lock(KernelLock());
        // Comes before the check for a pending read because success guarantees that directoryWatch
        // exists.
        if (const DWORD error = PrepareWatch(*view->object, view->descriptor, notifyFilter); error != ERROR_SUCCESS)
            return FailWithLastError(error);
        if (view->object->directoryWatch->pending)
            return FailWithLastError(ERROR_INVALID_PARAMETER);
        // The pending status and the event's reset must precede Progress below, which may complete
        // the read at once; done later they would wipe out its result.
        read->overlapped->Internal = STATUS_PENDING;
        read->overlapped->InternalHigh = 0;
        if (read->event)
            read->event->Reset();
        view->object->directoryWatch->pending = read;
        if (overlappedCall) {
            if (read->event)
                read->event->AttachOperation(read);
            Win32Compat::Internal::AttachToCompletionPort(*view->object, read);
            // Changes already kept complete the read at once.
            read->Progress();
            SetLastError(ERROR_SUCCESS);
            return TRUE;
        }
    }
    return WaitForRead(view->object, read, bytesReturned);
}

namespace Win32Compat::Testing {

// Makes the next batch of changes end its read with ERROR_NOTIFY_ENUM_DIR, once and for whichever
// directory comes first.
void LoseNextDirectoryChanges()
{
    std::lock_guard lock(KernelLock());
    loseNextDirectoryChanges = true;
}

// Withdraws a loss that was requested but not yet used, so it does not reach a later test.
void ResetDirectoryChanges()
{
    std::lock_guard lock(KernelLock());
    loseNextDirectoryChanges = false;
}

} // namespace Win32Compat::Testing
