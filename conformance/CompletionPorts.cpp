// I/O completion ports and directory change notifications: posted packets in
// order with their values, time-outs, several packets at once, a port closed
// under a waiting thread, ReadDirectoryChangesW records for a file created,
// renamed and deleted in a scratch folder, cancellation, the final path of a
// directory handle, and system message texts.

#include "Conformance.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace Conformance;

namespace {

// Differs from the initial 0 of FolderWatch::lastKey, so the key check cannot pass unless a
// completion delivered it.
const ULONG_PTR folderKey = 0xF01D;

// Holds its own copy of the name, so it stays valid after the next read overwrites the
// notification buffer.
struct Record {
    DWORD action;
    Text name;
};

void CheckPostedPackets()
{
    // INVALID_HANDLE_VALUE with no existing port creates a port tied to no file; its packets come
    // only from PostQueuedCompletionStatus.
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    if (!Check("create_port", port != nullptr, "CreateIoCompletionPort failed"))
        return;
    // An invented address that is never dereferenced. The port hands a posted pointer back as a
    // plain value, so any recognizable number will do.
    OVERLAPPED* marker = reinterpret_cast<OVERLAPPED*>(static_cast<ULONG_PTR>(0x1230));
    PostQueuedCompletionStatus(port, 1, 10, nullptr);
    PostQueuedCompletionStatus(port, 2, 20, marker);
    PostQueuedCompletionStatus(port, 3, 30, nullptr);
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* overlapped = nullptr;
    BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
    Check("first_posted_packet_comes_first", ok && bytes == 1 && key == 10 && overlapped == nullptr,
        "the first packet was not the first posted");
    ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
    Check("posted_overlapped_pointer_is_returned_untouched", ok && bytes == 2 && key == 20 && overlapped == marker,
        "the second packet's values changed");
    ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
    // A failed call is reported as 0 instead of the key 20 left over from the second packet.
    CheckEqual("third_posted_packet_comes_last", ok ? key : 0, 30);

    // Set to the marker so that a null afterwards must come from the call. Null on failure means
    // no packet was taken, the distinction FolderWatch::Collect relies on.
    overlapped = marker;
    SetLastError(0);
    ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 0);
    CheckFailure("empty_port_times_out_at_once", !ok, GetLastError(), WAIT_TIMEOUT);
    CheckEqual("time_out_clears_overlapped", Number(overlapped), 0);
    const auto start = std::chrono::steady_clock::now();
    SetLastError(0);
    ok = GetQueuedCompletionStatus(port, &bytes, &key, &overlapped, 50);
    // Saved at once, before the clock is read, so no later call can replace it.
    const DWORD error = GetLastError();
    const auto waited = std::chrono::steady_clock::now() - start;
    CheckFailure("empty_port_times_out_after_its_time", !ok, error, 258);
    // Ten milliseconds of slack allow for timer granularity, where a 50 ms wait may end slightly
    // early.
    Check("time_out_waits_its_time", waited >= std::chrono::milliseconds(40), "returned well before 50 ms");

    PostQueuedCompletionStatus(port, 4, 40, nullptr);
    PostQueuedCompletionStatus(port, 5, 50, nullptr);
    OVERLAPPED_ENTRY entries[4] {};
    ULONG removed = 0;
    // The array has room for 4 but only 2 packets wait; the call returns what is there instead of
    // waiting to fill it, and puts the number in removed.
    ok = GetQueuedCompletionStatusEx(port, entries, 4, &removed, 0, FALSE);
    Check("ex_takes_every_waiting_packet", ok && removed == 2 && entries[0].lpCompletionKey == 40 &&
            entries[1].lpCompletionKey == 50 && entries[1].dwNumberOfBytesTransferred == 5,
        "GetQueuedCompletionStatusEx did not return both packets in order");
    SetLastError(0);
    ok = GetQueuedCompletionStatusEx(port, entries, 4, &removed, 0, FALSE);
    CheckFailure("ex_on_empty_port_times_out", !ok, GetLastError(), WAIT_TIMEOUT);

    CloseHandle(port);
}

// A port closed while a thread waits on it ends that wait as abandoned. No
// call tells when the waiter has begun to wait: a waiter that came too late
// finds the handle already closed, which says nothing, and the round is
// tried again with a longer head start.
void CheckClosingUnderAWaiter()
{
    OVERLAPPED* const marker = reinterpret_cast<OVERLAPPED*>(static_cast<ULONG_PTR>(0x1230));
    // The waiter writes these through references; this thread reads them only after join, so they
    // need no lock.
    DWORD waiterError = 0;
    BOOL waiterResult = TRUE;
    OVERLAPPED* waiterOverlapped = marker;
    // Doubles through 50, 100, 200, 400, 800, 1600 and 3200 ms, at most seven rounds, each with a
    // new port.
    for (DWORD headStart = 50; headStart <= 3200; headStart *= 2) {
        HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        if (port == nullptr) {
            Fail("closing_the_port_ends_a_wait_as_abandoned", "CreateIoCompletionPort failed");
            return;
        }
        waiterOverlapped = marker;
        std::thread waiter([&] {
            DWORD waiterBytes = 0;
            ULONG_PTR waiterKey = 0;
            // The 5000 ms limit exceeds the longest head start of 3200 ms, so a waiter that began
            // in time is still waiting when the port is closed.
            waiterResult = GetQueuedCompletionStatus(port, &waiterBytes, &waiterKey, &waiterOverlapped, 5000);
            waiterError = GetLastError();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(headStart));
        CloseHandle(port);
        waiter.join();
        // Only ERROR_INVALID_HANDLE earns another round. Any other outcome, wrong ones included,
        // ends the loop and is judged by the checks below.
        if (waiterResult || waiterError != ERROR_INVALID_HANDLE)
            break;
    }
    CheckFailure("closing_the_port_ends_a_wait_as_abandoned", !waiterResult, waiterError, ERROR_ABANDONED_WAIT_0);
    CheckEqual("abandoned_wait_clears_overlapped", Number(waiterOverlapped), 0);
}

// Walks the chain of variable-length records in a completed read. Zero bytes give an empty vector.
std::vector<Record> ParseRecords(const unsigned char* buffer, DWORD bytes)
{
    std::vector<Record> records;
    DWORD offset = 0;
    // Twelve bytes are the three DWORDs before the name: next offset, action and name length. A
    // shorter remainder cannot hold a record.
    while (offset + 12 <= bytes) {
        FILE_NOTIFY_INFORMATION header {};
        std::memcpy(&header, buffer + offset, 12);
        // The length is in bytes and the name has no terminator: "a.txt" arrives as 10 bytes and
        // becomes 5 units with a two-byte WCHAR.
        Text name(header.FileNameLength / sizeof(WCHAR), 0);
        std::memcpy(&name[0], buffer + offset + 12, header.FileNameLength);
        records.push_back({header.Action, name});
        if (header.NextEntryOffset == 0)
            break;
        // The offset counts from the current record, not from the buffer start. Records are DWORD
        // aligned, so "a.txt" ends at byte 22 and the next begins at 24 or later.
        offset += header.NextEntryOffset;
    }
    return records;
}

// Owns the directory handle but only borrows the port. While a read is pending the system writes
// into this object's overlapped and buffer, so it must neither move nor be destroyed; copying is
// therefore deleted.
class FolderWatch {
public:
    FolderWatch(const Text& folder, HANDLE port) : m_port(port)
    {
        // Backup semantics are required to open a directory at all, and the overlapped flag lets
        // its reads complete through a port. Full sharing keeps the handle from blocking changes
        // to the folder.
        directory = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    }
    ~FolderWatch()
    {
        if (directory != INVALID_HANDLE_VALUE)
            CloseHandle(directory);
    }
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    BOOL Issue()
    {
        // The structure is reused for each read, so this may run only when no earlier read is
        // pending.
        std::memset(&overlapped, 0, sizeof(overlapped));
        // FALSE limits the watch to the folder itself. The byte count pointer is null because the
        // count arrives with the completion.
        return ReadDirectoryChangesW(directory, buffer, sizeof(buffer), FALSE, 0x5F, nullptr, &overlapped, nullptr);
    }

    // Collects records from completions until `count` have arrived or the
    // time is up; each completion re-arms the read.
    std::vector<Record> Collect(size_t count, DWORD milliseconds)
    {
        std::vector<Record> records;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        // Whole completions are appended, so the result may hold more than count records, or fewer
        // when time runs out.
        while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
            DWORD bytes = 0;
            ULONG_PTR key = 0;
            OVERLAPPED* completed = nullptr;
            // Waiting in slices of 100 ms lets the loop look at the deadline again, so it can
            // overrun by about one slice.
            if (!GetQueuedCompletionStatus(m_port, &bytes, &key, &completed, 100)) {
                // A failure with a non-null overlapped is a read that completed with an error:
                // collecting stops and no new read is issued. With null the slice merely timed
                // out, and the loop goes on.
                if (completed != nullptr) {
                    lastError = GetLastError();
                    return records;
                }
                continue;
            }
            lastKey = key;
            // The records must be copied out before Issue, which gives the same buffer back to the
            // system. Changes made between two reads are kept for the open handle and come with
            // the next one.
            const std::vector<Record> more = ParseRecords(buffer, bytes);
            records.insert(records.end(), more.begin(), more.end());
            Issue();
        }
        return records;
    }

    HANDLE directory;
    // Public because cancelling the read and recognizing its completion both need this address.
    OVERLAPPED overlapped {};
    ULONG_PTR lastKey = 0;
    DWORD lastError = 0;

private:
    HANDLE m_port;
    // ReadDirectoryChangesW requires a DWORD-aligned buffer, which a plain byte array would not
    // guarantee.
    alignas(DWORD) unsigned char buffer[16384] {};
};

// Accepts a match at any position, so additional records for the same change do no harm.
bool HasRecord(const std::vector<Record>& records, DWORD action, const Text& name)
{
    for (const Record& record : records) {
        if (record.action == action && record.name == name)
            return true;
    }
    return false;
}

// The two records must be neighbours in this order: in added, old name, new name, the match is at
// index 1. Writing index + 1 < size keeps an empty vector from wrapping below zero.
bool HasRenamePair(const std::vector<Record>& records, const Text& from, const Text& to)
{
    for (size_t index = 0; index + 1 < records.size(); ++index) {
        if (records[index].action == FILE_ACTION_RENAMED_OLD_NAME && records[index].name == from &&
            records[index + 1].action == FILE_ACTION_RENAMED_NEW_NAME && records[index + 1].name == to)
            return true;
    }
    return false;
}

void CreateEmptyFile(const Text& path)
{
    // Opened without sharing, so the handle has to be closed before the file can be renamed or
    // deleted. CREATE_NEW fails if the name is already taken.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
}

void CheckDirectoryChanges(const Text& folder, WCHAR separator)
{
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    FolderWatch watch(folder, port);
    if (!Check("open_directory_for_change_reads", watch.directory != INVALID_HANDLE_VALUE, "CreateFileW failed")) {
        CloseHandle(port);
        return;
    }
    // Associating a handle returns the existing port itself. It must come before the first read,
    // so that the read's completion is queued there along with folderKey.
    CheckEqual("associate_directory_with_port", Number(CreateIoCompletionPort(watch.directory, port, folderKey, 0)),
        Number(port));
    // The read is queued before any file is touched, because the system starts recording changes
    // for the handle with the first call.
    Check("overlapped_read_is_queued", watch.Issue() != FALSE, "ReadDirectoryChangesW failed");

    const Text first = folder + separator + W32TEXT("a.txt");
    const Text second = folder + separator + W32TEXT("b.txt");
    CreateEmptyFile(first);
    std::vector<Record> records = watch.Collect(1, 3000);
    Check("creating_a_file_reports_added", HasRecord(records, FILE_ACTION_ADDED, W32TEXT("a.txt")),
        "no FILE_ACTION_ADDED record for a.txt");
    CheckEqual("completion_carries_the_directory_key", watch.lastKey, folderKey);

    MoveFileExW(first.c_str(), second.c_str(), 0);
    // A rename inside the folder produces two records, one for each name, hence the 2.
    records = watch.Collect(2, 3000);
    Check("renaming_reports_old_then_new_name", HasRenamePair(records, W32TEXT("a.txt"), W32TEXT("b.txt")),
        "no RENAMED_OLD_NAME a.txt followed by RENAMED_NEW_NAME b.txt");

    DeleteFileW(second.c_str());
    records = watch.Collect(1, 3000);
    Check("deleting_reports_removed", HasRecord(records, FILE_ACTION_REMOVED, W32TEXT("b.txt")),
        "no FILE_ACTION_REMOVED record for b.txt");

    // Let the re-armed read settle, then cancel it.
    Check("cancel_pending_read", CancelIoEx(watch.directory, &watch.overlapped) != FALSE, "CancelIoEx failed");
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    OVERLAPPED* completed = nullptr;
    SetLastError(0);
    // A cancelled read still delivers a packet, with FALSE and its own overlapped. Taking it here
    // shows that the system has finished with the structure and buffer before watch is destroyed.
    BOOL ok = GetQueuedCompletionStatus(port, &bytes, &key, &completed, 3000);
    const DWORD error = GetLastError();
    CheckFailure("cancelled_read_completes_as_aborted", !ok, error, ERROR_OPERATION_ABORTED);
    CheckEqual("cancelled_read_returns_its_overlapped", Number(completed), Number(&watch.overlapped));

    // With no buffer the call returns the size including the terminator; a successful copy returns
    // the length without it. A path of 19 units thus gives 20, then 19.
    const DWORD needed = GetFinalPathNameByHandleW(watch.directory, nullptr, 0, FILE_NAME_NORMALIZED);
    Text path(needed, 0);
    const DWORD length = needed == 0 ? 0 : GetFinalPathNameByHandleW(watch.directory, &path[0], needed, FILE_NAME_NORMALIZED);
    Check("final_path_size_query_counts_the_terminator", needed > 0 && length + 1 == needed,
        "the size asked for and the length copied disagree");
    CloseHandle(port);
}

void CheckMessageTexts()
{
    // Stays null if the call fails, which the check and the LocalFree guard below depend on.
    WCHAR* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to its own allocation, so the address of
    // text is passed in place of a buffer. LocalFree releases it.
    DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS |
            FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_FILE_NOT_FOUND, 0, reinterpret_cast<WCHAR*>(&text), 0,
        nullptr);
    Check("system_message_ends_with_a_line_break", length >= 2 && text != nullptr && text[length - 2] == '\r' &&
            text[length - 1] == '\n' && text[length] == 0,
        "the allocated message does not end in CR LF");
    if (text != nullptr)
        LocalFree(text);
    WCHAR buffer[512] {};
    // The width mask drops the line breaks of the message text itself. Inserts are ignored because
    // no arguments are supplied.
    length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, ERROR_ACCESS_DENIED, 0, buffer, 512, nullptr);
    bool hasBreak = false;
    for (DWORD index = 0; index < length; ++index)
        hasBreak = hasBreak || buffer[index] == '\r' || buffer[index] == '\n';
    Check("max_width_message_has_no_line_break", length > 0 && !hasBreak, "a line break is left");
    SetLastError(0);
    length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, 0x2FFF, 0, buffer,
        512, nullptr);
    CheckFailure("unknown_message_is_not_found", length == 0, GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

} // namespace

int main()
{
    CheckPostedPackets();
    CheckClosingUnderAWaiter();

    WCHAR temp[1024] {};
    const DWORD tempLength = GetEnvironmentVariableW(W32TEXT("TEMP"), temp, 1024);
    // The length is 0 when the variable is missing, and the size needed when 1024 units are too
    // few, so both bounds must hold before temp is used.
    if (Check("temporary_folder", tempLength > 0 && tempLength < 1024, "TEMP is not set")) {
        // The separator follows the style of TEMP: one backslash anywhere selects it, otherwise
        // '/' is kept.
        WCHAR separator = '/';
        for (DWORD index = 0; index < tempLength; ++index) {
            if (temp[index] == '\\')
                separator = '\\';
        }
        Text base(temp);
        // back() is valid because the length was checked to be above zero. "C:\Temp" becomes
        // "C:\Temp\", while a path already ending in the separator is unchanged.
        if (base.back() != separator)
            base += separator;
        const Text folder = UniqueName((base + W32TEXT("tovalin-completion-ports-")).c_str());
        if (Check("create_scratch_folder", CreateDirectoryW(folder.c_str(), nullptr) != FALSE, "CreateDirectoryW failed")) {
            // The watch closes its directory handle before this returns, so the folder is no
            // longer held open when it is removed. RemoveDirectoryW takes only empty folders, so a
            // leftover file would fail the next check.
            CheckDirectoryChanges(folder, separator);
            Check("remove_scratch_folder", RemoveDirectoryW(folder.c_str()) != FALSE, "RemoveDirectoryW failed");
        }
    }

    // Needs no scratch folder, so it runs even when TEMP is unusable.
    CheckMessageTexts();
    return Finish();
}
