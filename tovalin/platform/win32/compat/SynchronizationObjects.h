#pragma once

// The event and mutex objects behind the synchronization calls. Internal to
// the layer; every member function expects the kernel lock to be held.

#include "tovalin/platform/win32/compat/KernelObjectTable.h"
#include "tovalin/platform/win32/compat/NamedObjectFile.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Win32Compat::Internal {

class EventObject final : public KernelObject {
public:
    // A named event takes its reset type from the shared state.
    EventObject(bool manualReset, bool initialState, std::unique_ptr<NamedObjectFile> shared);

    bool IsWaitable() const override { return true; }
    AcquireOutcome TryAcquire() override;
    void UndoAcquire(AcquireOutcome outcome) override;
    void AddWaitDescriptors(WaitDescriptors& descriptors) const override;

    void Set();
    void Reset();

    // Waits on this event progress the operation from now on.
    void AttachOperation(const std::shared_ptr<PendingOperation>& operation);

private:
    void ProgressOperations();

    bool m_manualReset;
    bool m_signalled;
    std::unique_ptr<NamedObjectFile> m_shared;
    std::vector<std::weak_ptr<PendingOperation>> m_operations;
};

class MutexObject final : public KernelObject, public std::enable_shared_from_this<MutexObject> {
public:
    explicit MutexObject(std::unique_ptr<NamedObjectFile> shared);
    ~MutexObject() override;

    bool IsWaitable() const override { return true; }
    AcquireOutcome TryAcquire() override;
    void UndoAcquire(AcquireOutcome outcome) override;
    void AddWaitDescriptors(WaitDescriptors& descriptors) const override;

    // ERROR_SUCCESS, or ERROR_NOT_OWNER when the calling thread does not own it.
    DWORD Release();

    // The owning thread `threadId` ended while owning the mutex.
    void AbandonBy(DWORD threadId);

private:
    bool TakeShared(bool& abandoned);
    bool IsOwnerAlive(DWORD processId, std::uint64_t startTime);
    void MarkSharedReleased(bool abandoned);

    DWORD m_ownerThread = 0;
    unsigned m_recursion = 0;
    bool m_abandoned = false;
    std::unique_ptr<NamedObjectFile> m_shared;
    // A process descriptor of the other process that owns the mutex, so that
    // a wait wakes when it ends.
    UniqueDescriptor m_ownerWatch;
    DWORD m_watchedProcess = 0;
    std::uint64_t m_watchedStart = 0;
};

} // namespace Win32Compat::Internal
