#include "tovalin/services/storage/StorageTransfer.h"
#include "tests/services/StorageTestFiles.h"
#include "tests/support/ManualSteadyClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned RenameExchange = 1u << 1; // RENAME_EXCHANGE
constexpr std::string_view OutsideMarker = "OUTSIDE-THE-COPIED-FOLDER";

int ExchangeEntries(const fs::path& first, const fs::path& second)
{
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RenameExchange));
}

// Every regular file below `folder`, links not followed, that holds bytes
// from outside the copied folder.
std::vector<std::string> FilesWithOutsideBytes(const fs::path& folder)
{
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_symlink() || !entry.is_regular_file())
            continue;
        if (ReadFileText(entry.path()).find(OutsideMarker) != std::string::npos)
            found.push_back(entry.path().lexically_relative(folder).native());
    }
    return found;
}

// A writer of the source folder keeps exchanging a file with a link to a
// file outside, and a subfolder with a link to a folder outside, while the
// folder is copied: whatever a copy catches, it never carries bytes from
// outside the folder, and what it copies as a link stays a link.
TEST_F(StorageTest, FolderCopyNeverFollowsALinkSwappedInDuringTheCopy)
{
    fs::create_directories(Path("outside/folder"));
    WriteFileText(Path("outside/secret.txt"), std::string(OutsideMarker));
    WriteFileText(Path("outside/folder/secret.txt"), std::string(OutsideMarker));
    fs::create_directories(Path("tree/sub"));
    WriteFileText(Path("tree/entry"), "inside");
    WriteFileText(Path("tree/sub/inner.txt"), "inside too");
    fs::create_symlink(Path("outside/secret.txt"), Path("tree/file-link"));
    fs::create_symlink(Path("outside/folder"), Path("tree/folder-link"));
    fs::create_directory(Path("dest"));
    if (ExchangeEntries(Path("tree/entry"), Path("tree/file-link")) != 0)
        GTEST_SKIP() << "this file system cannot exchange entries";

    std::atomic<bool> stop {false};
    std::thread swapper([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            ExchangeEntries(Path("tree/entry"), Path("tree/file-link"));
            ExchangeEntries(Path("tree/sub"), Path("tree/folder-link"));
        }
    });

    const auto source = LocalHandle(Path("tree"), StorageItemKind::Folder);
    const auto destination = LocalHandle(Path("dest"), StorageItemKind::Folder);
    const StorageTransferOptions copy {StorageTransferOperation::Copy, TransferCollisionOption::FailIfExists, {}};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    int copies = 0;
    int leaks = 0;
    int whole = 0;
    while (copies < 400 && std::chrono::steady_clock::now() < deadline) {
        const StorageResult<StorageItem> result = Internal::TransferWork(source, destination, copy, {}, {});
        ++copies;
        if (result.status != StorageStatus::Success)
            continue; // an entry that changed kind under the copy may fail it; it must not leak
        ++whole;
        const std::vector<std::string> leaked = FilesWithOutsideBytes(Path("dest/tree"));
        leaks += leaked.empty() ? 0 : 1;
        EXPECT_TRUE(leaked.empty()) << "copy " << copies << " carried " << leaked.front();
        fs::remove_all(Path("dest/tree"));
        if (leaks > 3)
            break;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(leaks, 0) << "of " << whole << " whole copies in " << copies;
    EXPECT_GT(copies, 0);
}

// A move across volumes copies, then removes its source. Whatever is swapped
// in at the source's path (or above it) once the copy is done is not what
// was copied: the removal never reaches through a link into an outside
// folder, and takes away only the object it copied.
TEST_F(StorageTest, MoveAcrossVolumesRemovesOnlyWhatItCopied)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> swap; // given the test's folder
        StorageStatus status;
        const char* sourceLeft; // the copied tree where it is left, or empty when removed
    };
    const Case cases[] = {
        {"a folder above the source swapped for a link",
            [](const fs::path& root) {
                fs::rename(root / "volume", root / "volume-real");
                fs::create_directory_symlink(root / "outside", root / "volume");
            },
            StorageStatus::PartialSuccess, "volume-real/moved"},
        {"the source swapped for a link",
            [](const fs::path& root) {
                fs::rename(root / "volume/moved", root / "volume/aside");
                fs::create_directory_symlink(root / "outside/moved", root / "volume/moved");
            },
            StorageStatus::PartialSuccess, "volume/aside"},
        {"a folder inside the source swapped for a link",
            [](const fs::path& root) {
                fs::rename(root / "volume/moved/sub", root / "volume/sub-aside");
                fs::create_directory_symlink(root / "outside/moved/sub", root / "volume/moved/sub");
            },
            StorageStatus::Success, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* folder : {"volume", "volume-real", "outside", "dest"})
            fs::remove_all(Path(folder));
        fs::create_directories(Path("volume/moved/sub"));
        WriteFileText(Path("volume/moved/sub/f.txt"), "content");
        fs::create_directories(Path("outside/moved/sub"));
        WriteFileText(Path("outside/moved/sub/f.txt"), std::string(OutsideMarker));
        WriteFileText(Path("outside/moved/keep.txt"), std::string(OutsideMarker));
        fs::create_directory(Path("dest"));
        Win32Compat::Testing::InjectFileError(
            {Win32Compat::FileOperation::Rename, EXDEV, Path("volume/moved").native(), 1, 0});

        // Every report reaches the handler; the last item copied is the file.
        ManualSteadyClock clock;
        bool swapped = false;
        const StorageTransferProgressHandler swapWhenCopied = [&](const StorageTransferProgress& progress) {
            clock.AdvanceMilliseconds(1000);
            if (!swapped && progress.itemsTransferred == 3) {
                c.swap(m_directory.Path());
                swapped = true;
            }
        };
        const StorageTransferOptions move {StorageTransferOperation::Move, TransferCollisionOption::FailIfExists, {}};
        const StorageResult<StorageItem> result = Internal::TransferWork(
            LocalHandle(Path("volume/moved"), StorageItemKind::Folder),
            LocalHandle(Path("dest"), StorageItemKind::Folder), move, swapWhenCopied, {}, clock);

        ASSERT_TRUE(swapped);
        EXPECT_EQ(result.status, c.status) << result.message;
        EXPECT_EQ(ReadFileText(Path("dest/moved/sub/f.txt")), "content");
        EXPECT_EQ(ReadFileText(Path("outside/moved/sub/f.txt")), OutsideMarker);
        EXPECT_EQ(ReadFileText(Path("outside/moved/keep.txt")), OutsideMarker);
        if (*c.sourceLeft != '\0')
            EXPECT_EQ(ReadFileText(Path(c.sourceLeft) / "sub/f.txt"), "content");
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(Path("volume/moved"))));
        Win32Compat::Testing::ClearInjectedFileErrors();
    }
}

} // namespace
} // namespace Tovalin::Testing
