#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/NamedPipes.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace {

using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::ScopedKernelHandle;

constexpr DWORD ActivationOpenMode = PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED;
constexpr DWORD ActivationPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_REJECT_REMOTE_CLIENTS;

class NamedPipeTest : public KernelObjectTest {
protected:
    NamedPipeTest() : m_name(UniqueName(u"\\\\.\\pipe\\Tovalin.Test.")), m_event(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        m_connect.hEvent = m_event.Get();
        m_read.hEvent = m_event.Get();
    }

    const std::u16string& Name() const { return m_name; }
    HANDLE Event() const { return m_event.Get(); }

    HANDLE CreateServer(DWORD openMode = ActivationOpenMode, DWORD maxInstances = 1)
    {
        return CreateNamedPipeW(m_name.c_str(), openMode, ActivationPipeMode, maxInstances, 32768, 32768, 0, nullptr);
    }

    HANDLE OpenClient(DWORD access = GENERIC_WRITE, DWORD flags = 0)
    {
        return CreateFileW(m_name.c_str(), access, 0, nullptr, OPEN_EXISTING, flags, nullptr);
    }

    static void Write(HANDLE pipe, const std::string& message)
    {
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(pipe, message.data(), static_cast<DWORD>(message.size()), &written, nullptr))
            << GetLastError();
        EXPECT_EQ(written, message.size());
    }

    // One overlapped read of the server, waited for like the event loop does.
    std::string ReadMessage(HANDLE server, DWORD size = 32768)
    {
        std::string buffer(size, '\0');
        ResetEvent(Event());
        m_read = OVERLAPPED {};
        m_read.hEvent = Event();
        DWORD read = 0;
        if (!ReadFile(server, buffer.data(), size, &read, &m_read)) {
            EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
            EXPECT_EQ(WaitForSingleObject(Event(), 5000), WAIT_OBJECT_0);
            EXPECT_TRUE(GetOverlappedResult(server, &m_read, &read, FALSE)) << GetLastError();
        }
        buffer.resize(read);
        return buffer;
    }

    // Starts listening the way the single-instance session does.
    BOOL Listen(HANDLE server)
    {
        ResetEvent(Event());
        m_connect = OVERLAPPED {};
        m_connect.hEvent = Event();
        return ConnectNamedPipe(server, &m_connect);
    }

    OVERLAPPED m_connect {};
    OVERLAPPED m_read {};

private:
    std::u16string m_name;
    ScopedKernelHandle m_event;
};

TEST_F(NamedPipeTest, AnOverlappedConnectCompletesWhenAClientArrives)
{
    ScopedKernelHandle server(CreateServer());
    ASSERT_TRUE(server.Valid()) << GetLastError();
    EXPECT_FALSE(Listen(server.Get()));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_FALSE(HasOverlappedIoCompleted(&m_connect));
    EXPECT_EQ(WaitForSingleObject(Event(), 0), WAIT_TIMEOUT);
    DWORD transferred = 5;
    EXPECT_FALSE(GetOverlappedResult(server.Get(), &m_connect, &transferred, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);

    ScopedKernelHandle client(OpenClient());
    ASSERT_TRUE(client.Valid()) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(Event(), 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetOverlappedResult(server.Get(), &m_connect, &transferred, FALSE));
    EXPECT_EQ(transferred, 0u);

    Write(client.Get(), "activation");
    EXPECT_EQ(ReadMessage(server.Get()), "activation");
}

TEST_F(NamedPipeTest, AClientThatConnectedFirstIsReportedAsConnected)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient());
    ASSERT_TRUE(client.Valid()) << GetLastError();
    EXPECT_FALSE(Listen(server.Get()));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_CONNECTED);
    Write(client.Get(), "first");
    EXPECT_EQ(ReadMessage(server.Get()), "first");
}

TEST_F(NamedPipeTest, MessagesKeepTheirBoundariesEmptyOnesIncluded)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient());
    ASSERT_FALSE(Listen(server.Get()));
    Write(client.Get(), "one");
    Write(client.Get(), "");
    Write(client.Get(), std::string(32768, 'x'));
    Write(client.Get(), "four");
    EXPECT_EQ(ReadMessage(server.Get()), "one");
    EXPECT_EQ(ReadMessage(server.Get()), "");
    EXPECT_EQ(ReadMessage(server.Get()), std::string(32768, 'x'));
    EXPECT_EQ(ReadMessage(server.Get()), "four");
}

TEST_F(NamedPipeTest, AMessageLongerThanTheBufferLeavesItsRestForTheNextRead)
{
    ScopedKernelHandle server(CreateServer(PIPE_ACCESS_DUPLEX));
    ScopedKernelHandle client(OpenClient(GENERIC_READ | GENERIC_WRITE));
    ASSERT_FALSE(ConnectNamedPipe(server.Get(), nullptr));
    Write(client.Get(), "0123456789");
    Write(client.Get(), "next");
    for (const bool overlapped : {false, true}) {
        SCOPED_TRACE(overlapped);
        HANDLE reader = overlapped ? client.Get() : server.Get();
        HANDLE writer = overlapped ? server.Get() : client.Get();
        if (overlapped) {
            DWORD mode = PIPE_READMODE_MESSAGE;
            ASSERT_TRUE(SetNamedPipeHandleState(reader, &mode, nullptr, nullptr));
            Write(writer, "0123456789");
            Write(writer, "next");
        }
        char buffer[4] {};
        DWORD read = 0;
        OVERLAPPED record {};
        record.hEvent = Event();
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ReadFile(reader, buffer, sizeof(buffer), &read, overlapped ? &record : nullptr));
        EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
        EXPECT_EQ(read, 4u);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        if (overlapped) {
            EXPECT_FALSE(GetOverlappedResult(reader, &record, &read, FALSE));
            EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
            EXPECT_EQ(read, 4u);
        }
        char rest[64] {};
        ASSERT_TRUE(ReadFile(reader, rest, sizeof(rest), &read, nullptr));
        EXPECT_EQ(std::string(rest, read), "456789");
        ASSERT_TRUE(ReadFile(reader, rest, sizeof(rest), &read, nullptr));
        EXPECT_EQ(std::string(rest, read), "next");
    }
}

TEST_F(NamedPipeTest, AClientReadsBytesAcrossMessagesUntilItAsksForMessages)
{
    ScopedKernelHandle server(CreateServer(PIPE_ACCESS_DUPLEX));
    ScopedKernelHandle client(OpenClient(GENERIC_READ | GENERIC_WRITE));
    ASSERT_FALSE(ConnectNamedPipe(server.Get(), nullptr));
    Write(server.Get(), "reply!");
    Write(server.Get(), "more");
    char buffer[16] {};
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(client.Get(), buffer, 3, &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "rep");
    ASSERT_TRUE(ReadFile(client.Get(), buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "ly!more");

    DWORD mode = PIPE_READMODE_MESSAGE;
    ASSERT_TRUE(SetNamedPipeHandleState(client.Get(), &mode, nullptr, nullptr));
    Write(server.Get(), "reply!");
    EXPECT_FALSE(ReadFile(client.Get(), buffer, 3, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    DWORD count = 1;
    mode = PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    EXPECT_FALSE(SetNamedPipeHandleState(client.Get(), &mode, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    mode = PIPE_READMODE_MESSAGE;
    EXPECT_FALSE(SetNamedPipeHandleState(client.Get(), &mode, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(NamedPipeTest, APeerThatClosedBreaksThePipe)
{
    ScopedKernelHandle server(CreateServer(PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED));
    ScopedKernelHandle client(OpenClient(GENERIC_READ | GENERIC_WRITE));
    ASSERT_FALSE(Listen(server.Get()));
    char buffer[16];
    DWORD read = 0;
    // A read in flight when the client goes completes with the break.
    EXPECT_FALSE(ReadFile(server.Get(), buffer, sizeof(buffer), &read, &m_read));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    client.Reset();
    EXPECT_EQ(WaitForSingleObject(Event(), 5000), WAIT_OBJECT_0);
    EXPECT_FALSE(GetOverlappedResult(server.Get(), &m_read, &read, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    DWORD written = 0;
    EXPECT_FALSE(WriteFile(server.Get(), "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST_F(NamedPipeTest, CancelledOperationsReportAborted)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient());
    ASSERT_FALSE(Listen(server.Get()));
    char buffer[16];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(server.Get(), buffer, sizeof(buffer), &read, &m_read));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    EXPECT_TRUE(CancelIoEx(server.Get(), &m_read));
    EXPECT_FALSE(GetOverlappedResult(server.Get(), &m_read, &read, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    EXPECT_FALSE(CancelIoEx(server.Get(), &m_read));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
    // The pipe still works after the cancellation.
    Write(client.Get(), "after");
    EXPECT_EQ(ReadMessage(server.Get()), "after");
}

TEST_F(NamedPipeTest, DisconnectDropsTheClientAndConnectTakesTheNext)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle first(OpenClient(GENERIC_READ | GENERIC_WRITE));
    ASSERT_FALSE(Listen(server.Get()));
    ASSERT_TRUE(DisconnectNamedPipe(server.Get()));
    char buffer[4];
    DWORD read = 0;
    EXPECT_FALSE(ReadFile(first.Get(), buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    // Disconnected, the instance takes nobody until it listens again.
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    EXPECT_FALSE(Listen(server.Get()));
    EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
    ScopedKernelHandle second(OpenClient());
    ASSERT_TRUE(second.Valid());
    Write(second.Get(), "second");
    EXPECT_EQ(WaitForSingleObject(Event(), 5000), WAIT_OBJECT_0);
    EXPECT_EQ(ReadMessage(server.Get()), "second");
}

TEST_F(NamedPipeTest, FirstInstanceIsRefusedWhileTheNameIsTaken)
{
    ScopedKernelHandle first(CreateServer(ActivationOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE, 2));
    ASSERT_TRUE(first.Valid());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateServer(ActivationOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE, 2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    ScopedKernelHandle second(CreateServer(ActivationOpenMode, 2));
    EXPECT_TRUE(second.Valid());
    EXPECT_EQ(CreateServer(ActivationOpenMode, 2), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    first.Reset();
    second.Reset();
    ScopedKernelHandle again(CreateServer(ActivationOpenMode | FILE_FLAG_FIRST_PIPE_INSTANCE));
    EXPECT_TRUE(again.Valid());
}

TEST_F(NamedPipeTest, ABusyOrMissingPipeIsReportedToClientsAndWaiters)
{
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(WaitNamedPipeW(Name().c_str(), 100));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    ScopedKernelHandle server(CreateServer());
    EXPECT_TRUE(WaitNamedPipeW(Name().c_str(), 100));
    ScopedKernelHandle client(OpenClient());
    ASSERT_TRUE(client.Valid());
    // The one instance's single place is taken, accepted or not.
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    EXPECT_FALSE(WaitNamedPipeW(Name().c_str(), 20));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    ASSERT_FALSE(Listen(server.Get()));
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PIPE_BUSY);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(WaitNamedPipeW(Name().c_str(), 100));
    EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

    // A waiter wakes when the instance listens again.
    std::atomic<BOOL> waited {FALSE};
    std::thread waiter([&] { waited = WaitNamedPipeW(Name().c_str(), NMPWAIT_WAIT_FOREVER); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(waited.load());
    ASSERT_TRUE(DisconnectNamedPipe(server.Get()));
    EXPECT_FALSE(Listen(server.Get()));
    waiter.join();
    EXPECT_TRUE(waited.load());
    server.Reset();
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(NamedPipeTest, AWaiterLearnsAtOnceWhenTheLastInstanceGoes)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient());
    ASSERT_TRUE(client.Valid());
    std::atomic<BOOL> waited {TRUE};
    std::atomic<DWORD> error {ERROR_SUCCESS};
    const auto start = std::chrono::steady_clock::now();
    std::thread waiter([&] {
        waited = WaitNamedPipeW(Name().c_str(), 5000);
        error = GetLastError();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    server.Reset();
    waiter.join();
    EXPECT_FALSE(waited.load());
    EXPECT_EQ(error.load(), ERROR_FILE_NOT_FOUND);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST_F(NamedPipeTest, PipeNamesIgnoreCaseAndOtherNamesAreNotPipes)
{
    ScopedKernelHandle server(CreateServer());
    std::u16string upper = Name();
    for (char16_t& unit : upper) {
        if (unit >= u'a' && unit <= u'z')
            unit = static_cast<char16_t>(unit - u'a' + u'A');
    }
    ScopedKernelHandle client(CreateFileW(upper.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(client.Valid());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(CreateNamedPipeW(u"\\\\.\\pipe\\", ActivationOpenMode, ActivationPipeMode, 1, 0, 0, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    EXPECT_EQ(CreateNamedPipeW(u"C:\\pipe", ActivationOpenMode, ActivationPipeMode, 1, 0, 0, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_F(NamedPipeTest, RefusesModesThisLayerDoesNotCarry)
{
    struct Case {
        const char* what;
        DWORD openMode;
        DWORD pipeMode;
        DWORD maxInstances;
    };
    const Case cases[] = {
        {"no access", FILE_FLAG_OVERLAPPED, ActivationPipeMode, 1},
        {"byte type", ActivationOpenMode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE, 1},
        {"no wait", ActivationOpenMode, ActivationPipeMode | PIPE_NOWAIT, 1},
        {"no instances", ActivationOpenMode, ActivationPipeMode, 0},
        {"too many instances", ActivationOpenMode, ActivationPipeMode, 256},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateNamedPipeW(Name().c_str(), row.openMode, row.pipeMode, row.maxInstances, 0, 0, 0, nullptr),
            INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST_F(NamedPipeTest, AnInstanceWithoutAClientSaysWhyItCannotMoveData)
{
    ScopedKernelHandle server(CreateServer(PIPE_ACCESS_DUPLEX));
    char buffer[4];
    DWORD count = 0;
    struct Case {
        const char* what;
        DWORD error;
    };
    for (const Case& row : {Case {"listening", ERROR_PIPE_LISTENING}, Case {"disconnected", ERROR_PIPE_NOT_CONNECTED}}) {
        SCOPED_TRACE(row.what);
        if (row.error == ERROR_PIPE_NOT_CONNECTED) {
            ASSERT_TRUE(DisconnectNamedPipe(server.Get()));
        }
        EXPECT_FALSE(ReadFile(server.Get(), buffer, sizeof(buffer), &count, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
        EXPECT_FALSE(WriteFile(server.Get(), "x", 1, &count, nullptr));
        EXPECT_EQ(GetLastError(), row.error);
    }
}

TEST_F(NamedPipeTest, AnOverlappedWriteThatFitsCompletesAtOnceAndSignalsItsEvent)
{
    ScopedKernelHandle server(CreateServer(PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED));
    ScopedKernelHandle client(OpenClient(GENERIC_READ | GENERIC_WRITE));
    ASSERT_FALSE(Listen(server.Get()));
    OVERLAPPED write {};
    write.hEvent = Event();
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(server.Get(), "reply", 5, &written, &write));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(HasOverlappedIoCompleted(&write));
    EXPECT_EQ(WaitForSingleObject(Event(), 0), WAIT_OBJECT_0);
    written = 0;
    EXPECT_TRUE(GetOverlappedResult(server.Get(), &write, &written, FALSE));
    EXPECT_EQ(written, 5u);
    char buffer[8];
    DWORD read = 0;
    ASSERT_TRUE(ReadFile(client.Get(), buffer, sizeof(buffer), &read, nullptr));
    EXPECT_EQ(std::string(buffer, read), "reply");
}

TEST_F(NamedPipeTest, AccessFollowsTheOpenModeAndTheClientsRights)
{
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient(GENERIC_WRITE));
    ASSERT_FALSE(Listen(server.Get()));
    DWORD count = 0;
    char buffer[4];
    EXPECT_FALSE(WriteFile(server.Get(), "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ReadFile(client.Get(), buffer, sizeof(buffer), &count, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(ConnectNamedPipe(client.Get(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(DisconnectNamedPipe(client.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(NamedPipeTest, BothEndsKnowTheProcessesAndSessions)
{
    Win32Compat::Testing::SetProcessSessionId(7);
    ScopedKernelHandle server(CreateServer());
    ScopedKernelHandle client(OpenClient());
    ULONG value = 0;
    EXPECT_FALSE(GetNamedPipeClientProcessId(server.Get(), &value));
    EXPECT_EQ(GetLastError(), ERROR_PIPE_NOT_CONNECTED);
    ASSERT_FALSE(Listen(server.Get()));
    using Query = BOOL (*)(HANDLE, PULONG);
    struct Case {
        const char* what;
        Query query;
        bool onServer;
        ULONG expected;
    };
    const Case cases[] = {
        {"client process at the server", GetNamedPipeClientProcessId, true, GetCurrentProcessId()},
        {"server process at the server", GetNamedPipeServerProcessId, true, GetCurrentProcessId()},
        {"client process at the client", GetNamedPipeClientProcessId, false, GetCurrentProcessId()},
        {"server process at the client", GetNamedPipeServerProcessId, false, GetCurrentProcessId()},
        {"client session at the server", GetNamedPipeClientSessionId, true, 7},
        {"server session at the client", GetNamedPipeServerSessionId, false, 7},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        value = 0;
        EXPECT_TRUE(row.query(row.onServer ? server.Get() : client.Get(), &value));
        EXPECT_EQ(value, row.expected);
    }
    EXPECT_FALSE(GetNamedPipeClientProcessId(server.Get(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(NamedPipeTest, AClientRefusesAServerOfAnotherUser)
{
    ScopedKernelHandle server(CreateServer());
    Win32Compat::Testing::SetSimulatedPeerUid(static_cast<std::uint32_t>(::geteuid()) + 1);
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(OpenClient(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(NamedPipeTest, AWaitingEventLoopWakesWhenAClientConnectsAndWrites)
{
    ScopedKernelHandle server(CreateServer());
    const int queueWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_FALSE(Listen(server.Get()));
    ASSERT_EQ(GetLastError(), ERROR_IO_PENDING);
    const HANDLE event = Event();

    std::atomic<int> stage {0};
    std::thread loop([&] {
        // The thread sleeps in the wait until the pipe has news; no client
        // thread helps it along.
        EXPECT_EQ(Win32Compat::Internal::WaitForAnyHandleOrDescriptor(1, &event, queueWake, INFINITE), WAIT_OBJECT_0);
        DWORD transferred = 0;
        EXPECT_TRUE(GetOverlappedResult(server.Get(), &m_connect, &transferred, FALSE));
        char buffer[64];
        ResetEvent(event);
        m_read = OVERLAPPED {};
        m_read.hEvent = event;
        EXPECT_FALSE(ReadFile(server.Get(), buffer, sizeof(buffer), &transferred, &m_read));
        EXPECT_EQ(GetLastError(), ERROR_IO_PENDING);
        stage = 1;
        EXPECT_EQ(Win32Compat::Internal::WaitForAnyHandleOrDescriptor(1, &event, queueWake, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(GetOverlappedResult(server.Get(), &m_read, &transferred, FALSE));
        EXPECT_EQ(std::string(buffer, transferred), "wake");
        stage = 2;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    ScopedKernelHandle client(OpenClient());
    ASSERT_TRUE(client.Valid());
    while (stage.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stage.load(), 1);
    Write(client.Get(), "wake");
    loop.join();
    EXPECT_EQ(stage.load(), 2);
    ::close(queueWake);
}

} // namespace
