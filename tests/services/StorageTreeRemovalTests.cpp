/*
 * Checks RemoveStorageTree against real folders made below the fixture's directory. The tests
 * build a tree, change what lies at its path where a case asks for it, then compare the returned
 * error, the removed flag and what is left on disk. Between them they cover links and a fifo
 * inside the tree, an identity that no longer matches, a tree that is gone and a path ending in
 * "..".
 */
#include "tovalin/services/storage/StorageTreeRemoval.h"

#include "tests/services/StorageTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using Internal::RemoveStorageTree;
using Internal::StorageEntryIdentity;

// Uses lstat rather than stat, so a link at the path would give its own device and inode and not
// those of its target. The pair stays with a folder through a rename, which lets the cases below
// tell a moved tree from whatever took its place.
StorageEntryIdentity StorageTreeIdentity(const fs::path& path)
{
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {status.st_dev, status.st_ino};
}

// Links anywhere in the tree go as links: what they lead to stays.
TEST_F(StorageTest, RemovingATreeTakesItsLinksAsLinks)
{
    fs::create_directories(Path("outside/folder"));
    WriteFileText(Path("outside/folder/kept.txt"), "outside");
    WriteFileText(Path("outside/kept.txt"), "outside");
    fs::create_directories(Path("tree/a/b/c"));
    WriteFileText(Path("tree/a/b/c/f.txt"), "x");
    WriteFileText(Path("tree/f.txt"), "x");
    fs::create_directory_symlink(Path("outside/folder"), Path("tree/a/folder-link"));
    fs::create_symlink(Path("outside/kept.txt"), Path("tree/a/b/file-link"));
    ASSERT_EQ(::mkfifo(Path("tree/a/fifo").c_str(), 0600), 0);

    // Starts as the opposite of the expected value, so a call that leaves the flag unwritten fails
    // the test.
    bool removed = false;
    // A trailing separator names the same folder.
    EXPECT_FALSE(RemoveStorageTree(Path("tree") / "", std::nullopt, removed));
    EXPECT_TRUE(removed);
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("tree"))));
    EXPECT_EQ(ReadFileText(Path("outside/folder/kept.txt")), "outside");
    EXPECT_EQ(ReadFileText(Path("outside/kept.txt")), "outside");
}

// With an expected object, whatever else is found at the path stays.
TEST_F(StorageTest, RemovingATreeTakesOnlyTheExpectedObject)
{
    struct Case {
        const char* name;
        std::function<void(const fs::path& tree, const fs::path& root)> change;
        std::optional<std::errc> error;
    };
    const Case cases[] = {
        {"unchanged", [](const fs::path&, const fs::path&) {}, std::nullopt},
        {"another folder in its place",
            [](const fs::path& tree, const fs::path& root) {
                fs::rename(tree, root / "aside");
                fs::create_directory(tree);
                WriteFileText(tree / "other.txt", "other");
            },
            std::errc::invalid_argument},
        {"a link in its place",
            [](const fs::path& tree, const fs::path& root) {
                fs::rename(tree, root / "aside");
                fs::create_directory_symlink(root / "aside", tree);
            },
            std::errc::invalid_argument},
        {"gone", [](const fs::path& tree, const fs::path&) { fs::remove_all(tree); },
            std::errc::no_such_file_or_directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tree = Path("tree");
        // Clears what the previous case left: a new folder or a link at tree, and the moved
        // original at aside. remove_all takes a link itself and not its target, so aside needs its
        // own call.
        fs::remove_all(tree);
        fs::remove_all(Path("aside"));
        fs::create_directories(tree / "sub");
        WriteFileText(tree / "sub/f.txt", "x");
        // Must come before the change, since it stands for the object the caller expects to
        // remove.
        const StorageEntryIdentity identity = StorageTreeIdentity(tree);
        c.change(tree, m_directory.Path());

        bool removed = true;
        const std::error_code error = RemoveStorageTree(tree, identity, removed);
        if (c.error)
            EXPECT_EQ(error, *c.error) << error.message();
        else
            EXPECT_FALSE(error) << error.message();
        EXPECT_EQ(removed, !error);
        if (c.error == std::errc::invalid_argument) {
            EXPECT_TRUE(fs::exists(fs::symlink_status(tree)));
            EXPECT_EQ(ReadFileText(Path("aside/sub/f.txt")), "x");
        } else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        }
    }
    bool removed = true;
    EXPECT_EQ(RemoveStorageTree(Path("tree") / "..", std::nullopt, removed), std::errc::invalid_argument);
    EXPECT_FALSE(removed);
}

} // namespace
} // namespace Tovalin::Testing
