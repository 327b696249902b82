/*
 * Lists a folder and walks its subtree against real files under the test's directory, checking
 * statuses, messages and the entries that come back. The tests call the work functions directly,
 * so a result is ready when the call returns and no dispatcher is involved. Most of them build one
 * small tree with MakeTree, run GetEntriesWork or Traverse on its root and look entries up by
 * relative path. Disk errors come from InjectFileError, which has to be armed before the call it
 * should hit.
 */
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/storage/StorageFolderEnumeration.h"
#include "tests/services/StorageTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <string>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using Win32Compat::FileOperation;
using Win32Compat::Testing::InjectFileError;

class StorageEnumerationTest : public StorageTest {
protected:
    std::shared_ptr<LocalStorageItemHandle> Root() const
    {
        return LocalHandle(m_directory.Path() / "root", StorageItemKind::Folder);
    }

    // root/a.txt, root/b/{c.txt, d/{e.txt}}, root/link -> b
    void MakeTree()
    {
        // Makes root and b on the way to d, so the files below have folders to land in.
        fs::create_directories(Path("root/b/d"));
        WriteFileText(Path("root/a.txt"), "aaa");
        WriteFileText(Path("root/b/c.txt"), "c");
        WriteFileText(Path("root/b/d/e.txt"), "e");
        // The target is the full path of b, the same text the link target check expects. A walk
        // that followed the link would list c.txt and d a second time under link/.
        fs::create_directory_symlink(Path("root/b"), Path("root/link"));
    }

    StorageResult<StorageFolderTraversalResult> Traverse(std::uint64_t maxDepth, std::uint64_t itemLimit,
        StorageEntryOptions entryOptions = {})
    {
        return Internal::TraverseWork(*Root(), {entryOptions, maxDepth, itemLimit}, {});
    }

    // The map points into result.entries, so the result must outlive it and its vector must stay
    // unchanged. Two entries with the same path would share one key, so the size checks on this
    // map also catch duplicates.
    static std::map<std::string, const StorageFolderTraversalEntry*> ByPath(const StorageFolderTraversalResult& result)
    {
        std::map<std::string, const StorageFolderTraversalEntry*> entries;
        for (const StorageFolderTraversalEntry& entry : result.entries)
            entries[entry.relativePath] = &entry;
        return entries;
    }
};

TEST_F(StorageEnumerationTest, EntriesCarryKindsAndOnlyTheRequestedProperties)
{
    MakeTree();
    auto bare = Internal::GetEntriesWork(*Root(), {}, {});
    ASSERT_EQ(bare.status, StorageStatus::Success);
    // Three, not six: a listing covers direct children only, so nothing from inside b appears.
    ASSERT_EQ(bare.value->size(), 3u);
    std::map<std::string, StorageItemKind> kinds;
    for (const StorageFolderEntry& entry : *bare.value) {
        kinds[entry.item.GetName()] = entry.item.GetKind();
        EXPECT_FALSE(entry.properties);
    }
    // Comparing sorted maps keeps the check independent of the order in which the file system
    // returns names.
    EXPECT_EQ(kinds, (std::map<std::string, StorageItemKind> {{"a.txt", StorageItemKind::File},
                         {"b", StorageItemKind::Folder}, {"link", StorageItemKind::Link}}));

    auto full = Internal::GetEntriesWork(*Root(), {true, true, true}, {});
    ASSERT_EQ(full.status, StorageStatus::Success);
    for (const StorageFolderEntry& entry : *full.value) {
        ASSERT_TRUE(entry.properties);
        const StorageItemProperties& properties = *entry.properties;
        EXPECT_EQ(properties.kind, entry.item.GetKind());
        // Each optional is present exactly when the kind has it: a file has a size and a time, a
        // folder only a time, a link only its target.
        EXPECT_EQ(properties.size.has_value(), properties.kind == StorageItemKind::File);
        EXPECT_EQ(properties.lastWriteTime.has_value(), properties.kind != StorageItemKind::Link);
        EXPECT_EQ(properties.linkTarget.has_value(), properties.kind == StorageItemKind::Link);
        if (properties.kind == StorageItemKind::File) {
            // The only file directly under root is a.txt, written as "aaa".
            EXPECT_EQ(properties.size, 3u);
        }
        if (properties.kind == StorageItemKind::Link) {
            EXPECT_EQ(properties.linkTarget, Path("root/b").native());
        }
    }
}

TEST_F(StorageEnumerationTest, ListingsOfEmptyAndMissingFolders)
{
    fs::create_directory(Path("root"));
    auto entries = Internal::GetEntriesWork(*Root(), {}, {});
    EXPECT_EQ(entries.status, StorageStatus::Success);
    EXPECT_TRUE(entries.value->empty());
    auto walk = Traverse(5, 10);
    EXPECT_EQ(walk.status, StorageStatus::Success);
    EXPECT_TRUE(walk.value->entries.empty());
    EXPECT_EQ(walk.value->skippedCount, 0u);

    WriteFileText(Path("file"), "");
    const auto missing = LocalHandle(Path("missing"), StorageItemKind::Folder);
    // The handle says Folder but the disk holds a file, which must give Failed and not the
    // NotFound of a missing path.
    const auto file = LocalHandle(Path("file"), StorageItemKind::Folder);
    EXPECT_EQ(Internal::GetEntriesWork(*missing, {}, {}).status, StorageStatus::NotFound);
    EXPECT_EQ(Internal::GetEntriesWork(*file, {}, {}).status, StorageStatus::Failed);
    EXPECT_EQ(Internal::TraverseWork(*missing, {{}, 1, 1}, {}).status, StorageStatus::NotFound);

    const CancelledToken cancelled;
    // Cancellation leaves the work functions as an exception, not as a status.
    EXPECT_THROW(Internal::GetEntriesWork(*Root(), {}, cancelled.Get()), OperationCancelledException);
    EXPECT_THROW(Internal::TraverseWork(*Root(), {{}, 1, 1}, cancelled.Get()), OperationCancelledException);
}

TEST_F(StorageEnumerationTest, UnreadableChildrenMakeAPartialSuccess)
{
    MakeTree();
    // One status query on a path containing a.txt fails, so two of root's three children remain.
    InjectFileError({FileOperation::QueryStatus, EACCES, "a.txt", 1, 0});
    auto one = Internal::GetEntriesWork(*Root(), {}, {});
    EXPECT_EQ(one.status, StorageStatus::PartialSuccess);
    EXPECT_EQ(one.message, "1 directory entry was unavailable. Unable to inspect 'a.txt': "
            + std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(one.value->size(), 2u);

    // This error matches each child of root and fires twice. Which two are lost depends on
    // directory order, so the message is compared only up to the quote before the name.
    InjectFileError({FileOperation::QueryStatus, EACCES, "root/", 2, 0});
    auto two = Internal::GetEntriesWork(*Root(), {}, {});
    EXPECT_EQ(two.status, StorageStatus::PartialSuccess);
    EXPECT_TRUE(two.message.starts_with("2 directory entries were unavailable. Unable to inspect '")) << two.message;
    EXPECT_EQ(two.value->size(), 1u);
}

TEST_F(StorageEnumerationTest, TraversalWalksTheLastFoundFolderFirstWithinTheDepth)
{
    MakeTree();
    // A second subfolder of root is needed to see which one is walked first. It brings the total
    // to eight: a.txt, b, link, z, b/c.txt, b/d, b/d/e.txt and z/y.
    fs::create_directories(Path("root/z/y"));
    auto all = Traverse(5, 100);
    ASSERT_EQ(all.status, StorageStatus::Success);
    EXPECT_EQ(all.value->skippedCount, 0u);
    const auto entries = ByPath(*all.value);
    EXPECT_EQ(entries.size(), 8u);
    EXPECT_TRUE(entries.count("b/d/e.txt"));
    EXPECT_FALSE(entries.count("link/c.txt")) << "links are never followed";
    EXPECT_EQ(entries.at("link")->item.GetKind(), StorageItemKind::Link);

    // The root's children come first and together; then the folders found last are walked first.
    const std::vector<StorageFolderTraversalEntry>& list = all.value->entries;
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(list[i].relativePath.find('/'), std::string::npos) << list[i].relativePath;
    // Directory order is not fixed, so the test reads it from the first four entries and expects
    // the fifth to lie in whichever folder came second.
    std::vector<std::string> rootFolders;
    for (std::size_t i = 0; i < 4; ++i) {
        if (list[i].item.GetKind() == StorageItemKind::Folder)
            rootFolders.push_back(list[i].relativePath);
    }
    ASSERT_EQ(rootFolders.size(), 2u);
    EXPECT_TRUE(list[4].relativePath.starts_with(rootFolders.back() + "/")) << list[4].relativePath;

    // Depth 1 lists root and the contents of its folders, so only b/d/e.txt drops out of the
    // eight.
    auto shallow = Traverse(1, 100);
    ASSERT_EQ(shallow.status, StorageStatus::Success);
    const auto shallowEntries = ByPath(*shallow.value);
    EXPECT_EQ(shallowEntries.size(), 7u);
    // b/d and z/y are listed but not entered. Both count as skipped, even though y is empty, yet
    // the status stays Success.
    EXPECT_FALSE(shallowEntries.at("b/d")->complete);
    EXPECT_FALSE(shallowEntries.at("z/y")->complete);
    EXPECT_TRUE(shallowEntries.at("b")->complete);
    EXPECT_EQ(shallow.value->skippedCount, 2u);

    // Depth 0 still lists root's own children. The skipped two are b and z; the link is not
    // counted.
    auto rootOnly = Traverse(0, 100);
    ASSERT_EQ(rootOnly.status, StorageStatus::Success);
    EXPECT_EQ(rootOnly.value->entries.size(), 4u);
    EXPECT_EQ(rootOnly.value->skippedCount, 2u);
}

TEST_F(StorageEnumerationTest, TraversalItemLimitIsInclusive)
{
    MakeTree(); // six entries in all
    struct Case {
        std::uint64_t limit;
        StorageStatus status;
        std::string message;
    };
    const Case cases[] = {
        {0, StorageStatus::LimitExceeded, "The traversal item limit must be greater than zero."},
        {5, StorageStatus::LimitExceeded, "Folder traversal exceeded the configured item limit."},
        {6, StorageStatus::Success, ""},
    };
    for (const Case& c : cases) {
        auto result = Traverse(10, c.limit);
        EXPECT_EQ(result.status, c.status) << c.limit;
        EXPECT_EQ(result.message, c.message) << c.limit;
        // Going over the limit yields no value at all, not the first five entries.
        EXPECT_EQ(result.value.has_value(), c.status == StorageStatus::Success) << c.limit;
    }
}

TEST_F(StorageEnumerationTest, AnUnlistableSubfolderIsIncompleteAndCountedOnce)
{
    MakeTree();
    // Only reading the contents of d fails. Its own entry was already found while listing b, so it
    // stays in the result, marked incomplete.
    InjectFileError({FileOperation::ReadDirectory, EACCES, "root/b/d", 1, 0});
    auto result = Traverse(5, 100);
    ASSERT_EQ(result.status, StorageStatus::PartialSuccess);
    EXPECT_EQ(result.message, "1 directory entry was unavailable. Unable to inspect 'd': "
            + std::make_error_code(std::errc::permission_denied).message());
    EXPECT_EQ(result.value->skippedCount, 1u);
    const auto entries = ByPath(*result.value);
    EXPECT_FALSE(entries.at("b/d")->complete);
    EXPECT_TRUE(entries.at("b")->complete);
    EXPECT_FALSE(entries.count("b/d/e.txt"));
}

} // namespace
} // namespace Tovalin::Testing
