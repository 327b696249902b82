#pragma once

// The completion port object behind IoCompletion.h. Internal to the layer.

#include "tovalin/platform/win32/compat/KernelObjectTable.h"

#include <deque>
#include <memory>
#include <vector>

namespace Win32Compat::Internal {

struct CompletionPacket {
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    DWORD bytes = 0;
    DWORD error = 0;
};

// Every member expects the kernel lock.
class CompletionPort final : public KernelObject {
public:
    explicit CompletionPort(DWORD concurrency) : concurrency(concurrency) {}

    BOOL HandleClosed() override;

    void Queue(CompletionPacket packet);
    // Waits on the port progress the operation from now on, so that its
    // completion reaches the port while a thread waits there.
    void AttachOperation(const std::shared_ptr<PendingOperation>& operation);
    void ProgressOperations();
    void AddOperationDescriptors(WaitDescriptors& descriptors);

    // Wakes the most recent waiter other than `except`.
    void WakeNextWaiter(int except);

    const DWORD concurrency;
    bool closed = false;
    std::deque<CompletionPacket> packets;
    // Wake-up descriptors of the threads waiting on the port, most recent last.
    std::vector<int> waiters;

private:
    std::vector<std::weak_ptr<PendingOperation>> m_operations;
};

// Queues the completion of an overlapped operation on `object` to the port
// it is associated with, if any (and unless hEvent's low-order bit says not to).
void QueueIoCompletion(const KernelObject& object, OVERLAPPED* overlapped, DWORD error, DWORD bytes);

// Lets waits on the port that `object` is associated with progress `operation`.
void AttachToCompletionPort(const KernelObject& object, const std::shared_ptr<PendingOperation>& operation);

} // namespace Win32Compat::Internal
