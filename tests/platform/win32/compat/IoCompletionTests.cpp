/*
 * Tests completion ports as queues that threads wait on and as the place where overlapped pipe
 * operations report. Packets are posted by hand or produced by a pipe, then taken out through a
 * helper that keeps the result, the error and the packet together. Tests that wake or abandon
 * sleeping threads first watch the port's own waiter list under the kernel lock, so that they act
 * only once the wait has begun. The rest covers timeouts, closing, and the association and
 * argument errors.
 */
#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/DirectoryChanges.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/IoCompletion.h"
#include "tovalin/platform/win32/compat/IoCompletionPort.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::ScopedKernelHandle;
using Tovalin::Testing::Widen;

using IoCompletionPortFolder = KernelObjectTest;

// An invalid file handle together with a null port asks for a new port tied to no file. The caller
// owns the handle and must close it.
HANDLE NewPort()
{
    return CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
}

// One dequeue attempt and its outcome. The error has meaning only when the result is FALSE, as a
// successful call need not clear the last error.
struct DequeuedPacket {
    BOOL result = FALSE;
    DWORD error = 0;
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
};

DequeuedPacket Dequeue(HANDLE port, DWORD milliseconds)
{
    DequeuedPacket packet;
    // Starts from a value no test posts, so a null pointer afterwards shows that the call itself
    // cleared it.
    packet.overlapped = reinterpret_cast<OVERLAPPED*>(0x1);
    packet.result = GetQueuedCompletionStatus(port, &packet.bytes, &packet.key, &packet.overlapped, milliseconds);
    // Read straight after the wait, before another call on this thread can replace it.
    packet.error = GetLastError();
    return packet;
}

// Whether `count` threads are waiting on the port before the deadline: a
// test that acts on waiters must not guess when they have begun to wait.
bool AwaitPortWaiters(HANDLE portHandle, std::size_t count)
{
    using Win32Compat::Internal::CompletionPort;
    // The shared pointer keeps the port object alive while it is polled, even if its handle is
    // closed meanwhile.
    const std::shared_ptr<CompletionPort> port = Win32Compat::Internal::FindKernelObjectOf<CompletionPort>(portHandle);
    if (!port)
        return false;
    // The limit turns a wait that never starts into a failed test instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        {
            // The waiter list may only be read under this lock. The block ends before the sleep,
            // so that threads can get the lock and join the list.
            std::lock_guard lock(Win32Compat::Internal::KernelLock());
            if (port->waiters.size() >= count)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(IoCompletionPort, PostedPacketsComeOutOldestFirstWithTheirValuesUntouched)
{
    ScopedKernelHandle port(NewPort());
    ASSERT_TRUE(port.Valid());
    // The port only passes the pointer through, so an address that points to no real object will
    // do.
    OVERLAPPED* const marker = reinterpret_cast<OVERLAPPED*>(0x1234);
    ASSERT_TRUE(PostQueuedCompletionStatus(port.Get(), 7, 70, nullptr));
    ASSERT_TRUE(PostQueuedCompletionStatus(port.Get(), 8, 80, marker));
    ASSERT_TRUE(PostQueuedCompletionStatus(port.Get(), 9, 90, nullptr));

    const DequeuedPacket first = Dequeue(port.Get(), 0);
    EXPECT_TRUE(first.result);
    EXPECT_EQ(first.bytes, 7u);
    EXPECT_EQ(first.key, 70u);
    EXPECT_EQ(first.overlapped, nullptr);

    OVERLAPPED_ENTRY entries[4] {};
    ULONG removed = 0;
    // Asks for up to 4 packets but returns with the 2 that remain, without waiting for more.
    ASSERT_TRUE(GetQueuedCompletionStatusEx(port.Get(), entries, 4, &removed, 0, FALSE));
    ASSERT_EQ(removed, 2u);
    EXPECT_EQ(entries[0].lpCompletionKey, 80u);
    EXPECT_EQ(entries[0].lpOverlapped, marker);
    EXPECT_EQ(entries[0].dwNumberOfBytesTransferred, 8u);
    EXPECT_EQ(entries[1].lpCompletionKey, 90u);

    // A timeout of 0 only looks: the now empty port answers at once with WAIT_TIMEOUT.
    const DequeuedPacket none = Dequeue(port.Get(), 0);
    EXPECT_FALSE(none.result);
    EXPECT_EQ(none.error, WAIT_TIMEOUT);
    EXPECT_EQ(none.overlapped, nullptr);
}

TEST(IoCompletionPort, AnEmptyPortTimesOutAfterItsTimeAndNotBefore)
{
    ScopedKernelHandle port(NewPort());
    const auto start = std::chrono::steady_clock::now();
    const DequeuedPacket packet = Dequeue(port.Get(), 60);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(packet.result);
    // 258 is the value of WAIT_TIMEOUT, written out so that the constant itself is checked too.
    EXPECT_EQ(packet.error, 258u);
    EXPECT_EQ(packet.overlapped, nullptr);
    EXPECT_GE(waited, std::chrono::milliseconds(60));

    OVERLAPPED_ENTRY entry {};
    // Starts at 5 so that the 0 below proves the failed call wrote the count.
    ULONG removed = 5;
    EXPECT_FALSE(GetQueuedCompletionStatusEx(port.Get(), &entry, 1, &removed, 0, FALSE));
    EXPECT_EQ(GetLastError(), WAIT_TIMEOUT);
    EXPECT_EQ(removed, 0u);
}

TEST(IoCompletionPort, APostFromAnotherThreadWakesASleepingWaiter)
{
    ScopedKernelHandle port(NewPort());
    DequeuedPacket packet;
    std::thread waiter([&] { packet = Dequeue(port.Get(), INFINITE); });
    // The outcome is kept and asserted only after the join. Leaving the test here would destroy a
    // thread that is still joinable, and the post must happen in any case to end its infinite
    // wait.
    const bool waiting = AwaitPortWaiters(port.Get(), 1);
    EXPECT_TRUE(PostQueuedCompletionStatus(port.Get(), 1, 42, nullptr));
    waiter.join();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(packet.result);
    EXPECT_EQ(packet.key, 42u);
}

TEST(IoCompletionPort, ClosingThePortEndsEveryWaitWithAbandonedWait)
{
    // A plain handle, because the test closes it itself and a scoped one would close it a second
    // time.
    HANDLE port = NewPort();
    std::atomic<int> abandoned {0};
    std::vector<std::thread> waiters;
    for (int index = 0; index < 2; ++index) {
        waiters.emplace_back([&] {
            const DequeuedPacket packet = Dequeue(port, INFINITE);
            if (!packet.result && packet.error == ERROR_ABANDONED_WAIT_0 && packet.overlapped == nullptr)
                ++abandoned;
        });
    }
    // Both threads must be waiting before the close. One that arrived later would get
    // ERROR_INVALID_HANDLE, as the call after the close does, and would not be counted.
    EXPECT_TRUE(AwaitPortWaiters(port, 2));
    ASSERT_TRUE(CloseHandle(port));
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(abandoned.load(), 2);

    const DequeuedPacket after = Dequeue(port, 0);
    EXPECT_FALSE(after.result);
    EXPECT_EQ(after.error, ERROR_INVALID_HANDLE);
    EXPECT_FALSE(PostQueuedCompletionStatus(port, 0, 0, nullptr));
}

TEST_F(IoCompletionPortFolder, AssociationRefusesWhatWindowsRefuses)
{
    ScopedKernelHandle port(NewPort());
    ScopedKernelHandle otherPort(NewPort());
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Opening a folder needs FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OVERLAPPED makes it a
    // handle that a port accepts.
    ScopedKernelHandle folder(CreateFileW(Widen(Folder().Path().string()).c_str(), FILE_LIST_DIRECTORY,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr));
    ASSERT_TRUE(folder.Valid());
    // Success returns the existing port's own handle. This association also prepares the row in
    // which the folder is offered to a second port.
    ASSERT_EQ(CreateIoCompletionPort(folder.Get(), port.Get(), 5, 0), port.Get());

    struct Case {
        const char* name;
        HANDLE file;
        HANDLE existing;
        DWORD error;
    };
    // ERROR_INVALID_HANDLE is kept for a handle that is not open; an open object of the wrong
    // kind, on either side, gives ERROR_INVALID_PARAMETER.
    const Case cases[] = {
        {"an existing port without a file", INVALID_HANDLE_VALUE, port.Get(), ERROR_INVALID_PARAMETER},
        {"a handle that is not open", reinterpret_cast<HANDLE>(0x7777), port.Get(), ERROR_INVALID_HANDLE},
        {"a second association", folder.Get(), otherPort.Get(), ERROR_INVALID_PARAMETER},
        {"an object without overlapped I/O", event.Get(), port.Get(), ERROR_INVALID_PARAMETER},
        {"a port as the file", otherPort.Get(), port.Get(), ERROR_INVALID_PARAMETER},
        {"a file and something that is no port", folder.Get(), event.Get(), ERROR_INVALID_PARAMETER},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetLastError(0);
        EXPECT_EQ(CreateIoCompletionPort(testCase.file, testCase.existing, 1, 0), nullptr);
        EXPECT_EQ(GetLastError(), testCase.error);
    }
}

TEST_F(IoCompletionPortFolder, PipeOperationsCompleteToTheAssociatedPort)
{
    const std::u16string name = UniqueName(u"\\\\.\\pipe\\Tovalin.Test.Port.");
    ScopedKernelHandle server(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE, 1, 4096, 4096, 0, nullptr));
    ASSERT_TRUE(server.Valid());
    // A real file with a null port creates the port and associates the pipe in one call, with 77
    // as the key of its packets.
    ScopedKernelHandle port(CreateIoCompletionPort(server.Get(), nullptr, 77, 0));
    ASSERT_TRUE(port.Valid());

    OVERLAPPED connect {};
    // No client exists yet, so the connect stays pending; opening the client end below completes
    // it and queues the packet.
    ASSERT_FALSE(ConnectNamedPipe(server.Get(), &connect));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    ScopedKernelHandle client(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
        nullptr));
    ASSERT_TRUE(client.Valid());
    DequeuedPacket packet = Dequeue(port.Get(), 5000);
    EXPECT_TRUE(packet.result) << packet.error;
    EXPECT_EQ(packet.key, 77u);
    EXPECT_EQ(packet.overlapped, &connect);

    // The structure and the buffer are in use until the packet is taken out, so both have to
    // outlive the read.
    OVERLAPPED read {};
    char buffer[16] {};
    EXPECT_FALSE(ReadFile(server.Get(), buffer, sizeof(buffer), nullptr, &read));
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(client.Get(), "hello", 5, &written, nullptr));
    packet = Dequeue(port.Get(), 5000);
    EXPECT_TRUE(packet.result) << packet.error;
    // Both operations carry key 77, so only the OVERLAPPED address tells the read from the earlier
    // connect.
    EXPECT_EQ(packet.overlapped, &read);
    EXPECT_EQ(packet.bytes, 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

TEST(IoCompletionPort, ArgumentsWindowsRequiresAreChecked)
{
    ScopedKernelHandle port(NewPort());
    OVERLAPPED_ENTRY entry {};
    ULONG removed = 0;
    // Room for zero entries is an argument error, not a timeout, although the port is empty and
    // the wait is 0.
    EXPECT_FALSE(GetQueuedCompletionStatusEx(port.Get(), &entry, 0, &removed, 0, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(GetQueuedCompletionStatus(port.Get(), nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
