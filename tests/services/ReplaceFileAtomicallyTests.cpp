#include "tovalin/services/storage/ReplaceFileAtomically.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/storage/StorageFileSystem.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::WriteAll;
using Tovalin::CancellationToken;
using Tovalin::ReplaceFileAtomically;
using Tovalin::StorageStatus;

std::span<const std::uint8_t> Bytes(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class ReplaceFileAtomicallyTest : public testing::Test {
protected:
    ~ReplaceFileAtomicallyTest() override { Win32Compat::Testing::ResetState(); }

    // Entries whose names start with the temporary-directory prefix.
    std::vector<std::string> TemporaryLeftovers() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_directory.Path())) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with(Tovalin::Internal::TemporaryDirectoryPrefix))
                names.push_back(name);
        }
        return names;
    }

    fs::path Destination() const { return m_directory.Path() / "settings.ini"; }

    // Whether another open of the directory could take its lock now.
    static bool TryLock(const fs::path& directory)
    {
        const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY);
        if (descriptor < 0)
            return false;
        const bool locked = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
        ::close(descriptor);
        return locked;
    }

    Tovalin::Testing::TemporaryDirectory m_directory;
};

TEST_F(ReplaceFileAtomicallyTest, WritesTheWholeNewContent)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;
        std::string content;
    };
    const Case cases[] = {
        {"creates an absent file", std::nullopt, "first"},
        {"replaces an existing file", "old and longer content", "new"},
        {"empties a file", "old", ""},
        {"writes more than one chunk", "old", std::string(200000, 'x') + "end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Destination());
        if (c.before)
            WriteAll(Destination(), *c.before);
        const auto result = ReplaceFileAtomically(Destination(), Bytes(c.content), CancellationToken());
        EXPECT_EQ(result.status, StorageStatus::Success);
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(ReadAll(Destination()), c.content);
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

TEST_F(ReplaceFileAtomicallyTest, RefusesWhatARenameMustNotReplace)
{
    const fs::path readOnly = m_directory.Path() / "read-only";
    WriteAll(readOnly, "kept");
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const fs::path folder = m_directory.Path() / "folder";
    fs::create_directory(folder);
    const fs::path target = m_directory.Path() / "target";
    WriteAll(target, "target");
    const fs::path link = m_directory.Path() / "link";
    fs::create_symlink(target, link);

    struct Case {
        const char* name;
        fs::path destination;
        StorageStatus status;
        std::errc condition;
    };
    const Case cases[] = {
        {"read-only file", readOnly, StorageStatus::AccessDenied, std::errc::permission_denied},
        {"directory", folder, StorageStatus::NotSupported, std::errc::operation_not_supported},
        {"symbolic link", link, StorageStatus::NotSupported, std::errc::operation_not_supported},
        {"missing parent folder", m_directory.Path() / "absent" / "file", StorageStatus::NotFound,
            std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = ReplaceFileAtomically(c.destination, Bytes("new"), CancellationToken());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, std::make_error_code(c.condition).message());
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
    EXPECT_EQ(ReadAll(readOnly), "kept");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(target), "target");
}

// Numbered names of an earlier scheme, left by crashed saves or made by
// someone else, neither stop a save nor get touched: nobody can tell
// whether a live process still uses one.
TEST_F(ReplaceFileAtomicallyTest, LeftoversWithOtherNamesNeverStopASave)
{
    const std::string prefix(Tovalin::Internal::TemporaryDirectoryPrefix);
    for (int number = 1; number <= 3000; ++number)
        fs::create_directory(m_directory.Path() / (prefix + std::to_string(number)));

    EXPECT_EQ(ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken()).status, StorageStatus::Success);
    EXPECT_EQ(ReadAll(Destination()), "new");
    EXPECT_EQ(TemporaryLeftovers().size(), 3000u);
}

TEST_F(ReplaceFileAtomicallyTest, TemporaryDirectoriesAreRandomPrivateAndLockedWhileInUse)
{
    fs::path first;
    fs::path second;
    std::error_code error;
    {
        Tovalin::Internal::TemporaryDirectoryLock firstLock;
        Tovalin::Internal::TemporaryDirectoryLock secondLock;
        ASSERT_TRUE(Tovalin::Internal::CreateUniqueTemporaryDirectory(m_directory.Path(), first, firstLock, error));
        ASSERT_TRUE(Tovalin::Internal::CreateUniqueTemporaryDirectory(m_directory.Path(), second, secondLock, error));
        const std::string prefix(Tovalin::Internal::TemporaryDirectoryPrefix);
        EXPECT_TRUE(first.filename().string().starts_with(prefix));
        EXPECT_EQ(first.filename().string().size(), prefix.size() + 16);
        EXPECT_NE(first, second);
        EXPECT_EQ(fs::status(first).permissions() & fs::perms::mask, fs::perms::owner_all);
        EXPECT_FALSE(TryLock(first));
    }
    EXPECT_TRUE(TryLock(first));
}

// Another process holds a lock on its temporary directory for as long as it
// uses it; one that died mid-save left its directory unlocked.
TEST_F(ReplaceFileAtomicallyTest, RemovesOnlyThisUsersLeftoversThatNoLiveProcessHolds)
{
    const std::string prefix(Tovalin::Internal::TemporaryDirectoryPrefix);
    const auto leftover = [&](const char* suffix) {
        const fs::path path = m_directory.Path() / (prefix + suffix);
        fs::create_directory(path);
        WriteAll(path / "contents", "half written");
        return path;
    };
    const fs::path stale = leftover("00000000000000aa");
    const fs::path live = leftover("00000000000000bb");
    const int liveLock = ::open(live.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(liveLock, 0);
    ASSERT_EQ(::flock(liveLock, LOCK_EX | LOCK_NB), 0);
    const fs::path outside = m_directory.Path() / "outside";
    fs::create_directory(outside);
    WriteAll(outside / "keep", "keep me");
    const fs::path link = m_directory.Path() / (prefix + "00000000000000cc");
    fs::create_directory_symlink(outside, link);
    std::optional<fs::path> foreign;
    if (::geteuid() == 0) {
        foreign = leftover("00000000000000dd");
        ASSERT_EQ(::chown(foreign->c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken()).status, StorageStatus::Success);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(ReadAll(live / "contents"), "half written");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadAll(outside / "keep"), "keep me");
    if (foreign) {
        EXPECT_EQ(ReadAll(*foreign / "contents"), "half written");
    }
    ::close(liveLock);
}

TEST_F(ReplaceFileAtomicallyTest, SyncsTheFolderAfterTheRename)
{
    for (const bool renameByHandle : {true, false}) {
        SCOPED_TRACE(renameByHandle ? "rename by handle" : "move");
        Win32Compat::Testing::SetRenameInfoExSupported(renameByHandle);
        Win32Compat::Testing::TakeSyncedFolders();
        ASSERT_EQ(ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken()).status, StorageStatus::Success);
        EXPECT_EQ(Win32Compat::Testing::TakeSyncedFolders(), std::vector<std::string> {m_directory.Path().string()});
    }
}

TEST_F(ReplaceFileAtomicallyTest, CancellationThrowsAndLeavesTheDestinationAndNoLeftovers)
{
    WriteAll(Destination(), "old");
    auto completer = Tovalin::Internal::AsyncOperationState::Create(Tovalin::DispatcherHandle());
    const CancellationToken token = completer.GetCancellationToken();

    // Requested while the content is being prepared: caught just before the rename.
    const Tovalin::ReplacementPreparation cancelDuringPreparation = [&](const fs::path&) {
        completer.Cancel();
        return std::error_code();
    };
    EXPECT_THROW(ReplaceFileAtomically(Destination(), Bytes("new"), token, cancelDuringPreparation),
        Tovalin::OperationCancelledException);
    EXPECT_EQ(ReadAll(Destination()), "old");
    EXPECT_TRUE(TemporaryLeftovers().empty());

    // Already requested: nothing is created at all.
    EXPECT_THROW(ReplaceFileAtomically(Destination(), Bytes("new"), token), Tovalin::OperationCancelledException);
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(ReplaceFileAtomicallyTest, FailedStepsKeepTheOldFileAndNameTheStep)
{
    WriteAll(Destination(), "old");
    const Tovalin::ReplacementPreparation failPreparation = [](const fs::path&) {
        return std::make_error_code(std::errc::io_error);
    };
    auto result = ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken(), failPreparation);
    EXPECT_EQ(result.status, StorageStatus::Failed);
    EXPECT_EQ(result.message, "Prepare replacement: " + std::make_error_code(std::errc::io_error).message());
    EXPECT_EQ(ReadAll(Destination()), "old");
    EXPECT_TRUE(TemporaryLeftovers().empty());

    // A directory that appears in the destination's place makes the rename fail.
    const Tovalin::ReplacementPreparation blockDestination = [&](const fs::path&) {
        fs::remove(Destination());
        fs::create_directory(Destination());
        return std::error_code();
    };
    result = ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken(), blockDestination);
    EXPECT_EQ(result.status, StorageStatus::AccessDenied);
    EXPECT_TRUE(result.message.starts_with("Commit replacement: "));
    EXPECT_TRUE(fs::is_directory(Destination()));
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

// Only content that reached the disk may take the destination's place: a
// rename of unflushed data could leave an empty file after a crash.
TEST_F(ReplaceFileAtomicallyTest, FailedFlushFailsAndLeavesTheDestinationAsItWas)
{
    struct Case {
        const char* name;
        std::optional<std::string> before;
    };
    const Case cases[] = {{"existing file", "old"}, {"absent file", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Destination());
        struct stat before {};
        if (c.before) {
            WriteAll(Destination(), *c.before);
            ASSERT_EQ(::stat(Destination().c_str(), &before), 0);
        }
        Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::Flush, EIO, "contents", 1, 0});
        const auto result = ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken());
        EXPECT_EQ(result.status, StorageStatus::Failed);
        EXPECT_FALSE(result.message.starts_with("Commit replacement: ")) << result.message;
        if (c.before) {
            struct stat after {};
            ASSERT_EQ(::stat(Destination().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the destination was replaced";
            EXPECT_EQ(ReadAll(Destination()), *c.before);
        } else {
            EXPECT_FALSE(fs::exists(Destination()));
        }
        EXPECT_TRUE(TemporaryLeftovers().empty());
    }
}

TEST_F(ReplaceFileAtomicallyTest, FallsBackToAMoveWhenRenameByHandleIsUnsupported)
{
    WriteAll(Destination(), "old");
    Win32Compat::Testing::SetRenameInfoExSupported(false);
    const auto result = ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken());
    EXPECT_EQ(result.status, StorageStatus::Success);
    EXPECT_EQ(ReadAll(Destination()), "new");
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(ReplaceFileAtomicallyTest, KeepsTheDestinationsPermissions)
{
    WriteAll(Destination(), "old");
    const fs::perms privateFile = fs::perms::owner_read | fs::perms::owner_write;
    fs::permissions(Destination(), privateFile);
    ASSERT_EQ(ReplaceFileAtomically(Destination(), Bytes("new"), CancellationToken()).status, StorageStatus::Success);
    EXPECT_EQ(fs::status(Destination()).permissions(), privateFile);
}

TEST_F(ReplaceFileAtomicallyTest, RelativeDestinationsUseTheCurrentDirectory)
{
    const fs::path previous = fs::current_path();
    fs::current_path(m_directory.Path());
    const auto result = ReplaceFileAtomically("relative.txt", Bytes("here"), CancellationToken());
    fs::current_path(previous);
    EXPECT_EQ(result.status, StorageStatus::Success);
    EXPECT_EQ(ReadAll(m_directory.Path() / "relative.txt"), "here");
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

TEST_F(ReplaceFileAtomicallyTest, ConcurrentReplacementsOfOneFileEachLeaveAWholeContent)
{
    std::vector<std::string> contents;
    for (char letter : std::string("abcd"))
        contents.push_back(std::string(100000, letter));
    std::vector<std::thread> writers;
    for (const std::string& content : contents) {
        writers.emplace_back([&, content] {
            for (int round = 0; round < 10; ++round)
                EXPECT_EQ(ReplaceFileAtomically(Destination(), Bytes(content), CancellationToken()).status,
                    StorageStatus::Success);
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_NE(std::find(contents.begin(), contents.end(), ReadAll(Destination())), contents.end());
    EXPECT_TRUE(TemporaryLeftovers().empty());
}

// Failures are results here: even a working folder that no longer exists,
// which makes the destination impossible to resolve, must not escape as an exception.
TEST_F(ReplaceFileAtomicallyTest, UnresolvableRenameDestinationIsReturnedAsAnError)
{
    const fs::path previous = fs::current_path();
    const fs::path vanished = m_directory.Path() / "vanished";
    fs::create_directory(vanished);
    fs::current_path(vanished);
    fs::remove(vanished);
    std::error_code error;
    EXPECT_NO_THROW(error = Tovalin::Internal::RenameReplacing(previous / "missing-source", "relative.txt"));
    fs::current_path(previous);
    EXPECT_TRUE(error);
}

} // namespace
