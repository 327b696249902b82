/*
 * Checks how raw directory change buffers become lists of folder changes, how those lists fill up
 * and merge, and how Win32 error codes turn into statuses and texts. A small builder lays out
 * records byte by byte, Parse feeds them to the parser and then settles a rename left half
 * finished, and case tables compare the changes and the rescan flag that come out. That flag ties
 * the tests together: a batch that lost something asks for a rescan, and merging such a batch
 * discards the changes already listed.
 */
#include "tovalin/win32/Win32FolderChangeRecords.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Tovalin::StorageFolderChange;
using Tovalin::StorageFolderChangeKind;
using Tovalin::StorageFolderChangeSet;
using Tovalin::StorageStatus;
using Tovalin::Platform::Win32::AppendFolderChange;
using Tovalin::Platform::Win32::EndPendingRename;
using Tovalin::Platform::Win32::MergeFolderChangeSet;
using Tovalin::Platform::Win32::ParseFolderNotifications;
using Tovalin::Platform::Win32::StorageStatusFromWin32Error;
using Tovalin::Platform::Win32::Win32ErrorText;

using ChangeList = std::vector<StorageFolderChange>;

// For a rename the new path comes first: a.txt becoming b.txt is RecordChange(Renamed, "b.txt",
// "a.txt"). Other kinds leave the previous path empty.
StorageFolderChange RecordChange(StorageFolderChangeKind kind, std::string path, std::string previous = {})
{
    return {kind, std::move(path), std::move(previous), std::nullopt};
}

// Builds a change buffer record by record; each record's fields are given
// raw so that malformed ones can be written too.
class NotifyBuffer {
public:
    // Lays out one record: offset to the next record, action, name length in bytes, then the
    // UTF-16 name without a terminator. Overriding next or nameLength changes only the stored
    // number, not the space reserved, so u"a" with a stated length of 400 still takes 16 bytes and
    // claims more than it has.
    NotifyBuffer& Record(DWORD action, std::u16string name, std::optional<DWORD> next = std::nullopt,
        std::optional<DWORD> nameLength = std::nullopt)
    {
        const std::size_t start = m_bytes.size();
        const DWORD length = nameLength.value_or(static_cast<DWORD>(name.size() * 2));
        // Rounds header plus name up to a multiple of four, so that the next record starts on a
        // DWORD boundary. A one-letter name needs 14 bytes and gets (12 + 2 + 3) & ~3 = 16.
        const std::size_t size = (12 + name.size() * 2 + 3) & ~std::size_t {3};
        m_bytes.resize(start + size);
        const DWORD nextOffset = next.value_or(static_cast<DWORD>(size));
        std::memcpy(m_bytes.data() + start, &nextOffset, 4);
        std::memcpy(m_bytes.data() + start + 4, &action, 4);
        std::memcpy(m_bytes.data() + start + 8, &length, 4);
        std::memcpy(m_bytes.data() + start + 12, name.data(), name.size() * 2);
        m_last = start;
        return *this;
    }

    // The last record ends the list.
    std::vector<std::uint8_t> Bytes() const
    {
        // Works on a copy, so the builder keeps its offsets. The empty check matters because there
        // is no record at m_last to write to until Record has run.
        std::vector<std::uint8_t> bytes = m_bytes;
        const DWORD zero = 0;
        if (!bytes.empty())
            std::memcpy(bytes.data() + m_last, &zero, 4);
        return bytes;
    }

    // Leaves the offsets as they were written, so the last record still points at the end of the
    // buffer instead of ending the list with zero.
    std::vector<std::uint8_t> RawBytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_last = 0;
};

struct Parsed {
    StorageFolderChangeSet batch;
    std::optional<std::string> pendingOldName;
};

// Treats the bytes as the whole stream of notifications. An old name still pending after parsing
// can get no partner from a later buffer, so it is settled before the batch is compared; the
// "gone" case expects it as Removed.
Parsed Parse(const std::vector<std::uint8_t>& bytes)
{
    Parsed parsed;
    ParseFolderNotifications(bytes, parsed.batch, parsed.pendingOldName);
    EndPendingRename(parsed.batch, parsed.pendingOldName);
    return parsed;
}

TEST(FolderChangeRecords, RecordsBecomeChangesWithRenamesPaired)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        ChangeList expected;
        bool rescan;
    };
    // Two kinds of damage behave differently here. An unknown action or a lone surrogate costs
    // only its own record: "b" after it is still reported, with a rescan. A bad offset or name
    // length stops the walk, dropping that record and those behind it but keeping earlier ones.
    // Eleven bytes cannot hold the 12-byte header and count as no records, without a rescan. With
    // old names x and y before new name z, y replaces x as the pending name, so x becomes Removed
    // and z pairs with y.
    const Case cases[] = {
        {"each plain action",
            NotifyBuffer()
                .Record(FILE_ACTION_ADDED, u"a")
                .Record(FILE_ACTION_REMOVED, u"b")
                .Record(FILE_ACTION_MODIFIED, u"c")
                .Bytes(),
            {RecordChange(StorageFolderChangeKind::Added, "a"), RecordChange(StorageFolderChangeKind::Removed, "b"),
                RecordChange(StorageFolderChangeKind::Modified, "c")},
            false},
        {"a rename", NotifyBuffer().Record(FILE_ACTION_RENAMED_OLD_NAME, u"a.txt").Record(FILE_ACTION_RENAMED_NEW_NAME, u"b.txt").Bytes(),
            {RecordChange(StorageFolderChangeKind::Renamed, "b.txt", "a.txt")}, false},
        {"an old name that never gets its new one", NotifyBuffer().Record(FILE_ACTION_RENAMED_OLD_NAME, u"gone").Bytes(),
            {RecordChange(StorageFolderChangeKind::Removed, "gone")}, false},
        {"a new name without an old one", NotifyBuffer().Record(FILE_ACTION_RENAMED_NEW_NAME, u"came").Bytes(),
            {RecordChange(StorageFolderChangeKind::Added, "came")}, false},
        {"two old names in a row",
            NotifyBuffer()
                .Record(FILE_ACTION_RENAMED_OLD_NAME, u"x")
                .Record(FILE_ACTION_RENAMED_OLD_NAME, u"y")
                .Record(FILE_ACTION_RENAMED_NEW_NAME, u"z")
                .Bytes(),
            {RecordChange(StorageFolderChangeKind::Removed, "x"), RecordChange(StorageFolderChangeKind::Renamed, "z", "y")}, false},
        {"duplicates", NotifyBuffer().Record(FILE_ACTION_MODIFIED, u"a").Record(FILE_ACTION_MODIFIED, u"a").Bytes(),
            {RecordChange(StorageFolderChangeKind::Modified, "a")}, false},
        {"a name beyond ASCII", NotifyBuffer().Record(FILE_ACTION_ADDED, u"\u00e9\U0001F600").Bytes(),
            {RecordChange(StorageFolderChangeKind::Added, "\xC3\xA9\xF0\x9F\x98\x80")}, false},
        {"an unknown action", NotifyBuffer().Record(9, u"a").Record(FILE_ACTION_ADDED, u"b").Bytes(),
            {RecordChange(StorageFolderChangeKind::Added, "b")}, true},
        {"a lone surrogate is skipped",
            NotifyBuffer().Record(FILE_ACTION_ADDED, std::u16string(1, u'\xD800')).Record(FILE_ACTION_ADDED, u"b").Bytes(),
            {RecordChange(StorageFolderChangeKind::Added, "b")}, true},
        {"fewer bytes than a header", std::vector<std::uint8_t>(11, 0), {}, false},
        {"an offset below a header", NotifyBuffer().Record(FILE_ACTION_ADDED, u"a", 4).Record(FILE_ACTION_ADDED, u"b").RawBytes(),
            {}, true},
        {"an offset past the data", NotifyBuffer().Record(FILE_ACTION_ADDED, u"a", 4096).Record(FILE_ACTION_ADDED, u"b").RawBytes(),
            {}, true},
        {"an odd name length", NotifyBuffer().Record(FILE_ACTION_ADDED, u"ab", std::nullopt, 3).Bytes(), {}, true},
        {"a name longer than its record",
            NotifyBuffer().Record(FILE_ACTION_ADDED, u"a", std::nullopt, 400).Record(FILE_ACTION_ADDED, u"b").Bytes(),
            {}, true},
        {"a good record before a bad one",
            NotifyBuffer().Record(FILE_ACTION_ADDED, u"a").Record(FILE_ACTION_ADDED, u"b", 2).Record(FILE_ACTION_ADDED, u"c").RawBytes(),
            {RecordChange(StorageFolderChangeKind::Added, "a")}, true},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const Parsed parsed = Parse(testCase.bytes);
        EXPECT_EQ(parsed.batch.changes, testCase.expected);
        EXPECT_EQ(parsed.batch.rescanRequired, testCase.rescan);
    }
}

TEST(FolderChangeRecords, ABatchKeepsAtMostTwoHundredFiftySixChangesThenAsksForARescan)
{
    StorageFolderChangeSet batch;
    // f0 to f255 fill the batch. f256 finds it full, so the list is emptied, f256 itself is
    // dropped and the rescan flag is set. Collecting then starts again, and f257 to f299 leave 43
    // changes.
    for (int index = 0; index < 300; ++index)
        AppendFolderChange(batch, RecordChange(StorageFolderChangeKind::Added, "f" + std::to_string(index)));
    EXPECT_TRUE(batch.rescanRequired);
    ASSERT_EQ(batch.changes.size(), 43u);
    EXPECT_EQ(batch.changes.front().path, "f257");
    EXPECT_EQ(batch.changes.back().path, "f299");

    // Delivered after an earlier batch of the same folder that still waits,
    // only the rescan is left.
    StorageFolderChangeSet waiting;
    waiting.changes.push_back(RecordChange(StorageFolderChangeKind::Modified, "earlier"));
    // The 43 changes collected after the overflow are not carried over either, since a rescan of
    // the folder makes single changes redundant.
    MergeFolderChangeSet(waiting, batch);
    EXPECT_TRUE(waiting.rescanRequired);
    EXPECT_TRUE(waiting.changes.empty());
}

TEST(FolderChangeRecords, MergingKeepsOrderDropsDuplicatesAndTakesTheNewerFailure)
{
    StorageFolderChangeSet ready;
    ready.changes = {RecordChange(StorageFolderChangeKind::Added, "a"), RecordChange(StorageFolderChangeKind::Modified, "a")};
    StorageFolderChangeSet incoming;
    incoming.changes = {RecordChange(StorageFolderChangeKind::Modified, "a"), RecordChange(StorageFolderChangeKind::Removed, "a")};
    // Kind and path both count when duplicates are sought: the incoming Modified "a" is already
    // listed and goes, while Removed "a" is new and lands at the end. Four changes become three.
    MergeFolderChangeSet(ready, incoming);
    EXPECT_EQ(ready.changes, (ChangeList {RecordChange(StorageFolderChangeKind::Added, "a"),
                                 RecordChange(StorageFolderChangeKind::Modified, "a"), RecordChange(StorageFolderChangeKind::Removed, "a")}));
    EXPECT_FALSE(ready.rescanRequired);

    StorageFolderChangeSet failure;
    // A failure travels as a batch without changes. Merging it empties the waiting list like any
    // other rescan, and its status and message replace those of the waiting batch.
    failure.rescanRequired = true;
    failure.status = StorageStatus::AccessDenied;
    failure.message = "ReadDirectoryChangesW: Access is denied.";
    MergeFolderChangeSet(ready, failure);
    EXPECT_TRUE(ready.rescanRequired);
    EXPECT_TRUE(ready.changes.empty());
    EXPECT_EQ(ready.status, StorageStatus::AccessDenied);
    EXPECT_EQ(ready.message, "ReadDirectoryChangesW: Access is denied.");
}

TEST(FolderChangeRecords, Win32ErrorsMapToStorageStatusesAndTexts)
{
    struct Case {
        DWORD error;
        StorageStatus status;
        const char* text;
    };
    // The text is the calling function's name, a colon and the system's message, expected here
    // without a trailing line break. A code with no system message falls back to its decimal
    // number: 0x2FFF gives 12287. ERROR_SUCCESS maps to Failed too, so none of these codes reads
    // as success.
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, StorageStatus::NotFound, "CreateFileW: The system cannot find the file specified."},
        {ERROR_PATH_NOT_FOUND, StorageStatus::NotFound, "CreateFileW: The system cannot find the path specified."},
        {ERROR_INVALID_HANDLE, StorageStatus::NotFound, "CreateFileW: The handle is invalid."},
        {ERROR_DIRECTORY, StorageStatus::NotFound, "CreateFileW: The directory name is invalid."},
        {ERROR_ACCESS_DENIED, StorageStatus::AccessDenied, "CreateFileW: Access is denied."},
        {ERROR_SHARING_VIOLATION, StorageStatus::AccessDenied,
            "CreateFileW: The process cannot access the file because it is being used by another process."},
        {ERROR_PRIVILEGE_NOT_HELD, StorageStatus::AccessDenied,
            "CreateFileW: A required privilege is not held by the client."},
        {ERROR_INVALID_NAME, StorageStatus::InvalidArgument,
            "CreateFileW: The filename, directory name, or volume label syntax is incorrect."},
        {ERROR_INVALID_FUNCTION, StorageStatus::NotSupported, "CreateFileW: Incorrect function."},
        {ERROR_NOT_SUPPORTED, StorageStatus::NotSupported, "CreateFileW: The request is not supported."},
        {ERROR_SUCCESS, StorageStatus::Failed, "CreateFileW: The operation completed successfully."},
        {ERROR_INVALID_PARAMETER, StorageStatus::Failed, "CreateFileW: The parameter is incorrect."},
        {0x2FFF, StorageStatus::Failed, "CreateFileW: Windows error 12287"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.error);
        EXPECT_EQ(StorageStatusFromWin32Error(testCase.error), testCase.status);
        EXPECT_EQ(Win32ErrorText("CreateFileW", testCase.error), testCase.text);
    }
}

} // namespace
