/*
 * Runs storage transfers on real files in a scratch folder and checks the returned status, message
 * and handle against what is then on disk. The calls go to Internal::TransferWork on the test's
 * own thread, directly or through the fixture's helper, which aims at "dest" and records progress;
 * one test uses the handle's own Transfer and pumps a dispatcher instead. Errors are injected
 * before the call that should meet them, and as they live outside the fixture they are cleared
 * between table rows or by the base destructor. New content is staged as "payload" in a temporary
 * folder at the destination and a replaced item waits there as "previous", so the tests look for
 * leftovers as well as for final names.
 */
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tovalin/services/storage/StorageTransfer.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tests/runtime/DispatcherPump.h"
#include "tests/services/StorageTestFiles.h"
#include "tests/support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using Win32Compat::FileOperation;
using Win32Compat::Testing::InjectFileError;

class StorageTransferTest : public StorageTest {
protected:
    // The base class and its scratch directory are built before this body runs, so Path() already
    // works here. Tests that need "dest" to be empty rely on nothing else being put there.
    StorageTransferTest() { fs::create_directory(Path("dest")); }

    // Runs one transfer into "dest" and returns when it is done. An empty newName keeps the
    // source's own name. Reports are appended to m_reports and not cleared between calls, so a
    // test that checks them should do so after a single transfer.
    StorageResult<StorageItem> Transfer(const std::shared_ptr<LocalStorageItemHandle>& source,
        StorageTransferOperation operation, TransferCollisionOption option = TransferCollisionOption::FailIfExists,
        std::string newName = {}, const CancellationToken& cancellation = {})
    {
        const StorageTransferOptions options {operation, option, std::move(newName)};
        // The handler holds a bare pointer to the fixture. That is enough because the transfer
        // runs to its end inside this call.
        const StorageTransferProgressHandler record = [this](const StorageTransferProgress& report) {
            m_reports.push_back(report);
        };
        return Internal::TransferWork(source, LocalHandle(Path("dest"), StorageItemKind::Folder), options, record,
            cancellation);
    }

    // Looks at the direct children of the folder only, and picks them by the prefix of the
    // temporary folders. A half-written item under its final name is not caught here, so tests
    // check final names separately. A missing folder throws.
    std::vector<std::string> Leftovers(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().native();
            if (name.starts_with(Internal::TemporaryDirectoryPrefix))
                names.push_back(name);
        }
        return names;
    }

    // Reports in order of arrival, across all transfers of the test.
    std::vector<StorageTransferProgress> m_reports;
};

TEST_F(StorageTransferTest, CopiedFileKeepsContentTimeAndReadOnlyState)
{
    // The order of these three steps matters: writing after the time is set would change the time
    // again, and once the owner has lost write permission an ordinary user can no longer open the
    // file for writing.
    WriteFileText(Path("a.txt"), std::string(600000, 'a'));
    // A fixed time far from the present, so a copy stamped with the time of copying cannot pass
    // for one that kept the original.
    fs::last_write_time(Path("a.txt"), fs::file_time_type(std::chrono::seconds(1'000'000'000)));
    fs::permissions(Path("a.txt"), fs::perms::owner_read | fs::perms::group_read);
    auto source = LocalHandle(Path("a.txt"), StorageItemKind::File);

    auto result = Transfer(source, StorageTransferOperation::Copy);
    ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
    // A copy leaves two items, so the result needs a handle of its own; a completed move hands
    // back the source's handle instead.
    EXPECT_NE(result.value->Handle(), source);
    EXPECT_EQ(NativePathOf(*result.value), Path("dest/a.txt").native());
    EXPECT_EQ(ReadFileText(Path("dest/a.txt")), ReadFileText(Path("a.txt")));
    EXPECT_EQ(fs::last_write_time(Path("dest/a.txt")), fs::last_write_time(Path("a.txt")));
    EXPECT_EQ(fs::status(Path("dest/a.txt")).permissions(), fs::perms::owner_read | fs::perms::group_read);
    EXPECT_TRUE(Leftovers(Path("dest")).empty());

    // The first and the last report are read below as separate events, the start and the
    // completion, so there must be at least two. For a single file the totals are known from the
    // start, unlike for a folder.
    ASSERT_GE(m_reports.size(), 2u);
    EXPECT_EQ(m_reports.front().bytesTransferred, 0u);
    EXPECT_EQ(m_reports.front().totalBytes, 600000u);
    EXPECT_EQ(m_reports.back().bytesTransferred, 600000u);
    EXPECT_EQ(m_reports.back().itemsTransferred, 1u);
    EXPECT_EQ(m_reports.back().totalItems, 1u);
}

TEST_F(StorageTransferTest, CopiedFolderTreeKeepsLinksAsLinksAndCountsEveryItem)
{
    fs::create_directories(Path("tree/sub/deeper"));
    WriteFileText(Path("tree/one.txt"), "1");
    WriteFileText(Path("tree/sub/two.txt"), "22");
    // The target is relative: from tree/sub it leads to tree/one.txt, and the same text inside the
    // copy leads to the copied one.txt. Following the link would instead put a regular file here.
    fs::create_symlink("../one.txt", Path("tree/sub/link"));
    // Set after the folder is filled, as adding an entry updates a folder's time. The copy faces
    // the same rule: a time given to its "sub" before two.txt and the link were added would be
    // lost.
    fs::last_write_time(Path("tree/sub"), fs::file_time_type(std::chrono::seconds(1'200'000'000)));

    auto result = Transfer(LocalHandle(Path("tree"), StorageItemKind::Folder), StorageTransferOperation::Copy);
    ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
    EXPECT_EQ(result.value->GetKind(), StorageItemKind::Folder);
    EXPECT_EQ(ReadFileText(Path("dest/tree/sub/two.txt")), "22");
    EXPECT_TRUE(fs::is_symlink(Path("dest/tree/sub/link")));
    EXPECT_EQ(fs::read_symlink(Path("dest/tree/sub/link")), "../one.txt");
    EXPECT_TRUE(fs::is_directory(Path("dest/tree/sub/deeper")));
    EXPECT_EQ(fs::last_write_time(Path("dest/tree/sub")), fs::last_write_time(Path("tree/sub")));
    EXPECT_TRUE(fs::exists(Path("tree/one.txt")));

    ASSERT_FALSE(m_reports.empty());
    for (const StorageTransferProgress& report : m_reports) {
        // A folder's totals stay unset in every report, so a reader of the progress must cope with
        // a transfer whose size is unknown.
        EXPECT_FALSE(report.totalBytes);
        EXPECT_FALSE(report.totalItems);
    }
    EXPECT_EQ(m_reports.back().itemsTransferred, 6u); // three folders, two files, one link
    // One byte from one.txt and two from two.txt; the link and the folders add items but no bytes.
    EXPECT_EQ(m_reports.back().bytesTransferred, 3u);
}

TEST_F(StorageTransferTest, MoveRenamesAndRepointsTheSourceHandle)
{
    WriteFileText(Path("a.txt"), "a");
    auto source = LocalHandle(Path("a.txt"), StorageItemKind::File);
    auto result = Transfer(source, StorageTransferOperation::Move, TransferCollisionOption::FailIfExists, "b.txt");
    ASSERT_EQ(result.status, StorageStatus::Success);
    // The move passes back the very handle it was given, now pointing at the new path, so holders
    // of the source keep a usable item.
    EXPECT_EQ(result.value->Handle(), source);
    EXPECT_EQ(NativePathOf(*result.value), Path("dest/b.txt").native());
    EXPECT_EQ(ReadFileText(Path("dest/b.txt")), "a");
    EXPECT_FALSE(fs::exists(Path("a.txt")));

    // Already where it should be: nothing happens.
    auto again = Transfer(source, StorageTransferOperation::Move, TransferCollisionOption::FailIfExists, "b.txt");
    // The source handle now names dest/b.txt, so the target exists but is the source itself.
    // FailIfExists must not turn that into AlreadyExists, or repeating a finished move would fail.
    EXPECT_EQ(again.status, StorageStatus::Success);
    EXPECT_EQ(ReadFileText(Path("dest/b.txt")), "a");
}

TEST_F(StorageTransferTest, RefusesTransfersThatWouldLoseOrNestItems)
{
    WriteFileText(Path("a.txt"), "a");
    // Occupies the name that the "taken" and "onto itself" rows aim at; its text shows at the end
    // whether anything overwrote it.
    WriteFileText(Path("dest/a.txt"), "taken");
    fs::create_directories(Path("dest/tree/sub"));
    WriteFileText(Path("plain"), "");
    struct Case {
        std::string label;
        std::shared_ptr<LocalStorageItemHandle> source;
        std::shared_ptr<LocalStorageItemHandle> destination;
        StorageTransferOperation operation;
        TransferCollisionOption option;
        std::string newName;
        StorageStatus status;
        std::string message;
    };
    using Op = StorageTransferOperation;
    using Collision = TransferCollisionOption;
    const auto destFolder = LocalHandle(Path("dest"), StorageItemKind::Folder);
    // Each row breaks one precondition. "over own ancestor" would replace dest/tree with its own
    // child, so making room would remove the source. "kind changed" passes a file through a handle
    // that says Folder, as when the entry was exchanged after the handle was made. "LPT9" is a
    // device name reserved on Windows, refused here as an invalid argument.
    const Case cases[] = {
        {"taken", LocalHandle(Path("a.txt"), StorageItemKind::File), destFolder, Op::Copy, Collision::FailIfExists, "",
            StorageStatus::AlreadyExists, Description(std::errc::file_exists)},
        {"onto itself", LocalHandle(Path("dest/a.txt"), StorageItemKind::File), destFolder, Op::Copy,
            Collision::ReplaceExisting, "", StorageStatus::InvalidArgument, Description(std::errc::invalid_argument)},
        {"into own subfolder", LocalHandle(Path("dest/tree"), StorageItemKind::Folder),
            LocalHandle(Path("dest/tree/sub"), StorageItemKind::Folder), Op::Move, Collision::FailIfExists, "",
            StorageStatus::InvalidArgument, "A folder cannot be transferred into itself."},
        {"over own ancestor", LocalHandle(Path("dest/tree/sub"), StorageItemKind::Folder), destFolder, Op::Move,
            Collision::ReplaceExisting, "tree", StorageStatus::InvalidArgument,
            "The transfer destination cannot contain the source item."},
        {"destination is a file", LocalHandle(Path("a.txt"), StorageItemKind::File),
            LocalHandle(Path("plain"), StorageItemKind::File), Op::Copy, Collision::FailIfExists, "",
            StorageStatus::Failed, Description(std::errc::not_a_directory)},
        {"bad name", LocalHandle(Path("a.txt"), StorageItemKind::File), destFolder, Op::Copy, Collision::FailIfExists,
            "LPT9", StorageStatus::InvalidArgument, Description(std::errc::invalid_argument)},
        {"missing source", LocalHandle(Path("gone.txt"), StorageItemKind::File), destFolder, Op::Copy,
            Collision::FailIfExists, "", StorageStatus::NotFound, Description(std::errc::no_such_file_or_directory)},
        {"kind changed", LocalHandle(Path("a.txt"), StorageItemKind::Folder), destFolder, Op::Copy,
            Collision::FailIfExists, "", StorageStatus::Failed, "The storage entry kind changed before transfer."},
    };
    // Calls the worker directly because the destination differs by row. The handler and the token
    // are left empty, which a transfer must accept.
    for (const Case& c : cases) {
        auto result = Internal::TransferWork(c.source, c.destination, {c.operation, c.option, c.newName}, {}, {});
        EXPECT_EQ(result.status, c.status) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        EXPECT_FALSE(result.value) << c.label;
    }
    // All rows share one set of files, so these checks after the loop cover every refusal at once:
    // none may have changed the destination or left a temporary folder.
    EXPECT_EQ(ReadFileText(Path("dest/a.txt")), "taken");
    EXPECT_TRUE(fs::is_directory(Path("dest/tree/sub")));
    EXPECT_TRUE(Leftovers(Path("dest")).empty());
}

TEST_F(StorageTransferTest, UniqueNamesNumberTheStemAndKeepTheExtension)
{
    // A folder with a dot in its name: the part after the dot is not treated as an extension, so
    // the number goes at the end. The leading dot of .profile does not start an extension either.
    fs::create_directory(Path("notes.old"));
    WriteFileText(Path("report.txt"), "r");
    WriteFileText(Path(".profile"), "p");
    fs::create_directory(Path("dest/notes.old"));
    WriteFileText(Path("dest/report.txt"), "");
    WriteFileText(Path("dest/.profile"), "");
    struct Case {
        fs::path source;
        StorageItemKind kind;
        std::vector<std::string> expected;
    };
    // The plain name is taken in "dest", so numbering starts at 2. For report.txt the first copy
    // becomes "report (2).txt"; it stays there, so the second copy finds 2 taken as well and
    // becomes "report (3).txt".
    const Case cases[] = {
        {Path("report.txt"), StorageItemKind::File, {"report (2).txt", "report (3).txt"}},
        {Path("notes.old"), StorageItemKind::Folder, {"notes.old (2)", "notes.old (3)"}},
        {Path(".profile"), StorageItemKind::File, {".profile (2)", ".profile (3)"}},
    };
    for (const Case& c : cases) {
        for (const std::string& expected : c.expected) {
            auto result = Transfer(LocalHandle(c.source, c.kind), StorageTransferOperation::Copy,
                TransferCollisionOption::GenerateUniqueName);
            ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
            EXPECT_EQ(NativePathOf(*result.value), Path("dest/" + expected).native());
        }
    }
}

TEST_F(StorageTransferTest, MoveAcrossFileSystemsCopiesThenRemovesTheSource)
{
    // A real second file system when the machine has one, else a rename that reports it.
    const fs::path shm = "/dev/shm";
    struct stat shmStatus {};
    struct stat tempStatus {};
    // The device numbers are compared only after both stat calls succeed, since otherwise they
    // would be the zeros set above. Different devices mean that a rename between the two folders
    // fails with EXDEV by itself.
    const bool realSecondFileSystem = ::stat(shm.c_str(), &shmStatus) == 0
        && ::stat(m_directory.Path().c_str(), &tempStatus) == 0 && shmStatus.st_dev != tempStatus.st_dev
        && ::access(shm.c_str(), W_OK) == 0;
    TemporaryDirectory otherVolume;
    fs::path sourceFolder = otherVolume.Path();
    // Declared outside the branch because the folder has to outlast the TMPDIR override, which
    // ends with the block below.
    std::optional<TemporaryDirectory> onShm;
    if (realSecondFileSystem) {
        // TemporaryDirectory honours TMPDIR.
        const ScopedEnvironmentVariable onTmpfs("TMPDIR", shm.native());
        // Must be created while the override is in force, as that is what places it on the second
        // file system.
        onShm.emplace();
        sourceFolder = onShm->Path();
    } else {
        // Both folders may be on one file system here, where a plain rename would succeed and the
        // copying path would not be tried.
        InjectFileError({FileOperation::Rename, EXDEV, sourceFolder.native(), 1, 0});
    }
    fs::create_directories(sourceFolder / "moved/sub");
    WriteFileText(sourceFolder / "moved/sub/f.txt", "content");
    auto source = LocalHandle(sourceFolder / "moved", StorageItemKind::Folder);

    auto result = Transfer(source, StorageTransferOperation::Move);
    ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
    // Once the source is gone, a move by copying looks the same to the caller as a rename: same
    // handle, new path.
    EXPECT_EQ(result.value->Handle(), source);
    EXPECT_EQ(NativePathOf(*result.value), Path("dest/moved").native());
    EXPECT_EQ(ReadFileText(Path("dest/moved/sub/f.txt")), "content");
    EXPECT_FALSE(fs::exists(sourceFolder / "moved"));
    EXPECT_TRUE(Leftovers(Path("dest")).empty());
}

TEST_F(StorageTransferTest, MoveByCopyThatCannotRemoveTheSourceIsAPartialSuccess)
{
    fs::create_directories(Path("moved"));
    WriteFileText(Path("moved/f.txt"), "content");
    // The two injections work in sequence: the failed rename sends the move down the copying path,
    // and the failed removal then strikes when the destination is already complete.
    InjectFileError({FileOperation::Rename, EXDEV, Path("moved").native(), 1, 0});
    InjectFileError({FileOperation::Remove, EACCES, Path("moved").native(), 1, 0});
    auto source = LocalHandle(Path("moved"), StorageItemKind::Folder);

    auto result = Transfer(source, StorageTransferOperation::Move);
    EXPECT_EQ(result.status, StorageStatus::PartialSuccess);
    EXPECT_EQ(result.message, "The destination contains a complete copy, but the source could not be removed "
                              "completely: "
            + Description(std::errc::permission_denied));
    ASSERT_TRUE(result.value);
    // Both items exist now, so the result gets its own handle and the source's handle keeps naming
    // the original. Repointing the source would leave the remaining item without a handle.
    EXPECT_NE(result.value->Handle(), source);
    EXPECT_EQ(NativePathOf(*result.value), Path("dest/moved").native());
    EXPECT_EQ(NativePathOf(StorageItem(source)), Path("moved").native());
    EXPECT_EQ(ReadFileText(Path("dest/moved/f.txt")), "content");
}

TEST_F(StorageTransferTest, ReplacingAFolderLeavesNoTraceOfTheOldOne)
{
    fs::create_directories(Path("incoming"));
    WriteFileText(Path("incoming/new.txt"), "new");
    fs::create_directories(Path("dest/x"));
    WriteFileText(Path("dest/x/old.txt"), "old");
    // The handle is made anew on each turn because a move repoints it to dest/x. Move comes first,
    // and the end of the turn restores what it consumed.
    for (const StorageTransferOperation operation : {StorageTransferOperation::Move, StorageTransferOperation::Copy}) {
        auto result = Transfer(LocalHandle(Path("incoming"), StorageItemKind::Folder), operation,
            TransferCollisionOption::ReplaceExisting, "x");
        ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
        EXPECT_EQ(ReadFileText(Path("dest/x/new.txt")), "new");
        // The folder is replaced as a whole, not merged: a file that only the old one had must be
        // gone.
        EXPECT_FALSE(fs::exists(Path("dest/x/old.txt")));
        EXPECT_TRUE(Leftovers(Path("dest")).empty());
        // After the move "incoming" exists only as dest/x, so it is taken back for the copy's
        // turn. A copy leaves "incoming" in place, and renaming over that non-empty folder would
        // fail.
        if (operation == StorageTransferOperation::Move)
            fs::rename(Path("dest/x"), Path("incoming"));
        fs::create_directories(Path("dest/x"));
        WriteFileText(Path("dest/x/old.txt"), "old");
    }
}

TEST_F(StorageTransferTest, FailedReplacementPutsTheOldItemBackOrRetainsIt)
{
    fs::create_directories(Path("incoming"));
    WriteFileText(Path("incoming/new.txt"), "new");
    fs::create_directories(Path("dest/x"));
    WriteFileText(Path("dest/x/old.txt"), "old");
    auto source = LocalHandle(Path("incoming"), StorageItemKind::Folder);

    // The new folder cannot be moved in: the old one goes back to its name.
    InjectFileError({FileOperation::Rename, EACCES, Path("incoming").native(), 1, 0});
    // By the time the incoming folder's rename fails, the old item has already been set aside, so
    // the failure must undo that step before it is reported.
    auto restored = Transfer(source, StorageTransferOperation::Move, TransferCollisionOption::ReplaceExisting, "x");
    EXPECT_EQ(restored.status, StorageStatus::AccessDenied);
    EXPECT_EQ(ReadFileText(Path("dest/x/old.txt")), "old");
    EXPECT_TRUE(fs::exists(Path("incoming/new.txt")));
    EXPECT_TRUE(Leftovers(Path("dest")).empty());

    // Nor can the old one go back: it stays in the temporary folder, and the message says where.
    InjectFileError({FileOperation::Rename, EACCES, Path("incoming").native(), 1, 0});
    // Matches the name the old item has while set aside, so this error strikes the rename that
    // should bring it back.
    InjectFileError({FileOperation::Rename, EIO, "previous", 1, 0});
    auto retained = Transfer(source, StorageTransferOperation::Move, TransferCollisionOption::ReplaceExisting, "x");
    // The status and message come from the failed restore (EIO), not from the first failure
    // (EACCES, which alone gave AccessDenied above), since the caller now has an item to recover.
    EXPECT_EQ(retained.status, StorageStatus::Failed);
    const std::vector<std::string> leftovers = Leftovers(Path("dest"));
    ASSERT_EQ(leftovers.size(), 1u);
    // The temporary folder's full name is not known beforehand, so it is read from the disk and
    // then compared with the path in the message.
    const fs::path previous = Path("dest") / leftovers.front() / "previous";
    EXPECT_EQ(retained.message, Description(std::errc::io_error)
            + ". The replaced item was retained for recovery at " + previous.native() + ".");
    EXPECT_EQ(ReadFileText(previous / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(Path("dest/x")));
    // The failed move must not repoint the source: its item has not left its place.
    EXPECT_EQ(NativePathOf(StorageItem(source)), Path("incoming").native());
}

TEST_F(StorageTransferTest, CancellingDuringACopyStopsItAndLeavesNothingBehind)
{
    WriteFileText(Path("big.bin"), std::string(4 << 20, 'b'));
    AsyncOperationCompleter completer = Internal::AsyncOperationState::Create(DispatcherHandle());
    int reports = 0;
    // The second report is the copy's own start: the next block must not be copied.
    const StorageTransferProgressHandler cancelOnSecondReport = [&](const StorageTransferProgress&) {
        // The cancel comes from inside the handler, on the thread that copies, so the moment is
        // fixed and needs no timing. Testing for exactly 2 cancels once, even if more reports
        // follow.
        if (++reports == 2)
            completer.Cancel();
    };
    const StorageTransferOptions copy {StorageTransferOperation::Copy, TransferCollisionOption::FailIfExists, {}};
    auto result = Internal::TransferWork(LocalHandle(Path("big.bin"), StorageItemKind::File),
        LocalHandle(Path("dest"), StorageItemKind::Folder), copy, cancelOnSecondReport, completer.GetCancellationToken());
    EXPECT_EQ(result.status, StorageStatus::Cancelled);
    // A transfer stopped midway gives the system's sentence for cancellation, while one whose
    // token is cancelled beforehand gives a sentence of its own, as the "cancelled" row further
    // down expects.
    EXPECT_EQ(result.message, Description(std::errc::operation_canceled));
    // Stricter than looking for the temporary prefix: a partial file under the final name would
    // fail this too.
    EXPECT_TRUE(fs::is_empty(Path("dest")));
}

TEST_F(StorageTransferTest, TheHandlesTransferReportsProgressAndItsResultOnTheDispatcher)
{
    WriteFileText(Path("a.txt"), "abc");
    Dispatcher dispatcher;
    // The test's thread stands in for the UI thread: it owns the dispatcher and pumps it, so both
    // callbacks must arrive here and not on the thread that does the transfer.
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<std::uint64_t> reportedBytes;
    std::optional<StorageResult<StorageItem>> result;
    const auto source = LocalHandle(Path("a.txt"), StorageItemKind::File);
    AsyncOperation operation = source->Transfer(dispatcher.GetHandle(),
        StorageFolder(LocalHandle(Path("dest"), StorageItemKind::Folder)),
        {StorageTransferOperation::Move, TransferCollisionOption::FailIfExists, "b.txt"},
        [&](const StorageTransferProgress& report) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
            // The result is the last callback. Progress delivered after it would reach a caller
            // who already considers the transfer finished.
            EXPECT_FALSE(result) << "progress after the result";
            reportedBytes.push_back(report.bytesTransferred);
        },
        [&](StorageResult<StorageItem> answer) {
            EXPECT_EQ(std::this_thread::get_id(), uiThread);
            result = std::move(answer);
        });
    // Callbacks run only while the dispatcher is pumped. The assertion ends the test on failure,
    // as the optional below must hold a value before it is read.
    ASSERT_TRUE(PumpUntil(dispatcher, [&] { return result.has_value(); }));
    ASSERT_EQ(result->status, StorageStatus::Success) << result->message;
    EXPECT_EQ(result->value->Handle(), source);
    EXPECT_EQ(NativePathOf(*result->value), Path("dest/b.txt").native());
    // One report at the start and one at completion. The three bytes of "abc" are counted even
    // though a move within one file system is a rename.
    EXPECT_EQ(reportedBytes, (std::vector<std::uint64_t> {0, 3}));
}

TEST_F(StorageTransferTest, ItemsRetainedForRecoverySurviveTheSweepOfLeftovers)
{
    // As a process that died, or failed to put an item back, leaves them.
    fs::create_directory(Path("fresh"));
    // Both folders carry the temporary prefix, so only their content tells them apart: "previous"
    // holds a user's replaced item and may be its last copy, while "payload" is an unfinished copy
    // whose source still exists.
    const fs::path retained = Path("fresh") / (std::string(Internal::TemporaryDirectoryPrefix) + "00000000000000aa");
    const fs::path stale = Path("fresh") / (std::string(Internal::TemporaryDirectoryPrefix) + "00000000000000bb");
    fs::create_directories(retained / "previous");
    WriteFileText(retained / "previous" / "old.txt", "old");
    fs::create_directories(stale / "payload");

    WriteFileText(Path("a.txt"), "a");
    const StorageTransferOptions copy {StorageTransferOperation::Copy, TransferCollisionOption::FailIfExists, {}};
    auto result = Internal::TransferWork(LocalHandle(Path("a.txt"), StorageItemKind::File),
        LocalHandle(Path("fresh"), StorageItemKind::Folder), copy, {}, {});
    // The transfer has nothing to do with either folder; sweeping old leftovers is a side effect
    // of transferring into the folder that holds them.
    ASSERT_EQ(result.status, StorageStatus::Success);
    EXPECT_EQ(ReadFileText(retained / "previous" / "old.txt"), "old");
    EXPECT_FALSE(fs::exists(stale));
}

TEST_F(StorageTransferTest, FailedOrCancelledCopyLeavesNothingBehind)
{
    WriteFileText(Path("big.bin"), std::string(1 << 20, 'b'));
    fs::create_directories(Path("withfifo"));
    // A pipe is neither file, folder nor link. It has to be refused by its kind, because an
    // ordinary open for reading would wait for a writer that does not come.
    ASSERT_EQ(::mkfifo(Path("withfifo/pipe").c_str(), 0600), 0);
    // Lives outside the loop so that the operation behind the token lasts as long as the rows that
    // use it.
    const CancelledToken cancelled;
    struct Case {
        std::string label;
        fs::path source;
        StorageItemKind kind;
        // Empty for the rows that fail without help: the pipe and the cancelled token.
        std::optional<Win32Compat::Testing::InjectedFileError> injection;
        bool cancel;
        StorageStatus status;
        std::string message;
    };
    // The rows fail at different stages: creating the temporary folder, opening the source,
    // writing, flushing. Wherever it stops, the transfer must clear up what it had made by then.
    // The "no temporary folder" row expects its text from the Win32 error category, not from
    // errno, although its status is the same AccessDenied as for "unreadable".
    const Case cases[] = {
        {"disk full", Path("big.bin"), StorageItemKind::File,
            Win32Compat::Testing::InjectedFileError {FileOperation::Write, ENOSPC, "payload", 1, 2}, false,
            StorageStatus::Failed, Description(std::errc::no_space_on_device)},
        // The copy reaches the disk before it is placed: a move deletes its source right after.
        {"flush fails", Path("big.bin"), StorageItemKind::File,
            Win32Compat::Testing::InjectedFileError {FileOperation::Flush, EIO, "payload", 1, 0}, false,
            StorageStatus::Failed, Description(std::errc::io_error)},
        {"unreadable", Path("big.bin"), StorageItemKind::File,
            Win32Compat::Testing::InjectedFileError {FileOperation::Open, EACCES, "big.bin", 1, 0}, false,
            StorageStatus::AccessDenied, Description(std::errc::permission_denied)},
        {"no temporary folder", Path("big.bin"), StorageItemKind::File,
            Win32Compat::Testing::InjectedFileError {FileOperation::CreateDirectory, EACCES, "dest", 1, 0}, false,
            StorageStatus::AccessDenied,
            std::error_code(ERROR_ACCESS_DENIED, Win32Compat::SystemCategory()).message()},
        {"a folder holding a pipe", Path("withfifo"), StorageItemKind::Folder, std::nullopt, false,
            StorageStatus::NotSupported, Description(std::errc::not_supported)},
        {"cancelled", Path("big.bin"), StorageItemKind::File, std::nullopt, true, StorageStatus::Cancelled,
            "The storage transfer was cancelled."},
    };
    for (const Case& c : cases) {
        if (c.injection)
            InjectFileError(*c.injection);
        auto result = Transfer(LocalHandle(c.source, c.kind), StorageTransferOperation::Copy,
            TransferCollisionOption::FailIfExists, {}, c.cancel ? cancelled.Get() : CancellationToken());
        EXPECT_EQ(result.status, c.status) << c.label;
        EXPECT_EQ(result.message, c.message) << c.label;
        EXPECT_TRUE(fs::is_empty(Path("dest"))) << c.label;
        // An injection that its row did not use up would otherwise strike in the next one and
        // blame the wrong case.
        Win32Compat::Testing::ClearInjectedFileErrors();
    }
}

// A move deletes its source right after the copy is placed, so every copied
// file must be on disk before the rename that places it: here that rename
// fails, and the files were synced all the same.
TEST_F(StorageTransferTest, CopiedFilesAreSyncedBeforeTheyArePlaced)
{
    fs::create_directories(Path("tree/sub"));
    WriteFileText(Path("tree/one.txt"), "1");
    WriteFileText(Path("tree/sub/two.txt"), "22");
    WriteFileText(Path("a.txt"), "a");
    struct Case {
        fs::path source;
        StorageItemKind kind;
        std::vector<std::string> stagedFiles;
    };
    // Paths as they look below the temporary folder: a single file is itself "payload", a folder
    // becomes "payload" with its tree inside. Each list must be in sorted order, as the synced
    // paths are sorted before the comparison.
    const Case cases[] = {
        {Path("a.txt"), StorageItemKind::File, {"payload"}},
        {Path("tree"), StorageItemKind::Folder, {"payload/one.txt", "payload/sub/two.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.native());
        // Discards what was synced before, so the list taken after the transfer belongs to this
        // case alone.
        Win32Compat::Testing::TakeSyncedFiles();
        InjectFileError({FileOperation::Rename, EACCES, "payload", 1, 0});
        auto result = Transfer(LocalHandle(c.source, c.kind), StorageTransferOperation::Copy);
        EXPECT_EQ(result.status, StorageStatus::AccessDenied) << result.message;
        EXPECT_TRUE(fs::is_empty(Path("dest")));

        std::vector<std::string> synced;
        for (const std::string& path : Win32Compat::Testing::TakeSyncedFiles()) {
            // Cuts off the part that varies by run: a path ending in "/payload/sub/two.txt"
            // becomes "payload/sub/two.txt", the 1 skipping the slash. A path without the marker
            // is kept whole, so a sync outside the staging area shows up as a mismatch.
            const std::size_t staged = path.find("/payload");
            synced.push_back(staged == std::string::npos ? path : path.substr(staged + 1));
        }
        // The order in which a directory lists its entries is not fixed, so neither is the order
        // of syncing.
        std::sort(synced.begin(), synced.end());
        EXPECT_EQ(synced, c.stagedFiles);
    }
}

// A clock that moves by a fixed step each time it is read.
class TickingClock final : public SteadyClock {
public:
    // A step of 0 makes a clock that stands still.
    explicit TickingClock(std::int64_t stepNanoseconds) : m_step(stepNanoseconds) {}
    // Advances first, then returns: with a step of 10'000'000 the first two readings are
    // 1'010'000'000 and 1'020'000'000. Time thus measures how often the transfer asked, not how
    // long it took.
    std::int64_t NowNanoseconds() const noexcept override { return m_now += m_step; }
    // Reads the time without moving it, so a handler can stamp its reports without altering the
    // intervals under test.
    std::int64_t Current() const { return m_now; }

private:
    std::int64_t m_step;
    // Mutable because the interface makes reading const. It has no lock, which suffices as the
    // transfer reads it on the test's own thread.
    mutable std::int64_t m_now = 1'000'000'000;
};

TEST_F(StorageTransferTest, ProgressBetweenForcedReportsComesAtMostEvery50Milliseconds)
{
    fs::create_directories(Path("tree/sub"));
    for (int index = 0; index < 30; ++index)
        WriteFileText(Path("tree/sub/f" + std::to_string(index)), "x");
    // The test copies the same tree into "dest" twice, so the second copy needs another name;
    // FailIfExists would refuse it.
    const StorageTransferOptions copy {StorageTransferOperation::Copy, TransferCollisionOption::GenerateUniqueName, {}};
    const auto copyTree = [&](const SteadyClock& clock, const StorageTransferProgressHandler& handler) {
        const auto result = Internal::TransferWork(LocalHandle(Path("tree"), StorageItemKind::Folder),
            LocalHandle(Path("dest"), StorageItemKind::Folder), copy, handler, {}, clock);
        // A failed assertion leaves only this lambda, not the test, so the checks after each call
        // still run.
        ASSERT_EQ(result.status, StorageStatus::Success) << result.message;
    };

    // Time stands still: only the forced reports arrive (start, the copy's
    // start, completion), however many files are copied.
    const TickingClock stopped(0);
    std::vector<std::uint64_t> items;
    copyTree(stopped, [&](const StorageTransferProgress& report) { items.push_back(report.itemsTransferred); });
    // Nothing is done at the start; 1 is the tree folder itself, as everything else lies inside
    // it; 32 is the two folders and 30 files.
    EXPECT_EQ(items, (std::vector<std::uint64_t> {0, 1, 32}));

    // Every 10 ms a check: the reports in between come exactly 50 ms apart.
    const TickingClock ticking(10'000'000);
    std::vector<std::int64_t> times;
    copyTree(ticking, [&](const StorageTransferProgress&) { times.push_back(ticking.Current()); });
    // Enough reports that the loop below compares something: with six it checks indexes 2, 3 and
    // 4, while with three or fewer it would pass without a single comparison.
    ASSERT_GE(times.size(), 6u);
    // Leaves out the first gap and the last, because the reports at the start, the copy's start
    // and completion are forced and ignore the spacing. Between them 50 ms are five readings of 10
    // ms. Writing index + 1 on the left avoids subtracting from an unsigned size.
    for (std::size_t index = 2; index + 1 < times.size(); ++index)
        EXPECT_EQ(times[index] - times[index - 1], 50'000'000) << "report " << index;
}

} // namespace
} // namespace Tovalin::Testing
