/*
 * Drives ReadDirectoryChangesW with real changes made by POSIX calls in a temporary folder and
 * compares the records and error codes that come back. In most tests the fixture's directory
 * handle is first tied to a completion port, then a read is issued, the folder is changed, and the
 * packet taken from the port says how many bytes of the shared buffer to parse. That buffer and
 * its OVERLAPPED serve one read at a time, so a result must be parsed before the next read is
 * issued. Other tests use an event or a blocking call instead of the port, and the last one checks
 * the path reported for an open handle.
 */
#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/DirectoryChanges.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/FinalPathName.h"
#include "tovalin/platform/win32/compat/IoCompletion.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Tovalin::Testing::KernelObjectTest;
using Tovalin::Testing::Narrow;
using Tovalin::Testing::ScopedKernelHandle;
using Tovalin::Testing::Widen;

constexpr DWORD AllShares = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Leaves out bit 0x80, which the refusal test passes on its own as a bit the call does not know.
constexpr DWORD WatcherFilter = 0x5F;
// Nonzero, so a key that came from the port cannot be mistaken for the zero a Completion starts
// with.
constexpr ULONG_PTR FolderKey = 0xF01D;

// One parsed change, with the name narrowed so that expected values can be written as plain
// literals.
struct Record {
    DWORD action = 0;
    std::string name;
    // Lets whole vectors be compared, so a missing, extra or reordered record fails a test just as
    // a wrong one does.
    bool operator==(const Record&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints it when a comparison fails.
void PrintTo(const Record& record, std::ostream* out)
{
    *out << "{" << record.action << ", " << record.name << "}";
}

// Reads the records the way a careful caller must: every offset checked.
std::vector<Record> ParseRecords(const unsigned char* buffer, DWORD bytes)
{
    // Stays empty when bytes is 0, as the loop below then does not run.
    std::vector<Record> records;
    std::size_t offset = 0;
    // 12 is the fixed part of a record: three DWORDs for the next offset, the action and the name
    // length. The structure's own size is larger because it also holds the first character of the
    // name.
    while (offset + 12 <= bytes) {
        FILE_NOTIFY_INFORMATION header {};
        // Copying avoids reading the byte buffer through a pointer of another type.
        std::memcpy(&header, buffer + offset, 12);
        EXPECT_EQ(offset % 4, 0u);
        EXPECT_LE(offset + 12 + header.FileNameLength, bytes);
        // The length is in bytes and the name has no terminator: "a.txt" is stored as 10 bytes,
        // which gives 5 UTF-16 units.
        std::u16string name(header.FileNameLength / 2, u'\0');
        std::memcpy(name.data(), buffer + offset + 12, header.FileNameLength);
        records.push_back({header.Action, Narrow(name)});
        // A next offset of zero marks the last record. Without this check the loop would parse the
        // same record forever.
        if (header.NextEntryOffset == 0)
            break;
        // The offset counts from the start of this record, not of the buffer. A record for "a.txt"
        // takes 12 + 10 = 22 bytes, so with 4-byte alignment the next one starts at 24 or later.
        offset += header.NextEntryOffset;
    }
    return records;
}

// Owns the watched folder, a handle open on it, a completion port, and the buffer and OVERLAPPED
// that Issue hands to the read. The port is not tied to the directory until a test calls
// Associate, so tests can also use the handle without it.
class DirectoryChangesTest : public KernelObjectTest {
public:
    DirectoryChangesTest()
        : m_watched(Folder().Path() / "watched"), m_port(CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1))
    {
        // The folder has to exist first, because OpenDirectory uses OPEN_EXISTING.
        std::filesystem::create_directory(m_watched);
        m_directory.Reset(OpenDirectory(m_watched));
    }

    // Backup semantics are what let CreateFileW open a directory, and the overlapped flag is what
    // lets a read stay pending. The caller owns the returned handle.
    static HANDLE OpenDirectory(const std::filesystem::path& path)
    {
        return CreateFileW(Widen(path.string()).c_str(), FILE_LIST_DIRECTORY, AllShares, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    }

    // On success the call returns the port it was given, so comparing with Port() checks the
    // result. The key comes back with each packet for this handle.
    void Associate() { ASSERT_EQ(CreateIoCompletionPort(Directory(), Port(), FolderKey, 0), Port()); }

    // Starts one asynchronous read without subfolders. Clearing the OVERLAPPED drops the state of
    // the previous read, and also any event set in it, so call this only when no read is pending.
    BOOL Issue(DWORD filter = WatcherFilter, DWORD length = sizeof(m_buffer))
    {
        m_overlapped = {};
        return ReadDirectoryChangesW(Directory(), m_buffer, length, FALSE, filter, nullptr, &m_overlapped, nullptr);
    }

    // What one wait on the port gave. A null overlapped means that no packet arrived in time; a
    // read that failed still has its overlapped set.
    struct Completion {
        BOOL result = FALSE;
        DWORD error = 0;
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED* overlapped = nullptr;
    };

    Completion Wait(DWORD milliseconds = 5000)
    {
        Completion completion;
        completion.result =
            GetQueuedCompletionStatus(Port(), &completion.bytes, &completion.key, &completion.overlapped, milliseconds);
        // Must be read straight after the wait, before another call can change it. It has a
        // meaning only when result is FALSE.
        completion.error = GetLastError();
        return completion;
    }

    // Parses the shared buffer, so it has to run before the next Issue lets another read write
    // there.
    std::vector<Record> Records(const Completion& completion) const { return ParseRecords(m_buffer, completion.bytes); }

    std::string Watched(const std::string& name) const { return (m_watched / name).string(); }

    // Creates the file without writing to it, so a new file is expected to give an added record
    // and no modified one.
    static void Touch(const std::string& path)
    {
        const int descriptor = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(descriptor, 0);
        ::close(descriptor);
    }

    // Has no O_CREAT, so the file must exist already. The one byte written is what makes the
    // change a modification.
    static void Append(const std::string& path)
    {
        const int descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(descriptor, 0);
        ASSERT_EQ(::write(descriptor, "x", 1), 1);
        ::close(descriptor);
    }

    HANDLE Directory() const { return m_directory.Get(); }
    HANDLE Port() const { return m_port.Get(); }
    OVERLAPPED& Overlapped() { return m_overlapped; }
    const std::filesystem::path& WatchedPath() const { return m_watched; }

private:
    std::filesystem::path m_watched;
    ScopedKernelHandle m_directory;
    ScopedKernelHandle m_port;
    // A pending read refers to this and to the buffer after Issue has returned, so both are
    // members and not locals.
    OVERLAPPED m_overlapped {};
    // The read refuses a buffer that is not aligned to a DWORD, as the refusal test shows.
    alignas(DWORD) unsigned char m_buffer[16384] {};
};

// Runs each case on one handle and port, so the records left by clean-up and preparation have to
// be drained before the change under test is made.
TEST_F(DirectoryChangesTest, EachChangeInsideTheFolderGivesTheRecordsWindowsGives)
{
    Associate();
    const std::string outside = (Folder().Path() / "outside.txt").string();
    struct Case {
        const char* name;
        // Sets up what the change needs, and may be null. Its own records are dropped before the
        // change is made.
        std::function<void(DirectoryChangesTest&)> prepare;
        std::function<void(DirectoryChangesTest&)> change;
        std::vector<Record> expected;
    };
    // A rename within the folder gives two records, old name first, while a move across its border
    // looks like a plain removal or addition. In the last case the UTF-8 bytes C3 A9 must come
    // back as the single unit E9.
    const Case cases[] = {
        {"creating a file", nullptr, [](auto& test) { Touch(test.Watched("a.txt")); },
            {{FILE_ACTION_ADDED, "a.txt"}}},
        {"deleting a file", [](auto& test) { Touch(test.Watched("a.txt")); },
            [](auto& test) { ::unlink(test.Watched("a.txt").c_str()); }, {{FILE_ACTION_REMOVED, "a.txt"}}},
        {"writing to a file", [](auto& test) { Touch(test.Watched("a.txt")); },
            [](auto& test) { Append(test.Watched("a.txt")); }, {{FILE_ACTION_MODIFIED, "a.txt"}}},
        {"renaming inside the folder", [](auto& test) { Touch(test.Watched("a.txt")); },
            [](auto& test) { ::rename(test.Watched("a.txt").c_str(), test.Watched("b.txt").c_str()); },
            {{FILE_ACTION_RENAMED_OLD_NAME, "a.txt"}, {FILE_ACTION_RENAMED_NEW_NAME, "b.txt"}}},
        {"moving a file out", [](auto& test) { Touch(test.Watched("a.txt")); },
            [outside](auto& test) { ::rename(test.Watched("a.txt").c_str(), outside.c_str()); },
            {{FILE_ACTION_REMOVED, "a.txt"}}},
        {"moving a file in", [outside](auto&) { Touch(outside); },
            [outside](auto& test) { ::rename(outside.c_str(), test.Watched("in.txt").c_str()); },
            {{FILE_ACTION_ADDED, "in.txt"}}},
        {"making a folder", nullptr, [](auto& test) { ::mkdir(test.Watched("sub").c_str(), 0700); },
            {{FILE_ACTION_ADDED, "sub"}}},
        {"changing a subfolder's contents", [](auto& test) { ::mkdir(test.Watched("sub").c_str(), 0700); },
            [](auto& test) {
                // With the subtree flag off this must give no record. The marker made next
                // completes the read, and being the sole record it shows that the inner file was
                // left out.
                Touch(test.Watched("sub/inner.txt"));
                Touch(test.Watched("marker"));
            },
            {{FILE_ACTION_ADDED, "marker"}}},
        {"a name beyond ASCII", nullptr, [](auto& test) { Touch(test.Watched("\xC3\xA9t\xC3\xA9")); },
            {{FILE_ACTION_ADDED, "\xE9t\xE9"}}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // An earlier case may have moved a file here. Removing a path that does not exist is not
        // an error.
        std::filesystem::remove_all(Folder().Path() / "outside.txt");
        for (const auto& entry : std::filesystem::directory_iterator(WatchedPath()))
            std::filesystem::remove_all(entry.path());
        // Leftovers of the clean-up are read and dropped.
        ASSERT_TRUE(Issue());
        // Each packet uses up the read, so another is issued until 50 ms pass without one. The
        // loop therefore ends with one read still pending.
        while (Wait(50).overlapped != nullptr)
            ASSERT_TRUE(Issue());
        if (testCase.prepare)
            testCase.prepare(*this);
        // Does the same for the records of the preparation, so the change below completes a read
        // that is already waiting.
        while (Wait(50).overlapped != nullptr)
            ASSERT_TRUE(Issue());

        testCase.change(*this);
        const Completion completion = Wait();
        ASSERT_TRUE(completion.result) << completion.error;
        EXPECT_EQ(completion.key, FolderKey);
        EXPECT_EQ(completion.overlapped, &Overlapped());
        EXPECT_EQ(Records(completion), testCase.expected);
        // Ends a read that might still be pending and takes its packet off the port, so the next
        // case can issue its own.
        CancelIoEx(Directory(), nullptr);
        Wait(0);
    }
}

TEST_F(DirectoryChangesTest, TheFilterLeavesOutWhatItDoesNotName)
{
    Associate();
    // Made before the first read on the handle, so it must not show up in the result.
    Touch(Watched("existing.txt"));
    ASSERT_TRUE(Issue(FILE_NOTIFY_CHANGE_FILE_NAME));
    // The write and the new folder come before the file that counts. If the filter let either
    // through, it would appear in the records ahead of new.txt.
    Append(Watched("existing.txt"));
    ::mkdir(Watched("sub").c_str(), 0700);
    Touch(Watched("new.txt"));
    const Completion completion = Wait();
    ASSERT_TRUE(completion.result);
    EXPECT_EQ(Records(completion), (std::vector<Record> {{FILE_ACTION_ADDED, "new.txt"}}));
}

TEST_F(DirectoryChangesTest, ChangesMadeBetweenReadsAreKeptForTheNextRead)
{
    Associate();
    ASSERT_TRUE(Issue());
    Touch(Watched("a"));
    ASSERT_EQ(Records(Wait()), (std::vector<Record> {{FILE_ACTION_ADDED, "a"}}));

    // No read is pending here. The handle keeps these changes since its first read, and the next
    // read must return all three records together in the order they happened.
    Touch(Watched("b"));
    ::rename(Watched("b").c_str(), Watched("c").c_str());
    ASSERT_TRUE(Issue());
    const Completion completion = Wait(1000);
    ASSERT_TRUE(completion.result);
    EXPECT_EQ(Records(completion), (std::vector<Record> {{FILE_ACTION_ADDED, "b"},
                                       {FILE_ACTION_RENAMED_OLD_NAME, "b"}, {FILE_ACTION_RENAMED_NEW_NAME, "c"}}));
}

TEST_F(DirectoryChangesTest, ChangesBeyondTheBufferOrTheSystemsQueueAskForARescan)
{
    Associate();
    // 16 bytes hold the 12-byte header and two characters, while the 33-character name below needs
    // 12 + 66 = 78.
    ASSERT_TRUE(Issue(WatcherFilter, 16));
    Touch(Watched("a-name-longer-than-the-buffer.txt"));
    Completion completion = Wait();
    // The read ends as a failure with zero bytes, which tells the caller to list the folder again.
    // The packet still carries the OVERLAPPED, so the caller knows which read it was.
    EXPECT_FALSE(completion.result);
    EXPECT_EQ(completion.error, ERROR_NOTIFY_ENUM_DIR);
    EXPECT_EQ(completion.bytes, 0u);
    EXPECT_EQ(completion.overlapped, &Overlapped());

    // More changes than inotify keeps while no read is pending.
    for (int index = 0; index < 17000; ++index)
        Touch(Watched(std::to_string(index)));
    // The 17000 creations exceed 16384, the usual limit of the inotify queue, so some changes are
    // lost and the read has to report that instead of a partial list.
    ASSERT_TRUE(Issue());
    completion = Wait();
    EXPECT_FALSE(completion.result);
    EXPECT_EQ(completion.error, ERROR_NOTIFY_ENUM_DIR);
    EXPECT_EQ(completion.bytes, 0u);
}

TEST_F(DirectoryChangesTest, CancellingOrClosingEndsThePendingReadAsAborted)
{
    Associate();
    ASSERT_TRUE(Issue());
    // The cancelled read still delivers a packet, so a caller waiting on the port learns that the
    // buffer is no longer in use.
    ASSERT_TRUE(CancelIoEx(Directory(), &Overlapped()));
    Completion completion = Wait();
    EXPECT_FALSE(completion.result);
    EXPECT_EQ(completion.error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(completion.overlapped, &Overlapped());
    DWORD bytes = 99;
    // Asking to wait returns at once, as the read has already ended, and gives the same error as
    // the packet did.
    EXPECT_FALSE(GetOverlappedResult(Directory(), &Overlapped(), &bytes, TRUE));
    EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
    // Nothing is pending any more, so a second cancel finds no read to end.
    EXPECT_FALSE(CancelIoEx(Directory(), &Overlapped()));
    EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);

    ASSERT_TRUE(Issue());
    // Closing the handle also completes the pending read, and its packet still carries the key
    // given in Associate.
    ASSERT_TRUE(CloseHandle(Directory()));
    completion = Wait();
    EXPECT_FALSE(completion.result);
    EXPECT_EQ(completion.error, ERROR_OPERATION_ABORTED);
    EXPECT_EQ(completion.key, FolderKey);
}

TEST_F(DirectoryChangesTest, RemovingTheWatchedFolderFailsThePendingRead)
{
    Associate();
    ASSERT_TRUE(Issue());
    // rmdir succeeds with the handle still open because the folder is empty. The pending read must
    // then fail instead of waiting forever.
    ASSERT_EQ(::rmdir(WatchedPath().c_str()), 0);
    const Completion completion = Wait();
    EXPECT_FALSE(completion.result);
    EXPECT_EQ(completion.error, ERROR_ACCESS_DENIED);
}

TEST_F(DirectoryChangesTest, AReadCompletesThroughItsEventWithoutAPort)
{
    // Manual reset, so the event stays signalled after the wait below has seen it.
    ScopedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // The read is started directly here because Issue would clear this event again.
    Overlapped().hEvent = event.Get();
    alignas(DWORD) unsigned char buffer[1024];
    ASSERT_TRUE(ReadDirectoryChangesW(Directory(), buffer, sizeof(buffer), FALSE, WatcherFilter, nullptr,
        &Overlapped(), nullptr));
    DWORD bytes = 0;
    // Nothing has changed yet, so a query that does not wait reports the read as incomplete.
    EXPECT_FALSE(GetOverlappedResult(Directory(), &Overlapped(), &bytes, FALSE));
    EXPECT_EQ(GetLastError(), ERROR_IO_INCOMPLETE);
    Touch(Watched("a"));
    ASSERT_EQ(WaitForSingleObject(event.Get(), 5000), WAIT_OBJECT_0);
    ASSERT_TRUE(GetOverlappedResult(Directory(), &Overlapped(), &bytes, FALSE));
    EXPECT_EQ(ParseRecords(buffer, bytes), (std::vector<Record> {{FILE_ACTION_ADDED, "a"}}));

    // Without an OVERLAPPED the call waits for the change itself.
    Touch(Watched("b"));
    // File "b" already exists at this point, so the blocking call has a kept change to return.
    // Without one it would not return.
    bytes = 0;
    ASSERT_TRUE(ReadDirectoryChangesW(Directory(), buffer, sizeof(buffer), FALSE, WatcherFilter, &bytes, nullptr,
        nullptr));
    EXPECT_EQ(ParseRecords(buffer, bytes), (std::vector<Record> {{FILE_ACTION_ADDED, "b"}}));
}

TEST_F(DirectoryChangesTest, ReadsWindowsWouldRefuseAreRefused)
{
    Touch(Watched("file.txt"));
    ScopedKernelHandle file(CreateFileW(Widen(Watched("file.txt")).c_str(), GENERIC_READ, AllShares, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    // Opened without the right to list the folder, which the read requires.
    ScopedKernelHandle attributesOnly(CreateFileW(Widen(WatchedPath().string()).c_str(), FILE_READ_ATTRIBUTES,
        AllShares, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file.Valid());
    ASSERT_TRUE(attributesOnly.Valid());
    alignas(DWORD) unsigned char buffer[256];
    OVERLAPPED pendingRecord {};
    // Stays pending through the loop so that the case with a second read has a first one to
    // collide with.
    ASSERT_TRUE(ReadDirectoryChangesW(Directory(), buffer, sizeof(buffer), FALSE, WatcherFilter, nullptr,
        &pendingRecord, nullptr));

    struct Case {
        const char* name;
        HANDLE handle;
        unsigned char* buffer;
        BOOL subtree;
        DWORD filter;
        DWORD error;
    };
    const Case cases[] = {
        {"a file", file.Get(), buffer, FALSE, WatcherFilter, ERROR_INVALID_PARAMETER},
        {"no list access", attributesOnly.Get(), buffer, FALSE, WatcherFilter, ERROR_ACCESS_DENIED},
        {"a misaligned buffer", Directory(), buffer + 1, FALSE, WatcherFilter, ERROR_NOACCESS},
        {"an empty filter", Directory(), buffer, FALSE, 0, ERROR_INVALID_PARAMETER},
        {"an unknown filter bit", Directory(), buffer, FALSE, 0x80, ERROR_INVALID_PARAMETER},
        {"a subtree", Directory(), buffer, TRUE, WatcherFilter, ERROR_NOT_SUPPORTED},
        {"a second pending read", Directory(), buffer, FALSE, WatcherFilter, ERROR_INVALID_PARAMETER},
        {"a handle that is not open", reinterpret_cast<HANDLE>(0x7777), buffer, FALSE, WatcherFilter,
            ERROR_INVALID_HANDLE},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        OVERLAPPED record {};
        // Clears the error of the previous case, which could otherwise pass for the expected one.
        SetLastError(0);
        // A length of 64 keeps even the buffer shifted by one byte within its 256 bytes.
        EXPECT_FALSE(ReadDirectoryChangesW(testCase.handle, testCase.buffer, 64, testCase.subtree, testCase.filter,
            nullptr, &record, nullptr));
        EXPECT_EQ(GetLastError(), testCase.error);
    }
    // Succeeds only if the first read is still pending, so none of the refused calls may have
    // ended it.
    EXPECT_TRUE(CancelIoEx(Directory(), &pendingRecord));
}

TEST_F(DirectoryChangesTest, TheFinalPathFollowsLinksAndRenamesAndEndsWithTheFile)
{
    const std::filesystem::path link = Folder().Path() / "link";
    std::filesystem::create_directory_symlink(WatchedPath(), link);
    ScopedKernelHandle throughLink(OpenDirectory(link));
    ASSERT_TRUE(throughLink.Valid());
    // Made canonical because the temporary folder's own path may contain links, which the reported
    // path has resolved.
    const std::string real = std::filesystem::canonical(WatchedPath()).string();

    // With no room given, the call returns the size needed including the terminator. On success it
    // returns the length without it, hence the two different expectations.
    const DWORD needed = GetFinalPathNameByHandleW(throughLink.Get(), nullptr, 0, FILE_NAME_NORMALIZED);
    EXPECT_EQ(needed, real.size() + 1);
    std::u16string path(needed, u'\0');
    EXPECT_EQ(GetFinalPathNameByHandleW(throughLink.Get(), path.data(), needed, VOLUME_NAME_DOS), real.size());
    // Drops the terminator, which would otherwise count in the comparison.
    path.resize(real.size());
    EXPECT_EQ(Narrow(path), real);

    const std::filesystem::path renamed = Folder().Path() / "renamed";
    // Directory() was opened under the old name, so the path must come from the open folder and
    // not from the text it was opened with.
    std::filesystem::rename(WatchedPath(), renamed);
    path.assign(4096, u'\0');
    const DWORD length = GetFinalPathNameByHandleW(Directory(), path.data(), 4096, VOLUME_NAME_NONE);
    path.resize(length);
    EXPECT_EQ(Narrow(path), std::filesystem::canonical(renamed).string());

    EXPECT_EQ(GetFinalPathNameByHandleW(Directory(), path.data(), 4096, VOLUME_NAME_NT), 0u);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // The handle stays open but the folder has no path left, so the call returns 0 and a not-found
    // error.
    std::filesystem::remove(renamed);
    EXPECT_EQ(GetFinalPathNameByHandleW(Directory(), path.data(), 4096, FILE_NAME_NORMALIZED), 0u);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

} // namespace
