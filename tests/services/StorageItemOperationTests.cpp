/*
 * Runs the blocking work behind storage item calls on the test's own thread and checks the status,
 * the message and what is left on disk. LocalHandle takes the path and the kind from the test, so
 * a handle can disagree with the disk on purpose. Table tests run their cases in order in one
 * folder, so a case either clears up what the one before left or relies on names that do not
 * clash. Expected failures come back as a status, while cancellation and paths that are not UTF-8
 * come out as exceptions.
 */
#include "tovalin/runtime/OperationCancelledException.h"
#include "tovalin/services/storage/StorageItemWork.h"
#include "tests/services/StorageTestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <sys/stat.h>

namespace Tovalin::Testing {
namespace {

namespace fs = std::filesystem;
using namespace Tovalin::Internal;

class StorageItemOperationTest : public StorageTest {
protected:
    std::shared_ptr<LocalStorageItemHandle> Folder() const { return LocalHandle(m_directory.Path(), StorageItemKind::Folder); }
};

TEST_F(StorageItemOperationTest, PropertiesFollowTheKindOnDisk)
{
    WriteFileText(Path("a.txt"), "12345");
    fs::create_directory(Path("dir"));
    // The target need not exist, because reading a link's properties does not follow it. A
    // backslash is an ordinary character in a POSIX link, so it is stored as written and turned
    // into a slash only when read back.
    fs::create_symlink("sub\\x/y.txt", Path("link"));

    auto file = GetPropertiesWork(*LocalHandle(Path("a.txt"), StorageItemKind::File));
    ASSERT_EQ(file.status, StorageStatus::Success);
    EXPECT_EQ(file.value->size, 5u);
    ASSERT_TRUE(file.value->lastWriteTime);
    struct stat status {};
    ASSERT_EQ(::stat(Path("a.txt").c_str(), &status), 0);
    // The time is in nanoseconds since the Unix epoch: 2 seconds and 5 nanoseconds give
    // 2'000'000'005. The cast widens the seconds before the multiplication, which would overflow a
    // 32-bit type.
    EXPECT_EQ(*file.value->lastWriteTime, std::int64_t(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec);
    EXPECT_FALSE(file.value->linkTarget);

    auto folder = GetPropertiesWork(*LocalHandle(Path("dir"), StorageItemKind::Folder));
    ASSERT_EQ(folder.status, StorageStatus::Success);
    EXPECT_FALSE(folder.value->size);
    EXPECT_TRUE(folder.value->lastWriteTime);

    auto link = GetPropertiesWork(*LocalHandle(Path("link"), StorageItemKind::Link));
    ASSERT_EQ(link.status, StorageStatus::Success);
    EXPECT_EQ(link.value->linkTarget, "sub/x/y.txt");
    EXPECT_FALSE(link.value->size);
    EXPECT_FALSE(link.value->lastWriteTime);

    // The path exists but is a folder where the handle says File. That mismatch is
    // InvalidArgument, kept apart from the NotFound of a missing path.
    auto changed = GetPropertiesWork(*LocalHandle(Path("dir"), StorageItemKind::File));
    EXPECT_EQ(changed.status, StorageStatus::InvalidArgument);
    EXPECT_FALSE(changed.value);
    EXPECT_EQ(GetPropertiesWork(*LocalHandle(Path("none"), StorageItemKind::File)).status, StorageStatus::NotFound);
}

TEST_F(StorageItemOperationTest, ParentIsTakenLexically)
{
    WriteFileText(Path("a.txt"), "");
    fs::create_directory(Path("dir"));
    fs::create_directory_symlink(Path("dir"), Path("dirlink"));
    struct Case {
        std::string path;
        StorageStatus status;
        std::string parent;
        StorageItemKind kind;
    };
    const std::string root = m_directory.Path().native();
    // The parent comes from cutting the path text, so the item itself need not exist, as with
    // dirlink/x. A trailing slash leaves an empty last part, so "/dir/" gives "/dir". The root is
    // its own parent, and a bare "a.txt" has no parent to find. The kind is read from disk without
    // following links, which is why dirlink is a Link and not the Folder it leads to.
    const Case cases[] = {
        {root + "/a.txt", StorageStatus::Success, root, StorageItemKind::Folder},
        {root + "/dir/", StorageStatus::Success, root + "/dir", StorageItemKind::Folder},
        {root + "/dirlink/x", StorageStatus::Success, root + "/dirlink", StorageItemKind::Link},
        {root + "/a.txt/x", StorageStatus::Failed, "", StorageItemKind::File}, // the parent is a file
        {"/", StorageStatus::Success, "/", StorageItemKind::Folder},
        {"a.txt", StorageStatus::NotFound, "", StorageItemKind::File},
    };
    for (const Case& c : cases) {
        auto result = GetParentWork(*LocalHandle(c.path, StorageItemKind::File));
        EXPECT_EQ(result.status, c.status) << c.path;
        // The parent and kind in a failing case are only fillers, and there is no value to compare
        // them with.
        if (c.status != StorageStatus::Success)
            continue;
        EXPECT_EQ(NativePathOf(*result.value), c.parent) << c.path;
        EXPECT_EQ(result.value->GetKind(), c.kind) << c.path;
    }
    EXPECT_EQ(GetParentWork(*LocalHandle(root + "/a.txt/x", StorageItemKind::File)).message,
        Description(std::errc::not_a_directory));
}

TEST_F(StorageItemOperationTest, LinkTargetsResolveOneLevelAgainstTheLinksFolder)
{
    fs::create_directories(Path("x/y"));
    WriteFileText(Path("x/b.txt"), "b");
    // The target is relative to the link's own folder, not to the working directory: x/y plus
    // ../b.txt gives x/b.txt.
    fs::create_symlink("../b.txt", Path("x/y/relative"));
    fs::create_symlink(Path("x/y/relative"), Path("absolute"));
    fs::create_symlink("gone.txt", Path("dangling"));

    auto relative = ResolveLinkTargetWork(*LocalHandle(Path("x/y/relative"), StorageItemKind::Link));
    ASSERT_EQ(relative.status, StorageStatus::Success);
    EXPECT_EQ(NativePathOf(*relative.value), Path("x/b.txt").native());
    EXPECT_EQ(relative.value->GetKind(), StorageItemKind::File);

    // Resolving stops after one step. The chain goes from absolute to relative to x/b.txt, and the
    // answer is the link in the middle, not the file at the end.
    auto toLink = ResolveLinkTargetWork(*LocalHandle(Path("absolute"), StorageItemKind::Link));
    ASSERT_EQ(toLink.status, StorageStatus::Success);
    EXPECT_EQ(toLink.value->GetKind(), StorageItemKind::Link);

    // The link itself can be read, but its target must exist for the call to succeed.
    EXPECT_EQ(ResolveLinkTargetWork(*LocalHandle(Path("dangling"), StorageItemKind::Link)).status,
        StorageStatus::NotFound);
    auto notLink = ResolveLinkTargetWork(*LocalHandle(Path("x/b.txt"), StorageItemKind::File));
    EXPECT_EQ(notLink.status, StorageStatus::NotSupported);
    EXPECT_EQ(notLink.message, "ResolveLinkTarget is not supported by this storage provider.");
}

TEST_F(StorageItemOperationTest, ChildrenAreLookedUpByValidName)
{
    WriteFileText(Path("a.txt"), "");
    struct Case {
        std::string name;
        StorageStatus status;
    };
    // All of these could be looked up on a POSIX system, so the refusals must come from the name
    // check. CON is a Windows device name, while ".." and "x/y" would lead out of the folder or
    // deeper into it. Without the check x/y would give NotFound.
    const Case cases[] = {
        {"a.txt", StorageStatus::Success},
        {"missing", StorageStatus::NotFound},
        {"CON", StorageStatus::InvalidArgument},
        {"..", StorageStatus::InvalidArgument},
        {"x/y", StorageStatus::InvalidArgument},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetChildWork(*Folder(), c.name).status, c.status) << c.name;
    EXPECT_EQ(GetChildWork(*Folder(), "CON").message, Description(std::errc::invalid_argument));
    // On a file, the child's lookup fails on its own.
    EXPECT_EQ(GetChildWork(*LocalHandle(Path("a.txt"), StorageItemKind::File), "b").status, StorageStatus::Failed);
}

TEST_F(StorageItemOperationTest, CreatingAFileFollowsTheCollisionOption)
{
    struct Case {
        CreationCollisionOption option;
        std::string existing; // "file", "folder" or ""
        StorageStatus status;
        std::string createdName;
        std::string contentAfter;
    };
    // createdName is read only on success and contentAfter only when the case starts with a file.
    // The text "old" tells opening from replacing: OpenIfExists leaves it, ReplaceExisting empties
    // the file, and GenerateUniqueName leaves it because the new file gets another name.
    const Case cases[] = {
        {CreationCollisionOption::FailIfExists, "", StorageStatus::Success, "report.txt", ""},
        {CreationCollisionOption::FailIfExists, "file", StorageStatus::AlreadyExists, "", "old"},
        {CreationCollisionOption::OpenIfExists, "file", StorageStatus::Success, "report.txt", "old"},
        {CreationCollisionOption::OpenIfExists, "folder", StorageStatus::AlreadyExists, "", ""},
        {CreationCollisionOption::OpenIfExists, "", StorageStatus::Success, "report.txt", ""},
        {CreationCollisionOption::ReplaceExisting, "file", StorageStatus::Success, "report.txt", ""},
        // CreateFileW refuses to open a directory for writing, as Windows does.
        {CreationCollisionOption::ReplaceExisting, "folder", StorageStatus::AccessDenied, "", ""},
        {CreationCollisionOption::GenerateUniqueName, "file", StorageStatus::Success, "report (2).txt", "old"},
    };
    for (const Case& c : cases) {
        // The cases share one folder, so both names an earlier case may have left are removed
        // first. Otherwise a leftover report.txt would turn a case meant to start empty into a
        // collision. remove_all copes with a file, a folder or nothing at all.
        fs::remove_all(Path("report.txt"));
        fs::remove_all(Path("report (2).txt"));
        if (c.existing == "file")
            WriteFileText(Path("report.txt"), "old");
        if (c.existing == "folder")
            fs::create_directory(Path("report.txt"));
        auto result = CreateChildFileWork(*Folder(), "report.txt", c.option);
        const std::string label = std::to_string(static_cast<int>(c.option)) + "/" + c.existing;
        // An assertion, because the success branch below reads the value, which a failed result
        // may not have.
        ASSERT_EQ(result.status, c.status) << label << ": " << result.message;
        if (c.status == StorageStatus::Success) {
            EXPECT_EQ(NativePathOf(*result.value), Path(c.createdName).native()) << label;
            EXPECT_EQ(result.value->GetKind(), StorageItemKind::File);
        }
        // Checked after failures too, so a refused creation must leave the old content alone.
        if (c.existing == "file") {
            EXPECT_EQ(ReadFileText(Path("report.txt")), c.contentAfter) << label;
        }
    }
    // A device name stays reserved when it has an extension.
    EXPECT_EQ(CreateChildFileWork(*Folder(), "aux.txt", CreationCollisionOption::FailIfExists).status,
        StorageStatus::InvalidArgument);
}

TEST_F(StorageItemOperationTest, UniqueFileNamesSkipEveryTakenNumber)
{
    WriteFileText(Path("report.txt"), "");
    WriteFileText(Path("report (2).txt"), "");
    // Numbering starts at 2 and the number goes before the extension. With report.txt and report
    // (2).txt taken, the first free name is report (3).txt.
    auto result = CreateChildFileWork(*Folder(), "report.txt", CreationCollisionOption::GenerateUniqueName);
    ASSERT_EQ(result.status, StorageStatus::Success);
    EXPECT_EQ(NativePathOf(*result.value), Path("report (3).txt").native());
    EXPECT_TRUE(fs::is_regular_file(Path("report (3).txt")));

    // The injected error fires once, so a search that treated it as a taken name would go on and
    // succeed with the next number. Expecting AccessDenied shows that only a collision moves the
    // search on.
    Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::Open, EACCES, "notes", 1, 0});
    auto denied = CreateChildFileWork(*Folder(), "notes.txt", CreationCollisionOption::GenerateUniqueName);
    EXPECT_EQ(denied.status, StorageStatus::AccessDenied);
}

TEST_F(StorageItemOperationTest, CreatingAFolderFollowsTheCollisionOption)
{
    WriteFileText(Path("taken-by-file"), "");
    fs::create_directory(Path("existing"));
    struct Case {
        std::string name;
        CreationCollisionOption option;
        StorageStatus status;
        std::string message;
    };
    // Nothing is cleared between these cases, so "new" is used once and "existing" must survive
    // each of its turns. For folders GenerateUniqueName returns the existing folder without adding
    // a number, unlike for files. A file in the way is Failed under OpenIfExists, since there is
    // no folder to open.
    const Case cases[] = {
        {"new", CreationCollisionOption::FailIfExists, StorageStatus::Success, ""},
        {"existing", CreationCollisionOption::FailIfExists, StorageStatus::AlreadyExists, Description(std::errc::file_exists)},
        {"existing", CreationCollisionOption::OpenIfExists, StorageStatus::Success, ""},
        {"existing", CreationCollisionOption::GenerateUniqueName, StorageStatus::Success, ""},
        {"taken-by-file", CreationCollisionOption::OpenIfExists, StorageStatus::Failed, Description(std::errc::not_a_directory)},
        {"a.", CreationCollisionOption::OpenIfExists, StorageStatus::InvalidArgument, Description(std::errc::invalid_argument)},
    };
    for (const Case& c : cases) {
        auto result = CreateChildFolderWork(*Folder(), c.name, c.option);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        if (c.status == StorageStatus::Success) {
            EXPECT_EQ(NativePathOf(*result.value), Path(c.name).native());
            // Success may mean created or opened, so the disk is checked for a folder in both
            // cases.
            EXPECT_TRUE(fs::is_directory(Path(c.name)));
        }
    }
    Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::CreateDirectory, EACCES, "denied", 1, 0});
    EXPECT_EQ(CreateChildFolderWork(*Folder(), "denied", CreationCollisionOption::FailIfExists).status,
        StorageStatus::AccessDenied);
}

TEST_F(StorageItemOperationTest, RenameMovesTheSharedHandleOrNothing)
{
    WriteFileText(Path("a.txt"), "a");
    WriteFileText(Path("b.txt"), "b");
    auto handle = LocalHandle(Path("a.txt"), StorageItemKind::File);
    // The copy shares the handle, and the handle holds the path. A rename through one must
    // therefore show in the other, and a refused rename must change neither.
    const StorageItem copy(handle);

    auto taken = RenameWork(handle, "b.txt");
    EXPECT_EQ(taken.status, StorageStatus::AlreadyExists);
    EXPECT_EQ(NativePathOf(copy), Path("a.txt").native());
    // The file in the way must keep its content; a plain POSIX rename would have replaced it.
    EXPECT_EQ(ReadFileText(Path("b.txt")), "b");
    EXPECT_EQ(RenameWork(handle, "CON").status, StorageStatus::InvalidArgument);

    auto renamed = RenameWork(handle, "c.txt");
    ASSERT_EQ(renamed.status, StorageStatus::Success);
    // The result wraps the same handle, not a new one for the new path.
    EXPECT_EQ(renamed.value->Handle(), copy.Handle());
    EXPECT_EQ(NativePathOf(copy), Path("c.txt").native());
    EXPECT_EQ(ReadFileText(Path("c.txt")), "a");
    EXPECT_FALSE(fs::exists(Path("a.txt")));
}

TEST_F(StorageItemOperationTest, DeleteRemovesTreesAndLinksButNeverFollowsThem)
{
    fs::create_directories(Path("tree/sub"));
    WriteFileText(Path("tree/sub/f.txt"), "f");
    fs::create_directory(Path("kept"));
    WriteFileText(Path("kept/k.txt"), "k");
    // A delete that followed this link would empty kept, which the check on k.txt further down
    // would reveal.
    fs::create_directory_symlink(Path("kept"), Path("tree/into-kept"));
    fs::create_directory_symlink(Path("kept"), Path("link-to-kept"));

    EXPECT_EQ(DeleteWork(*LocalHandle(Path("tree"), StorageItemKind::Folder)).status, StorageStatus::Success);
    EXPECT_FALSE(fs::exists(Path("tree")));
    EXPECT_EQ(DeleteWork(*LocalHandle(Path("link-to-kept"), StorageItemKind::Link)).status, StorageStatus::Success);
    // symlink_status looks at the link itself, so the check does not depend on whether kept still
    // exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Path("link-to-kept"))));
    EXPECT_EQ(ReadFileText(Path("kept/k.txt")), "k");

    // Deleting the same path again is reported as NotFound, not taken as already done.
    const StorageOperationResult missing = DeleteWork(*LocalHandle(Path("tree"), StorageItemKind::Folder));
    EXPECT_EQ(missing.status, StorageStatus::NotFound);
    EXPECT_EQ(missing.message, Description(std::errc::no_such_file_or_directory));

    // The text "kept" also occurs in the path of the file inside, so whichever removal comes first
    // is refused and k.txt must survive.
    Win32Compat::Testing::InjectFileError({Win32Compat::FileOperation::Remove, EACCES, "kept", 1, 0});
    EXPECT_EQ(DeleteWork(*LocalHandle(Path("kept"), StorageItemKind::Folder)).status, StorageStatus::AccessDenied);
    EXPECT_TRUE(fs::exists(Path("kept/k.txt")));
}

TEST_F(StorageItemOperationTest, StorageItemsOfPathsComeInOrderOrNotAtAll)
{
    WriteFileText(Path("a.txt"), "");
    fs::create_directory(Path("dir"));
    // The results follow the order of the request. Sorting by name would put a.txt before dir and
    // fail the checks below.
    auto items = GetStorageItemsWork({Path("dir").native(), Path("a.txt").native()}, {});
    ASSERT_EQ(items.status, StorageStatus::Success);
    ASSERT_EQ(items.value->size(), 2u);
    EXPECT_EQ((*items.value)[0].GetKind(), StorageItemKind::Folder);
    EXPECT_EQ(NativePathOf((*items.value)[1]), Path("a.txt").native());

    struct Case {
        std::vector<std::string> paths;
        StorageStatus status;
    };
    // One bad path spoils the whole request, even after a good one such as a.txt, and no partial
    // list is returned. The explicit length of 3 keeps the NUL inside the string; without it the
    // path would be just "a".
    const Case cases[] = {
        {{Path("a.txt").native(), Path("missing").native()}, StorageStatus::NotFound},
        {{Path("a.txt").native(), ""}, StorageStatus::InvalidArgument},
        {{std::string("a\0b", 3)}, StorageStatus::InvalidArgument},
    };
    for (const Case& c : cases) {
        auto failed = GetStorageItemsWork(c.paths, {});
        EXPECT_EQ(failed.status, c.status);
        EXPECT_FALSE(failed.value);
    }
    const CancelledToken cancelled;
    // The path is valid here, so only the cancelled token can cause the exception.
    EXPECT_THROW(GetStorageItemsWork({Path("a.txt").native()}, cancelled.Get()), OperationCancelledException);
}

TEST_F(StorageItemOperationTest, PathsThatAreNotUtf8ThrowForThePipelineToReportAsFailures)
{
    // The byte 0xFF never occurs in UTF-8. POSIX file systems commonly accept such names, so the
    // rejection has to come from the conversion of the path.
    const std::string invalid = m_directory.Path().native() + "/bad\xff.txt";
    const auto file = LocalHandle(invalid, StorageItemKind::File);
    EXPECT_THROW(GetPropertiesWork(*file), std::system_error);
    EXPECT_THROW(OpenReadWork(*file), std::system_error);
    EXPECT_THROW(DeleteWork(*file), std::system_error);
    EXPECT_THROW(GetStorageItemsWork({invalid}, {}), std::system_error);
    EXPECT_FALSE(fs::exists(fs::path(invalid)));
}

} // namespace
} // namespace Tovalin::Testing
