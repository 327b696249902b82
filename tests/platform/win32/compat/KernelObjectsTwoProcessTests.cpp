#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tests/support/ChildTestProcess.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Tovalin::Testing::ChildTestProcess;
using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::ScopedKernelHandle;
using Tovalin::Testing::Narrow;
using Tovalin::Testing::Widen;

constexpr const char* ChildTestName = "KernelObjectsChildProcess.Run";
constexpr DWORD ChildPatienceMs = 10000;
constexpr DWORD ServerOpenMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED;
constexpr DWORD ServerPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS;

std::u16string ChildName(const char* variable)
{
    const char* value = std::getenv(variable);
    return Widen(value != nullptr ? value : "");
}

// The child's side of each two-process test, chosen by its role.
TEST(KernelObjectsChildProcess, Run)
{
    const std::optional<std::string> role = Tovalin::Testing::ChildTestRole();
    if (!role)
        GTEST_SKIP() << "runs only as the second process of a two-process test";
    const std::u16string first = ChildName("TOVALIN_TEST_FIRST_NAME");
    const std::u16string second = ChildName("TOVALIN_TEST_SECOND_NAME");

    if (*role == "hold-mutex") {
        ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, first.c_str()));
        ASSERT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        ASSERT_EQ(WaitForSingleObject(mutex.Get(), ChildPatienceMs), WAIT_OBJECT_0);
        ScopedKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, second.c_str()));
        ASSERT_TRUE(SetEvent(ready.Get()));
        // Killed while owning the mutex.
        for (;;)
            ::pause();
    }
    if (*role == "signal-event") {
        ScopedKernelHandle ping(CreateEventW(nullptr, FALSE, FALSE, first.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        ScopedKernelHandle pong(CreateEventW(nullptr, FALSE, FALSE, second.c_str()));
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        ASSERT_TRUE(SetEvent(ping.Get()));
        EXPECT_EQ(WaitForSingleObject(pong.Get(), ChildPatienceMs), WAIT_OBJECT_0);
        return;
    }
    if (*role == "pipe-client") {
        ASSERT_TRUE(WaitNamedPipeW(first.c_str(), ChildPatienceMs)) << GetLastError();
        ScopedKernelHandle pipe(CreateFileW(first.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(pipe.Valid()) << GetLastError();
        const std::string message = "from the child";
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pipe.Get(), message.data(), static_cast<DWORD>(message.size()), &written, nullptr));
        EXPECT_EQ(written, message.size());
        return;
    }
    if (*role == "pipe-server") {
        ScopedKernelHandle pipe(CreateNamedPipeW(first.c_str(), ServerOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE,
            ServerPipeMode, 1, 32768, 32768, 0, nullptr));
        ASSERT_TRUE(pipe.Valid()) << GetLastError();
        ScopedKernelHandle done(CreateEventW(nullptr, TRUE, FALSE, second.c_str()));
        ScopedKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, (second + u".ready").c_str()));
        ASSERT_TRUE(SetEvent(ready.Get()));
        EXPECT_EQ(WaitForSingleObject(done.Get(), ChildPatienceMs), WAIT_OBJECT_0);
        return;
    }
    if (*role == "dropped-client") {
        ScopedKernelHandle pipe(
            CreateFileW(first.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(pipe.Valid()) << GetLastError();
        char buffer[16];
        DWORD read = 0;
        EXPECT_FALSE(ReadFile(pipe.Get(), buffer, sizeof(buffer), &read, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
        ScopedKernelHandle dropped(CreateEventW(nullptr, TRUE, FALSE, second.c_str()));
        EXPECT_TRUE(SetEvent(dropped.Get()));
        return;
    }
    FAIL() << "unknown role " << *role;
}

// A message-pipe server end whose overlapped connect is pending.
struct ListeningPipeServer {
    explicit ListeningPipeServer(const std::u16string& name)
        : server(CreateNamedPipeW(name.c_str(), ServerOpenMode, ServerPipeMode, 1, 32768, 32768, 0, nullptr))
        , event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        connect.hEvent = event.Get();
        pending = !ConnectNamedPipe(server.Get(), &connect) && GetLastError() == ERROR_IO_PENDING;
    }

    ScopedKernelHandle server;
    ScopedKernelHandle event;
    OVERLAPPED connect {};
    bool pending = false;
};

class KernelObjectsTwoProcessTest : public KernelObjectTest {
protected:
    ChildTestProcess StartChild(const std::string& role, const std::u16string& first, const std::u16string& second = {})
    {
        return ChildTestProcess(ChildTestName, role,
            {{"TOVALIN_TEST_FIRST_NAME", Narrow(first)}, {"TOVALIN_TEST_SECOND_NAME", Narrow(second)}});
    }
};

TEST_F(KernelObjectsTwoProcessTest, AMutexHeldByAKilledProcessIsAbandoned)
{
    const std::u16string mutexName = UniqueName(u"Local\\Tovalin.Test.Owner.");
    const std::u16string readyName = UniqueName(u"Local\\Tovalin.Test.Owned.");
    ScopedKernelHandle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    ScopedKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, readyName.c_str()));
    ASSERT_TRUE(mutex.Valid());
    ChildTestProcess child = StartChild("hold-mutex", mutexName, readyName);
    ASSERT_EQ(WaitForSingleObject(ready.Get(), ChildPatienceMs), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_TIMEOUT);

    // The waiter sleeps before the owner dies and wakes because it died.
    std::atomic<DWORD> result {WAIT_FAILED};
    std::thread waiter([&] {
        result = WaitForSingleObject(mutex.Get(), ChildPatienceMs);
        if (result == WAIT_ABANDONED || result == WAIT_OBJECT_0)
            ReleaseMutex(mutex.Get());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child.Kill();
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_ABANDONED);
    EXPECT_EQ(WaitForSingleObject(mutex.Get(), 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex.Get()));
}

TEST_F(KernelObjectsTwoProcessTest, NamedEventsSignalAcrossProcesses)
{
    const std::u16string pingName = UniqueName(u"Local\\Tovalin.Test.Ping.");
    const std::u16string pongName = UniqueName(u"Local\\Tovalin.Test.Pong.");
    ScopedKernelHandle ping(CreateEventW(nullptr, FALSE, FALSE, pingName.c_str()));
    ScopedKernelHandle pong(CreateEventW(nullptr, FALSE, FALSE, pongName.c_str()));
    ChildTestProcess child = StartChild("signal-event", pingName, pongName);
    EXPECT_EQ(WaitForSingleObject(ping.Get(), ChildPatienceMs), WAIT_OBJECT_0);
    // Auto-reset across processes too: the wait took the signal.
    EXPECT_EQ(WaitForSingleObject(ping.Get(), 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(pong.Get()));
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(ChildPatienceMs)), 0);
}

TEST_F(KernelObjectsTwoProcessTest, APipeMessageArrivesFromAnotherProcess)
{
    const std::u16string pipeName = UniqueName(u"\\\\.\\pipe\\Tovalin.Test.Child.");
    ListeningPipeServer listening(pipeName);
    ASSERT_TRUE(listening.pending);
    const HANDLE server = listening.server.Get();
    const HANDLE event = listening.event.Get();
    OVERLAPPED& connect = listening.connect;
    ChildTestProcess child = StartChild("pipe-client", pipeName);
    ASSERT_EQ(WaitForSingleObject(event, ChildPatienceMs), WAIT_OBJECT_0);
    DWORD transferred = 0;
    ASSERT_TRUE(GetOverlappedResult(server, &connect, &transferred, FALSE));
    ULONG clientProcess = 0;
    ASSERT_TRUE(GetNamedPipeClientProcessId(server, &clientProcess));
    EXPECT_EQ(clientProcess, static_cast<ULONG>(child.Pid()));

    char buffer[32768];
    ResetEvent(event);
    OVERLAPPED read {};
    read.hEvent = event;
    if (!ReadFile(server, buffer, sizeof(buffer), &transferred, &read)) {
        ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
        ASSERT_EQ(WaitForSingleObject(event, ChildPatienceMs), WAIT_OBJECT_0);
        ASSERT_TRUE(GetOverlappedResult(server, &read, &transferred, FALSE));
    }
    EXPECT_EQ(std::string(buffer, transferred), "from the child");
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(ChildPatienceMs)), 0);
}

TEST_F(KernelObjectsTwoProcessTest, TheFirstInstanceIsRefusedWhileAnotherProcessHoldsTheName)
{
    const std::u16string pipeName = UniqueName(u"\\\\.\\pipe\\Tovalin.Test.Taken.");
    const std::u16string doneName = UniqueName(u"Local\\Tovalin.Test.Done.");
    ScopedKernelHandle done(CreateEventW(nullptr, TRUE, FALSE, doneName.c_str()));
    ScopedKernelHandle ready(CreateEventW(nullptr, TRUE, FALSE, (doneName + u".ready").c_str()));
    ChildTestProcess child = StartChild("pipe-server", pipeName, doneName);
    ASSERT_EQ(WaitForSingleObject(ready.Get(), ChildPatienceMs), WAIT_OBJECT_0);

    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateNamedPipeW(pipeName.c_str(), ServerOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE, ServerPipeMode, 1,
                  32768, 32768, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateNamedPipeW(pipeName.c_str(), ServerOpenMode, ServerPipeMode, 1, 32768, 32768, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);

    ASSERT_TRUE(SetEvent(done.Get()));
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(ChildPatienceMs)), 0);
    ScopedKernelHandle mine(CreateNamedPipeW(pipeName.c_str(), ServerOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE,
        ServerPipeMode, 1, 32768, 32768, 0, nullptr));
    EXPECT_TRUE(mine.Valid()) << GetLastError();
}

TEST_F(KernelObjectsTwoProcessTest, AServerDropsAClientOfAnotherUser)
{
    const std::u16string pipeName = UniqueName(u"\\\\.\\pipe\\Tovalin.Test.Foreign.");
    ListeningPipeServer listening(pipeName);
    ASSERT_TRUE(listening.pending);
    const HANDLE server = listening.server.Get();
    const HANDLE event = listening.event.Get();
    OVERLAPPED& connect = listening.connect;
    // Every peer this process sees now runs as someone else.
    Win32Compat::Testing::SetSimulatedPeerUid(static_cast<std::uint32_t>(::geteuid()) + 1);
    const std::u16string droppedName = UniqueName(u"Local\\Tovalin.Test.Dropped.");
    ScopedKernelHandle dropped(CreateEventW(nullptr, TRUE, FALSE, droppedName.c_str()));
    ChildTestProcess child = StartChild("dropped-client", pipeName, droppedName);
    // While this process waits, its pending connect takes the client in and
    // drops it; the client then tells that it was dropped.
    const HANDLE handles[] = {event, dropped.Get()};
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, ChildPatienceMs), WAIT_OBJECT_0 + 1);
    DWORD transferred = 0;
    EXPECT_FALSE(GetOverlappedResult(server, &connect, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    EXPECT_EQ(child.Wait(std::chrono::milliseconds(ChildPatienceMs)), 0);
}

} // namespace
