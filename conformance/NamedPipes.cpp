// Message-mode named pipes with overlapped I/O on the server: first-instance
// protection, instance limits, overlapped connect, reads, cancellation and
// disconnection, WaitNamedPipeW, and the peers' process and session ids.

#include "Conformance.h"

#include <chrono>
#include <cstring>
#include <thread>

using namespace Conformance;

namespace {

const DWORD serverOpenMode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
const DWORD serverPipeMode = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT;

HANDLE CreateServer(const Text& name, DWORD extraOpenMode, DWORD maxInstances)
{
    return CreateNamedPipeW(name.c_str(), serverOpenMode | extraOpenMode, serverPipeMode, maxInstances, 4096, 4096, 0,
        nullptr);
}

HANDLE OpenClient(const Text& name)
{
    return CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

struct Overlapped {
    OVERLAPPED overlapped {};

    Overlapped() { overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { CloseHandle(overlapped.hEvent); }
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

// Reads one message (or part of one) from the overlapped server handle,
// waiting for completion. Returns the call's success and fills `error`.
BOOL ReadServer(HANDLE server, char* buffer, DWORD size, DWORD& transferred, DWORD& error)
{
    Overlapped io;
    transferred = 0;
    BOOL ok = ReadFile(server, buffer, size, nullptr, &io.overlapped);
    error = ok ? ERROR_SUCCESS : GetLastError();
    if (!ok && error == ERROR_IO_PENDING) {
        ok = GetOverlappedResult(server, &io.overlapped, &transferred, TRUE);
        error = ok ? ERROR_SUCCESS : GetLastError();
        return ok;
    }
    // Completed at once (or with ERROR_MORE_DATA): the count is in the OVERLAPPED.
    GetOverlappedResult(server, &io.overlapped, &transferred, FALSE);
    return ok;
}

bool WriteClient(HANDLE client, const char* text)
{
    DWORD written = 0;
    return WriteFile(client, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr) &&
        written == std::strlen(text);
}

void CheckInstances(const Text& name)
{
    HANDLE first = CreateServer(name, FILE_FLAG_FIRST_PIPE_INSTANCE, 2);
    if (!Check("create_first_pipe_instance", first != INVALID_HANDLE_VALUE, "CreateNamedPipeW failed"))
        return;
    SetLastError(0);
    HANDLE duplicate = CreateServer(name, FILE_FLAG_FIRST_PIPE_INSTANCE, 2);
    CheckFailure("first_pipe_instance_flag_on_existing_name_fails", duplicate == INVALID_HANDLE_VALUE, GetLastError(),
        ERROR_ACCESS_DENIED);
    // Closed at once, so that the instance checks below count only their own.
    if (duplicate != INVALID_HANDLE_VALUE)
        CloseHandle(duplicate);
    HANDLE second = CreateServer(name, 0, 2);
    Check("second_instance_within_limit_succeeds", second != INVALID_HANDLE_VALUE, "CreateNamedPipeW failed");
    SetLastError(0);
    HANDLE third = CreateServer(name, 0, 2);
    CheckFailure("instance_beyond_limit_fails", third == INVALID_HANDLE_VALUE, GetLastError(), ERROR_PIPE_BUSY);
    if (third != INVALID_HANDLE_VALUE)
        CloseHandle(third);

    // Pipe names compare case-insensitively.
    Text otherCase = name;
    for (WCHAR& character : otherCase) {
        if (character >= 'a' && character <= 'z')
            character = static_cast<WCHAR>(character - 'a' + 'A');
    }
    HANDLE clients[2] = {OpenClient(otherCase), OpenClient(name)};
    Check("client_opens_pipe_name_in_other_case", clients[0] != INVALID_HANDLE_VALUE,
        "CreateFileW failed for the upper-case name");
    Check("clients_connect_to_free_instances", clients[0] != INVALID_HANDLE_VALUE && clients[1] != INVALID_HANDLE_VALUE,
        "CreateFileW failed while an instance was free");
    SetLastError(0);
    HANDLE extra = OpenClient(name);
    CheckFailure("client_open_with_every_instance_busy_fails", extra == INVALID_HANDLE_VALUE, GetLastError(),
        ERROR_PIPE_BUSY);

    auto started = std::chrono::steady_clock::now();
    SetLastError(0);
    BOOL waited = WaitNamedPipeW(name.c_str(), 100);
    DWORD error = GetLastError();
    auto elapsed = std::chrono::steady_clock::now() - started;
    CheckFailure("wait_named_pipe_times_out_when_busy", waited == FALSE, error, ERROR_SEM_TIMEOUT);
    Check("wait_named_pipe_waits_its_time_out", elapsed >= std::chrono::milliseconds(90), "returned early");

    for (HANDLE client : clients)
        CloseHandle(client);
    if (extra != INVALID_HANDLE_VALUE)
        CloseHandle(extra);
    CloseHandle(second);
    CloseHandle(first);

    Text missing = name + W32TEXT("Missing");
    SetLastError(0);
    HANDLE noPipe = OpenClient(missing);
    CheckFailure("client_open_of_missing_pipe_fails", noPipe == INVALID_HANDLE_VALUE, GetLastError(), ERROR_FILE_NOT_FOUND);
    started = std::chrono::steady_clock::now();
    waited = WaitNamedPipeW(missing.c_str(), 2000);
    Check("wait_named_pipe_without_instances_fails_at_once",
        waited == FALSE && std::chrono::steady_clock::now() - started < std::chrono::milliseconds(1000),
        "WaitNamedPipeW waited or succeeded with no instance");
}

void CheckPendingReads(HANDLE server, HANDLE client)
{
    Overlapped pending;
    char buffer[16];
    SetLastError(0);
    BOOL ok = ReadFile(server, buffer, sizeof(buffer), nullptr, &pending.overlapped);
    CheckFailure("read_without_data_is_pending", ok == FALSE, GetLastError(), ERROR_IO_PENDING);
    Check("cancel_io_ex_cancels_pending_read", CancelIoEx(server, &pending.overlapped) != FALSE, "CancelIoEx returned FALSE");
    DWORD transferred = 0;
    SetLastError(0);
    ok = GetOverlappedResult(server, &pending.overlapped, &transferred, TRUE);
    CheckFailure("cancelled_read_reports_operation_aborted", ok == FALSE, GetLastError(), ERROR_OPERATION_ABORTED);
    SetLastError(0);
    ok = CancelIoEx(server, &pending.overlapped);
    CheckFailure("cancel_io_ex_without_pending_io_fails", ok == FALSE, GetLastError(), ERROR_NOT_FOUND);

    Overlapped waiting;
    ok = ReadFile(server, buffer, sizeof(buffer), nullptr, &waiting.overlapped);
    if (ok || GetLastError() != ERROR_IO_PENDING) {
        Fail("pending_read_completes_when_data_arrives", "the read did not go pending");
        return;
    }
    std::thread writer([client] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        WriteClient(client, "late");
    });
    DWORD waited = WaitForSingleObject(waiting.overlapped.hEvent, 5000);
    writer.join();
    ok = GetOverlappedResult(server, &waiting.overlapped, &transferred, TRUE);
    Check("pending_read_completes_when_data_arrives",
        waited == WAIT_OBJECT_0 && ok && transferred == 4 && std::memcmp(buffer, "late", 4) == 0,
        "the pending read did not complete with the written message");
}

void CheckMessages(HANDLE server, HANDLE client)
{
    WriteClient(client, "first");
    WriteClient(client, "second message");
    char buffer[64] = {};
    DWORD transferred = 0;
    DWORD error = 0;
    BOOL ok = ReadServer(server, buffer, sizeof(buffer), transferred, error);
    Check("message_read_stops_at_message_end", ok && transferred == 5 && std::memcmp(buffer, "first", 5) == 0,
        "the read did not return exactly the first message");

    std::memset(buffer, 0, sizeof(buffer));
    ok = ReadServer(server, buffer, 6, transferred, error);
    CheckFailure("short_message_read_reports_more_data", ok == FALSE, error, ERROR_MORE_DATA);
    Check("short_message_read_fills_buffer", transferred == 6 && std::memcmp(buffer, "second", 6) == 0,
        "the partial read did not return the message's start");
    ok = ReadServer(server, buffer, sizeof(buffer), transferred, error);
    Check("next_read_returns_rest_of_message", ok && transferred == 8 && std::memcmp(buffer, " message", 8) == 0,
        "the rest of the message did not follow");

    Overlapped write;
    DWORD written = 0;
    BOOL wrote = WriteFile(server, "reply!", 6, nullptr, &write.overlapped);
    if (!wrote && GetLastError() == ERROR_IO_PENDING)
        wrote = GetOverlappedResult(server, &write.overlapped, &written, TRUE);
    Check("server_overlapped_write_succeeds", wrote != FALSE, "WriteFile failed");
    // The client end starts in byte-read mode whatever the server's mode,
    // so a short read takes part of a message without ERROR_MORE_DATA.
    char small[4] = {};
    DWORD read = 0;
    SetLastError(0);
    ok = ReadFile(client, small, 3, &read, nullptr);
    if (ok && read == 3 && std::memcmp(small, "rep", 3) == 0)
        Pass("client_byte_mode_read_takes_part_of_message");
    else
        Fail("client_byte_mode_read_takes_part_of_message", "ReadFile returned %d with %lu bytes, error %lu", ok,
            static_cast<unsigned long>(read), static_cast<unsigned long>(ok ? 0 : GetLastError()));
    ok = ReadFile(client, small, 3, &read, nullptr);
    Check("client_byte_mode_read_takes_the_rest", ok && read == 3 && std::memcmp(small, "ly!", 3) == 0,
        "the client did not get the rest");

    CheckPendingReads(server, client);
}

void CheckOverlappedConnect(const Text& name)
{
    HANDLE server = CreateServer(name, FILE_FLAG_FIRST_PIPE_INSTANCE, 1);
    if (server == INVALID_HANDLE_VALUE) {
        Fail("overlapped_connect", "CreateNamedPipeW failed");
        return;
    }
    Overlapped connect;
    SetLastError(0);
    BOOL connected = ConnectNamedPipe(server, &connect.overlapped);
    CheckFailure("overlapped_connect_is_pending", connected == FALSE, GetLastError(), ERROR_IO_PENDING);
    Check("pending_connect_leaves_event_unsignalled", WaitForSingleObject(connect.overlapped.hEvent, 0) == WAIT_TIMEOUT,
        "the event was signalled before any client came");
    DWORD transferred = 0;
    SetLastError(0);
    BOOL done = GetOverlappedResult(server, &connect.overlapped, &transferred, FALSE);
    CheckFailure("overlapped_result_of_pending_connect_is_incomplete", done == FALSE, GetLastError(), ERROR_IO_INCOMPLETE);

    Check("wait_named_pipe_succeeds_while_connect_pending", WaitNamedPipeW(name.c_str(), 1000) != FALSE,
        "WaitNamedPipeW failed with a connect pending");
    HANDLE client = OpenClient(name);
    if (!Check("client_opens_pipe", client != INVALID_HANDLE_VALUE, "CreateFileW failed")) {
        CloseHandle(server);
        return;
    }
    CheckEqual("client_connection_signals_connect_event", WaitForSingleObject(connect.overlapped.hEvent, 5000),
        WAIT_OBJECT_0);
    Check("overlapped_result_of_connect_succeeds", GetOverlappedResult(server, &connect.overlapped, &transferred, FALSE) != FALSE,
        "GetOverlappedResult failed after the client connected");

    DWORD clientProcess = 0;
    DWORD serverProcess = 0;
    Check("client_process_id_is_own", GetNamedPipeClientProcessId(server, &clientProcess) && clientProcess == GetCurrentProcessId(),
        "GetNamedPipeClientProcessId did not give this process");
    Check("server_process_id_is_own", GetNamedPipeServerProcessId(client, &serverProcess) && serverProcess == GetCurrentProcessId(),
        "GetNamedPipeServerProcessId did not give this process");
    ULONG clientSession = 0xFFFFFFFF;
    ULONG serverSession = 0xFFFFFFFF;
    DWORD ownSession = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &ownSession);
    Check("client_session_id_is_own", GetNamedPipeClientSessionId(server, &clientSession) && clientSession == ownSession,
        "GetNamedPipeClientSessionId did not give this session");
    Check("server_session_id_is_own", GetNamedPipeServerSessionId(client, &serverSession) && serverSession == ownSession,
        "GetNamedPipeServerSessionId did not give this session");

    CheckMessages(server, client);

    CloseHandle(client);
    CloseHandle(server);
}

void CheckDisconnection(const Text& name)
{
    HANDLE server = CreateServer(name, FILE_FLAG_FIRST_PIPE_INSTANCE, 1);
    HANDLE client = OpenClient(name);
    if (server == INVALID_HANDLE_VALUE || client == INVALID_HANDLE_VALUE) {
        Fail("disconnection", "could not create the pipe or open the client");
        return;
    }
    Overlapped connect;
    SetLastError(0);
    BOOL connected = ConnectNamedPipe(server, &connect.overlapped);
    CheckFailure("connect_after_client_opened_reports_pipe_connected", connected == FALSE, GetLastError(),
        ERROR_PIPE_CONNECTED);

    Overlapped pending;
    char buffer[16];
    BOOL ok = ReadFile(server, buffer, sizeof(buffer), nullptr, &pending.overlapped);
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    CloseHandle(client);
    DWORD transferred = 0;
    if (!ok && error == ERROR_IO_PENDING) {
        ok = GetOverlappedResult(server, &pending.overlapped, &transferred, TRUE);
        error = ok ? ERROR_SUCCESS : GetLastError();
    }
    CheckFailure("pending_read_fails_when_client_closes", ok == FALSE, error, ERROR_BROKEN_PIPE);

    Check("disconnect_named_pipe_succeeds", DisconnectNamedPipe(server) != FALSE, "DisconnectNamedPipe returned FALSE");
    Overlapped reconnect;
    SetLastError(0);
    connected = ConnectNamedPipe(server, &reconnect.overlapped);
    CheckFailure("disconnected_instance_listens_again", connected == FALSE, GetLastError(), ERROR_IO_PENDING);
    HANDLE second = OpenClient(name);
    Check("second_client_connects_after_disconnect",
        second != INVALID_HANDLE_VALUE && WaitForSingleObject(reconnect.overlapped.hEvent, 5000) == WAIT_OBJECT_0,
        "no second connection");

    Check("disconnect_with_client_open_succeeds", DisconnectNamedPipe(server) != FALSE, "DisconnectNamedPipe returned FALSE");
    DWORD read = 0;
    ok = ReadFile(second, buffer, sizeof(buffer), &read, nullptr);
    Check("client_of_disconnected_instance_cannot_read", ok == FALSE, "ReadFile succeeded on a disconnected client");
    if (second != INVALID_HANDLE_VALUE)
        CloseHandle(second);
    CloseHandle(server);
}

} // namespace

int main()
{
    Text base = UniqueName(W32TEXT("\\\\.\\pipe\\ConformancePipe"));
    CheckInstances(base + W32TEXT("-instances"));
    CheckOverlappedConnect(base + W32TEXT("-connect"));
    CheckDisconnection(base + W32TEXT("-disconnect"));
    return Finish();
}
