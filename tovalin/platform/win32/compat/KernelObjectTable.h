#pragma once

// The layer's one table of kernel handles, and what a waitable kernel
// object offers the wait engine. Internal to the layer.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <memory>
#include <mutex>
#include <poll.h>
#include <vector>

namespace Win32Compat::Internal {

// Guards the in-process state of every kernel object, their waiter lists
// and pending overlapped operations. Never held across a blocking call.
std::mutex& KernelLock();

enum class AcquireOutcome {
    NotReady,
    Acquired,
    Abandoned, // a mutex whose owner ended without releasing it
};

// What a wait needs to watch besides the objects' own wake-ups: descriptors
// to poll (sockets of pending I/O, a process that owns a mutex) and files
// whose modification by any process may signal an object.
struct WaitDescriptors {
    std::vector<pollfd> polls;
    std::vector<int> watchedFiles;
};

// An operation in flight whose completion signals an event: it progresses
// (without blocking) whenever a wait on that event looks at it. Whoever
// started it holds it until it ends; events hold it weakly.
class PendingOperation {
public:
    virtual ~PendingOperation() = default;
    // Called with the kernel lock held.
    virtual void Progress() = 0;
    virtual void AddWaitDescriptors(WaitDescriptors& descriptors) const = 0;
};

class CompletionPort;
class DirectoryWatch;

class KernelObject {
public:
    virtual ~KernelObject() = default;

    // CloseHandle's work beyond dropping the table entry (called once,
    // without the kernel lock); FALSE with the last error set reports a failure.
    virtual BOOL HandleClosed() { return TRUE; }

    // The wait protocol; every call below holds the kernel lock.
    virtual bool IsWaitable() const { return false; }
    // Takes the object for the calling thread when it is signalled.
    virtual AcquireOutcome TryAcquire() { return AcquireOutcome::NotReady; }
    // Gives back what TryAcquire took, when a wait for all objects could not
    // take every one of them.
    virtual void UndoAcquire(AcquireOutcome) {}
    virtual void AddWaitDescriptors(WaitDescriptors&) const {}

    void AddWaiter(int wakeDescriptor);
    void RemoveWaiter(int wakeDescriptor);
    // Wakes every thread waiting on this object so that it looks again.
    void WakeWaiters() const;

    // Overlapped I/O that a handle of any kind may gain (kernel lock held):
    // the completion port its completions go to, and its directory-change
    // reads.
    std::shared_ptr<CompletionPort> completionPort;
    ULONG_PTR completionKey = 0;
    std::shared_ptr<DirectoryWatch> directoryWatch;

private:
    std::vector<int> m_waiters;
};

// A new handle for the object; the table holds a reference until CloseHandle.
HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle);
// Drops the handle without HandleClosed (the caller takes over what it holds).
std::shared_ptr<KernelObject> RemoveKernelObject(HANDLE handle);

template<typename T>
std::shared_ptr<T> FindKernelObjectOf(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindKernelObject(handle));
}

// WaitForMultipleObjects, extended by a descriptor (when not negative) that
// ends the wait with WAIT_OBJECT_0 + count when it becomes readable and no
// object is signalled.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, bool waitAll, int descriptor, DWORD timeoutMs);

} // namespace Win32Compat::Internal
