#include "tovalin/platform/win32/compat/IoCompletion.h"

#include "tovalin/platform/win32/compat/DirectoryWatch.h"
#include "tovalin/platform/win32/compat/IoCompletionPort.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/OverlappedStatus.h"
#include "tovalin/platform/win32/compat/PrivateObjectFolder.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using Win32Compat::Internal::CompletionPacket;
using Win32Compat::Internal::CompletionPort;
using Win32Compat::Internal::KernelLock;
using Win32Compat::Internal::UniqueDescriptor;
using PortClock = std::chrono::steady_clock;

// Each thread's own wake-up counter for port waits, written by whoever
// queues a packet or closes the port.
int PortWaitDescriptor()
{
    thread_local UniqueDescriptor descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return descriptor.Get();
}

void DrainPortWaitDescriptor(int descriptor)
{
    std::uint64_t count = 0;
    while (::read(descriptor, &count, sizeof(count)) > 0) {
    }
}

void SignalPortWaiter(int descriptor)
{
    const std::uint64_t one = 1;
    // A full counter already wakes the waiter; nothing to retry.
    [[maybe_unused]] const ssize_t written = ::write(descriptor, &one, sizeof(one));
}

// 0 asks for as many threads as there are processors.
DWORD PortConcurrency(DWORD requested)
{
    return requested != 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
}

int PortPollTimeout(const std::optional<PortClock::time_point>& deadline)
{
    if (!deadline)
        return -1;
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(*deadline - PortClock::now()).count();
    if (remaining <= 0)
        return 0;
    return remaining > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(remaining);
}

// Threads waiting on each port, most recent last, so that the most recent
// waiter gets the next packet as on Windows.
class PortWaiterStack {
public:
    PortWaiterStack(std::vector<int>& stack, int descriptor) : m_stack(stack), m_descriptor(descriptor)
    {
        m_stack.push_back(descriptor);
    }
    ~PortWaiterStack()
    {
        const auto found = std::find(m_stack.begin(), m_stack.end(), m_descriptor);
        if (found != m_stack.end())
            m_stack.erase(found);
    }
    PortWaiterStack(const PortWaiterStack&) = delete;
    PortWaiterStack& operator=(const PortWaiterStack&) = delete;

private:
    std::vector<int>& m_stack;
    int m_descriptor;
};

// Waits for up to `limit` packets; ERROR_SUCCESS with at least one taken,
// else the reason (WAIT_TIMEOUT, ERROR_ABANDONED_WAIT_0, ...).
DWORD TakePackets(HANDLE portHandle, ULONG limit, DWORD milliseconds, std::vector<CompletionPacket>& taken)
{
    const std::shared_ptr<CompletionPort> port = Win32Compat::Internal::FindKernelObjectOf<CompletionPort>(portHandle);
    if (!port)
        return ERROR_INVALID_HANDLE;
    const int wake = PortWaitDescriptor();
    if (wake < 0)
        return Win32Compat::ErrorFromErrno(errno);
    std::optional<PortClock::time_point> deadline;
    if (milliseconds != INFINITE)
        deadline = PortClock::now() + std::chrono::milliseconds(milliseconds);

    std::unique_lock lock(KernelLock());
    const PortWaiterStack waiter(port->waiters, wake);
    for (;;) {
        if (port->closed)
            return ERROR_ABANDONED_WAIT_0;
        port->ProgressOperations();
        if (!port->packets.empty()) {
            while (!port->packets.empty() && taken.size() < limit) {
                taken.push_back(port->packets.front());
                port->packets.pop_front();
            }
            if (!port->packets.empty())
                port->WakeNextWaiter(wake);
            return ERROR_SUCCESS;
        }
        const int timeout = PortPollTimeout(deadline);
        if (timeout == 0)
            return WAIT_TIMEOUT;

        Win32Compat::Internal::WaitDescriptors descriptors;
        port->AddOperationDescriptors(descriptors);
        std::vector<pollfd> polls {{wake, POLLIN, 0}};
        // Another thread may close an operation's descriptor while this one
        // sleeps: the wait polls copies of them.
        std::vector<UniqueDescriptor> copies;
        for (const pollfd& entry : descriptors.polls) {
            copies.emplace_back(::fcntl(entry.fd, F_DUPFD_CLOEXEC, 0));
            if (copies.back().Valid())
                polls.push_back({copies.back().Get(), entry.events, 0});
        }
        lock.unlock();
        int ready = 0;
        do {
            ready = ::poll(polls.data(), polls.size(), timeout);
        } while (ready < 0 && errno == EINTR);
        const int pollError = errno;
        lock.lock();
        if (ready < 0)
            return Win32Compat::ErrorFromErrno(pollError);
        if (polls[0].revents != 0)
            DrainPortWaitDescriptor(wake);
    }
}

} // namespace

namespace Win32Compat::Internal {

BOOL CompletionPort::HandleClosed()
{
    std::lock_guard lock(KernelLock());
    closed = true;
    for (const int waiter : waiters)
        SignalPortWaiter(waiter);
    return TRUE;
}

void CompletionPort::Queue(CompletionPacket packet)
{
    packets.push_back(packet);
    WakeNextWaiter(-1);
}

void CompletionPort::WakeNextWaiter(int except)
{
    for (auto waiter = waiters.rbegin(); waiter != waiters.rend(); ++waiter) {
        if (*waiter != except) {
            SignalPortWaiter(*waiter);
            return;
        }
    }
}

void CompletionPort::AttachOperation(const std::shared_ptr<PendingOperation>& operation)
{
    std::erase_if(m_operations, [](const std::weak_ptr<PendingOperation>& attached) { return attached.expired(); });
    m_operations.push_back(operation);
    // A thread already waiting on the port must look at the new operation.
    for (const int waiter : waiters)
        SignalPortWaiter(waiter);
}

void CompletionPort::ProgressOperations()
{
    std::erase_if(m_operations, [](const std::weak_ptr<PendingOperation>& attached) { return attached.expired(); });
    // Progress may end an operation: each one is held while it runs.
    const std::vector<std::weak_ptr<PendingOperation>> operations = m_operations;
    for (const std::weak_ptr<PendingOperation>& operation : operations) {
        if (const std::shared_ptr<PendingOperation> pending = operation.lock())
            pending->Progress();
    }
}

void CompletionPort::AddOperationDescriptors(WaitDescriptors& descriptors)
{
    for (const std::weak_ptr<PendingOperation>& operation : m_operations) {
        if (const std::shared_ptr<PendingOperation> pending = operation.lock())
            pending->AddWaitDescriptors(descriptors);
    }
}

void QueueIoCompletion(const KernelObject& object, OVERLAPPED* overlapped, DWORD error, DWORD bytes)
{
    if (!object.completionPort || overlapped == nullptr)
        return;
    // A set low-order bit of hEvent keeps the completion off the port.
    if ((reinterpret_cast<std::uintptr_t>(overlapped->hEvent) & 1) != 0)
        return;
    object.completionPort->Queue(CompletionPacket {object.completionKey, overlapped, bytes, error});
}

void AttachToCompletionPort(const KernelObject& object, const std::shared_ptr<PendingOperation>& operation)
{
    if (object.completionPort)
        object.completionPort->AttachOperation(operation);
}

} // namespace Win32Compat::Internal

HANDLE CreateIoCompletionPort(HANDLE fileHandle, HANDLE existingCompletionPort, ULONG_PTR completionKey,
    DWORD numberOfConcurrentThreads)
{
    using namespace Win32Compat::Internal;
    if (fileHandle == INVALID_HANDLE_VALUE) {
        if (existingCompletionPort != nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return RegisterKernelObject(std::make_shared<CompletionPort>(PortConcurrency(numberOfConcurrentThreads)));
    }
    const std::shared_ptr<KernelObject> file = FindKernelObject(fileHandle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only handles that do overlapped I/O: files, directories and pipe ends.
    if (!ViewFileHandle(fileHandle) && !IsPipeHandle(fileHandle)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::shared_ptr<CompletionPort> port;
    HANDLE portHandle = existingCompletionPort;
    if (existingCompletionPort != nullptr) {
        port = FindKernelObjectOf<CompletionPort>(existingCompletionPort);
        if (!port) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
    }
    std::lock_guard lock(KernelLock());
    if (file->completionPort) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!port) {
        port = std::make_shared<CompletionPort>(PortConcurrency(numberOfConcurrentThreads));
        portHandle = RegisterKernelObject(port);
    }
    file->completionPort = port;
    file->completionKey = completionKey;
    SetLastError(ERROR_SUCCESS);
    return portHandle;
}

BOOL GetQueuedCompletionStatus(HANDLE completionPort, LPDWORD numberOfBytesTransferred, PULONG_PTR completionKey,
    LPOVERLAPPED* overlapped, DWORD milliseconds)
{
    if (overlapped == nullptr || numberOfBytesTransferred == nullptr || completionKey == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *overlapped = nullptr;
    std::vector<CompletionPacket> taken;
    const DWORD error = TakePackets(completionPort, 1, milliseconds, taken);
    if (error != ERROR_SUCCESS)
        return FailWithLastError(error);
    const CompletionPacket& packet = taken.front();
    *numberOfBytesTransferred = packet.bytes;
    *completionKey = packet.key;
    *overlapped = packet.overlapped;
    if (packet.error != ERROR_SUCCESS)
        return FailWithLastError(packet.error);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL GetQueuedCompletionStatusEx(HANDLE completionPort, LPOVERLAPPED_ENTRY completionPortEntries, ULONG count,
    PULONG numEntriesRemoved, DWORD milliseconds, BOOL)
{
    if (numEntriesRemoved != nullptr)
        *numEntriesRemoved = 0;
    if (completionPortEntries == nullptr || count == 0 || numEntriesRemoved == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    std::vector<CompletionPacket> taken;
    const DWORD error = TakePackets(completionPort, count, milliseconds, taken);
    if (error != ERROR_SUCCESS)
        return FailWithLastError(error);
    for (std::size_t index = 0; index < taken.size(); ++index) {
        OVERLAPPED_ENTRY& entry = completionPortEntries[index];
        entry.lpCompletionKey = taken[index].key;
        entry.lpOverlapped = taken[index].overlapped;
        entry.Internal = Win32Compat::Internal::OverlappedStatusFromError(taken[index].error);
        entry.dwNumberOfBytesTransferred = taken[index].bytes;
    }
    *numEntriesRemoved = static_cast<ULONG>(taken.size());
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL PostQueuedCompletionStatus(HANDLE completionPort, DWORD numberOfBytesTransferred, ULONG_PTR completionKey,
    LPOVERLAPPED overlapped)
{
    const std::shared_ptr<CompletionPort> port =
        Win32Compat::Internal::FindKernelObjectOf<CompletionPort>(completionPort);
    if (!port)
        return FailWithLastError(ERROR_INVALID_HANDLE);
    std::lock_guard lock(KernelLock());
    port->Queue(CompletionPacket {completionKey, overlapped, numberOfBytesTransferred, ERROR_SUCCESS});
    return TRUE;
}
