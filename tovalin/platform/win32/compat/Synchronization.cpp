#include "tovalin/platform/win32/compat/Synchronization.h"

#include "tovalin/platform/win32/compat/SynchronizationObjects.h"
#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <map>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using Win32Compat::Internal::AcquireOutcome;
using Win32Compat::Internal::EventObject;
using Win32Compat::Internal::KernelObject;
using Win32Compat::Internal::MutexObject;
using Win32Compat::Internal::NamedObjectFile;
using Win32Compat::Internal::NamedObjectKind;

// The mutexes a thread owns, abandoned when the thread ends without
// releasing them.
class ThreadOwnedMutexes {
public:
    ~ThreadOwnedMutexes()
    {
        if (m_mutexes.empty())
            return;
        std::lock_guard lock(Win32Compat::Internal::KernelLock());
        for (const std::weak_ptr<MutexObject>& owned : m_mutexes) {
            if (const std::shared_ptr<MutexObject> mutex = owned.lock())
                mutex->AbandonBy(m_threadId);
        }
    }

    void Add(const std::shared_ptr<MutexObject>& mutex)
    {
        m_threadId = GetCurrentThreadId();
        m_mutexes.push_back(mutex);
    }

    void Remove(const MutexObject* mutex)
    {
        std::erase_if(m_mutexes, [mutex](const std::weak_ptr<MutexObject>& owned) {
            const std::shared_ptr<MutexObject> locked = owned.lock();
            return !locked || locked.get() == mutex;
        });
    }

private:
    DWORD m_threadId = 0;
    std::vector<std::weak_ptr<MutexObject>> m_mutexes;
};

thread_local ThreadOwnedMutexes threadOwnedMutexes;

std::uint64_t OwnStartTime()
{
    static const std::uint64_t startTime = Win32Compat::Internal::ProcessStartTime(static_cast<DWORD>(::getpid()));
    return startTime;
}

// Named objects of this process by their namespaced name, so that a name
// opened twice here is one object, as on Windows.
std::mutex namedObjectsMutex;
std::map<std::u16string, std::weak_ptr<KernelObject>> namedObjects;

// "Global\" names one namespace for every session, "Local\" (or no prefix)
// the caller's session; both live in the user's folder.
std::u16string NamespacedName(std::u16string_view name)
{
    constexpr std::u16string_view GlobalPrefix = u"Global\\";
    constexpr std::u16string_view LocalPrefix = u"Local\\";
    std::u16string key(1, u'L');
    if (name.starts_with(GlobalPrefix)) {
        key.front() = u'G';
        name.remove_prefix(GlobalPrefix.size());
    } else if (name.starts_with(LocalPrefix)) {
        name.remove_prefix(LocalPrefix.size());
    }
    key.append(name);
    return key;
}

HANDLE NewHandleFor(std::shared_ptr<KernelObject> object, DWORD lastError)
{
    HANDLE handle = Win32Compat::Internal::RegisterKernelObject(std::move(object));
    SetLastError(lastError);
    return handle;
}

template<typename Object, typename Make>
HANDLE OpenNamedObject(LPCWSTR name, NamedObjectKind kind, const void* initialState, std::size_t stateSize, Make make)
{
    const std::u16string key = NamespacedName(name);
    std::lock_guard registryLock(namedObjectsMutex);
    if (const std::shared_ptr<KernelObject> existing = namedObjects[key].lock()) {
        if (!std::dynamic_pointer_cast<Object>(existing)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        return NewHandleFor(existing, ERROR_ALREADY_EXISTS);
    }
    NamedObjectFile::Opened opened = NamedObjectFile::Open(key, kind, initialState, stateSize);
    if (!opened.file) {
        namedObjects.erase(key);
        return nullptr;
    }
    const bool created = opened.created;
    std::shared_ptr<Object> object = make(std::move(opened.file), created);
    namedObjects[key] = object;
    return NewHandleFor(std::move(object), created ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
}

} // namespace

namespace Win32Compat::Internal {

EventObject::EventObject(bool manualReset, bool initialState, std::unique_ptr<NamedObjectFile> shared)
    : m_manualReset(manualReset), m_signalled(initialState), m_shared(std::move(shared))
{
    if (m_shared)
        m_manualReset = m_shared->ReadByte(NamedObjectFile::EventManualReset) != 0;
}

AcquireOutcome EventObject::TryAcquire()
{
    ProgressOperations();
    if (m_shared) {
        NamedObjectFile::StateLock lock(*m_shared);
        if (m_shared->ReadByte(NamedObjectFile::EventSignalled) == 0)
            return AcquireOutcome::NotReady;
        if (!m_manualReset)
            m_shared->WriteByte(NamedObjectFile::EventSignalled, 0);
        return AcquireOutcome::Acquired;
    }
    if (!m_signalled)
        return AcquireOutcome::NotReady;
    if (!m_manualReset)
        m_signalled = false;
    return AcquireOutcome::Acquired;
}

void EventObject::UndoAcquire(AcquireOutcome)
{
    if (!m_manualReset)
        Set();
}

void EventObject::AddWaitDescriptors(WaitDescriptors& descriptors) const
{
    if (m_shared)
        descriptors.watchedFiles.push_back(m_shared->Descriptor());
    for (const std::weak_ptr<PendingOperation>& operation : m_operations) {
        if (const std::shared_ptr<PendingOperation> pending = operation.lock())
            pending->AddWaitDescriptors(descriptors);
    }
}

void EventObject::Set()
{
    if (m_shared) {
        NamedObjectFile::StateLock lock(*m_shared);
        m_shared->WriteByte(NamedObjectFile::EventSignalled, 1);
    } else {
        m_signalled = true;
    }
    WakeWaiters();
}

void EventObject::Reset()
{
    if (m_shared) {
        NamedObjectFile::StateLock lock(*m_shared);
        m_shared->WriteByte(NamedObjectFile::EventSignalled, 0);
        return;
    }
    m_signalled = false;
}

void EventObject::AttachOperation(const std::shared_ptr<PendingOperation>& operation)
{
    std::erase_if(m_operations, [](const std::weak_ptr<PendingOperation>& attached) { return attached.expired(); });
    m_operations.push_back(operation);
    // A thread already waiting on this event must look at the new operation.
    WakeWaiters();
}

void EventObject::ProgressOperations()
{
    std::erase_if(m_operations, [](const std::weak_ptr<PendingOperation>& attached) { return attached.expired(); });
    // Progress may end an operation (and so drop it from this list's owner):
    // each one is held while it runs.
    const std::vector<std::weak_ptr<PendingOperation>> operations = m_operations;
    for (const std::weak_ptr<PendingOperation>& operation : operations) {
        if (const std::shared_ptr<PendingOperation> pending = operation.lock())
            pending->Progress();
    }
}

MutexObject::MutexObject(std::unique_ptr<NamedObjectFile> shared) : m_shared(std::move(shared)) {}

MutexObject::~MutexObject()
{
    // The last handle went while a thread still owned the mutex: for the
    // other processes holding the name, the owner is gone.
    if (m_ownerThread != 0 && m_shared)
        MarkSharedReleased(true);
}

AcquireOutcome MutexObject::TryAcquire()
{
    const DWORD thread = GetCurrentThreadId();
    if (m_ownerThread == thread) {
        ++m_recursion;
        return AcquireOutcome::Acquired;
    }
    if (m_ownerThread != 0)
        return AcquireOutcome::NotReady;
    bool abandoned = m_abandoned;
    if (m_shared && !TakeShared(abandoned))
        return AcquireOutcome::NotReady;
    m_abandoned = false;
    m_ownerThread = thread;
    m_recursion = 1;
    threadOwnedMutexes.Add(shared_from_this());
    return abandoned ? AcquireOutcome::Abandoned : AcquireOutcome::Acquired;
}

// Takes the mutex for this process when no other live process owns it.
bool MutexObject::TakeShared(bool& abandoned)
{
    NamedObjectFile::StateLock lock(*m_shared);
    if (m_shared->ReadByte(NamedObjectFile::MutexOwned) != 0) {
        std::uint32_t owner = 0;
        std::uint64_t ownerStart = 0;
        m_shared->Read(NamedObjectFile::MutexOwnerProcess, &owner, sizeof(owner));
        m_shared->Read(NamedObjectFile::MutexOwnerStart, &ownerStart, sizeof(ownerStart));
        const bool ownedHere = owner == static_cast<std::uint32_t>(::getpid()) && ownerStart == OwnStartTime();
        // This process owns it only through a thread of its own, which the
        // in-process state names; a record of this process without one is stale.
        if (!ownedHere && IsOwnerAlive(owner, ownerStart))
            return false;
        abandoned = true;
    }
    if (m_shared->ReadByte(NamedObjectFile::MutexAbandoned) != 0)
        abandoned = true;
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const std::uint64_t selfStart = OwnStartTime();
    m_shared->Write(NamedObjectFile::MutexOwnerProcess, &self, sizeof(self));
    m_shared->Write(NamedObjectFile::MutexOwnerStart, &selfStart, sizeof(selfStart));
    m_shared->WriteByte(NamedObjectFile::MutexAbandoned, 0);
    m_shared->WriteByte(NamedObjectFile::MutexOwned, 1);
    m_ownerWatch.Reset();
    m_watchedProcess = 0;
    return true;
}

bool MutexObject::IsOwnerAlive(DWORD processId, std::uint64_t startTime)
{
    if (processId == 0 || ProcessStartTime(processId) != startTime)
        return false;
    if (m_ownerWatch.Valid() && m_watchedProcess == processId && m_watchedStart == startTime)
        return true;
    m_ownerWatch.Reset(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0)));
    m_watchedProcess = processId;
    m_watchedStart = startTime;
    // Checked again after opening, so that the descriptor is known to be
    // that process and not a later one with its number.
    return m_ownerWatch.Valid() && ProcessStartTime(processId) == startTime;
}

void MutexObject::MarkSharedReleased(bool abandoned)
{
    NamedObjectFile::StateLock lock(*m_shared);
    m_shared->WriteByte(NamedObjectFile::MutexAbandoned, abandoned ? 1 : 0);
    m_shared->WriteByte(NamedObjectFile::MutexOwned, 0);
}

void MutexObject::UndoAcquire(AcquireOutcome outcome)
{
    if (m_recursion > 1) {
        --m_recursion;
        return;
    }
    Release();
    if (outcome == AcquireOutcome::Abandoned) {
        m_abandoned = true;
        if (m_shared)
            MarkSharedReleased(true);
    }
}

void MutexObject::AddWaitDescriptors(WaitDescriptors& descriptors) const
{
    if (!m_shared)
        return;
    descriptors.watchedFiles.push_back(m_shared->Descriptor());
    if (m_ownerWatch.Valid())
        descriptors.polls.push_back(pollfd {m_ownerWatch.Get(), POLLIN, 0});
}

DWORD MutexObject::Release()
{
    if (m_ownerThread != GetCurrentThreadId())
        return ERROR_NOT_OWNER;
    if (--m_recursion > 0)
        return ERROR_SUCCESS;
    m_ownerThread = 0;
    threadOwnedMutexes.Remove(this);
    if (m_shared)
        MarkSharedReleased(false);
    WakeWaiters();
    return ERROR_SUCCESS;
}

void MutexObject::AbandonBy(DWORD threadId)
{
    if (m_ownerThread != threadId)
        return;
    m_ownerThread = 0;
    m_recursion = 0;
    m_abandoned = true;
    if (m_shared)
        MarkSharedReleased(true);
    WakeWaiters();
}

} // namespace Win32Compat::Internal

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name == nullptr || name[0] == u'\0')
        return NewHandleFor(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, nullptr),
            ERROR_SUCCESS);
    const std::uint8_t state[2] = {static_cast<std::uint8_t>(manualReset != FALSE),
        static_cast<std::uint8_t>(initialState != FALSE)};
    return OpenNamedObject<EventObject>(name, NamedObjectKind::Event, state, sizeof(state),
        [&](std::unique_ptr<NamedObjectFile> file, bool) {
            return std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE, std::move(file));
        });
}

BOOL SetEvent(HANDLE event)
{
    const std::shared_ptr<EventObject> object = Win32Compat::Internal::FindKernelObjectOf<EventObject>(event);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(Win32Compat::Internal::KernelLock());
    object->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    const std::shared_ptr<EventObject> object = Win32Compat::Internal::FindKernelObjectOf<EventObject>(event);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(Win32Compat::Internal::KernelLock());
    object->Reset();
    return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name)
{
    const auto makeOwned = [initialOwner](std::unique_ptr<NamedObjectFile> file, bool created) {
        auto mutex = std::make_shared<MutexObject>(std::move(file));
        if (initialOwner != FALSE && created) {
            std::lock_guard lock(Win32Compat::Internal::KernelLock());
            mutex->TryAcquire();
        }
        return mutex;
    };
    if (name == nullptr || name[0] == u'\0')
        return NewHandleFor(makeOwned(nullptr, true), ERROR_SUCCESS);
    // Owned bytes, abandoned, owner process and start time: all clear.
    const std::uint8_t state[24] = {};
    return OpenNamedObject<MutexObject>(name, NamedObjectKind::Mutex, state, sizeof(state), makeOwned);
}

BOOL ReleaseMutex(HANDLE mutex)
{
    const std::shared_ptr<MutexObject> object = Win32Compat::Internal::FindKernelObjectOf<MutexObject>(mutex);
    if (!object)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(Win32Compat::Internal::KernelLock());
    const DWORD error = object->Release();
    if (error != ERROR_SUCCESS)
        return FailWithLastError(error);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return Win32Compat::Internal::WaitForObjects(1, &handle, false, -1, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return Win32Compat::Internal::WaitForObjects(count, handles, waitAll != FALSE, -1, milliseconds);
}
