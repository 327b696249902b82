/*
 * Checks the Windows file calls, carried out on a Unix file system, against real files in a
 * temporary folder. FileApiTest supplies that folder, an Open that shares everything and a rename
 * through a handle; tables of cases then compare the handle, the last error and what is left on
 * disk. Files are prepared and inspected by other means than the calls under test, so a mistake
 * there cannot hide itself. The last error is overwritten by later calls, so it is read before the
 * handle is closed. The sharing tests call CreateFileW directly to choose their own share modes.
 */
#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tests/support/FifoRelease.h"
#include "tests/support/FileContents.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Tovalin::Testing::ReadAll;
using Tovalin::Testing::WriteAll;

// Returns a temporary: the pointer from Wide(path).c_str() is good until the end of the full
// expression, long enough for a call's argument but not for storing.
std::u16string Wide(const fs::path& path)
{
    return path.u16string();
}

// A FILE_RENAME_INFO with its variable-length name, aligned for the struct.
std::vector<std::max_align_t> RenameInfo(const std::u16string& destination, DWORD flags, DWORD& size)
{
    // Counts from the offset of FileName, not from sizeof the struct, which already includes a
    // first name character and padding. Lengths are in bytes and leave out a terminator: "ab" adds
    // 4.
    size = static_cast<DWORD>(offsetof(FILE_RENAME_INFO, FileName) + destination.size() * sizeof(WCHAR));
    // Dividing rounds down, so one unit is added to cover the rest. With units of 16 bytes, a size
    // of 50 gives 4 units, or 64 bytes. The units start out zeroed.
    std::vector<std::max_align_t> storage(size / sizeof(std::max_align_t) + 1);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
    info->Flags = flags;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(destination.size() * sizeof(WCHAR));
    std::memcpy(info->FileName, destination.data(), info->FileNameLength);
    return storage;
}

class FileApiTest : public testing::Test {
protected:
    // Runs after every test of the fixture, also when an ASSERT has ended it early, so a switch
    // such as SetRenameInfoExSupported does not leak into the next one.
    ~FileApiTest() override { Win32Compat::Testing::ResetState(); }

    // Shares reading, writing and deleting, so that a test about something else does not run into
    // a sharing conflict.
    HANDLE Open(const fs::path& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL)
    {
        return CreateFileW(Wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
            nullptr, disposition, flags, nullptr);
    }

    // Opens the source without following a link, asks for the rename through that handle and
    // closes it again. Renaming takes DELETE access; a test can pass another access to see the
    // refusal.
    BOOL RenameByHandle(const fs::path& source, const fs::path& destination, FILE_INFO_BY_HANDLE_CLASS infoClass,
        DWORD flags, DWORD access = DELETE)
    {
        HANDLE handle = Open(source, access, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE);
        DWORD size = 0;
        auto info = RenameInfo(Wide(destination), flags, size);
        const BOOL renamed = SetFileInformationByHandle(handle, infoClass, info.data(), size);
        // Callers look at the last error after this returns, and CloseHandle may change it in
        // between, so it is saved here and put back afterwards.
        const DWORD error = GetLastError();
        CloseHandle(handle);
        SetLastError(error);
        return renamed;
    }

    Tovalin::Testing::TemporaryDirectory m_directory;
};

TEST_F(FileApiTest, CreateFileReportsDispositionOutcomes)
{
    const fs::path file = m_directory.Path() / "file";
    struct Case {
        const char* name;
        fs::path path;
        DWORD disposition;
        bool opens;
        DWORD error;
    };
    // The rows build on each other: the first creates the file that the next three find.
    // OPEN_ALWAYS and CREATE_ALWAYS succeed on an existing file but still set
    // ERROR_ALREADY_EXISTS, which is how a caller tells found from created. A missing parent gives
    // ERROR_PATH_NOT_FOUND even with OPEN_ALWAYS, since that creates files but no folders.
    const Case cases[] = {
        {"open-always creates", file, OPEN_ALWAYS, true, ERROR_SUCCESS},
        {"open-always finds", file, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"create-always replaces", file, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS},
        {"create-new refuses an existing file", file, CREATE_NEW, false, ERROR_FILE_EXISTS},
        {"open-existing misses a file", m_directory.Path() / "absent", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND},
        {"open-existing misses a folder", m_directory.Path() / "no" / "file", OPEN_ALWAYS, false, ERROR_PATH_NOT_FOUND},
        {"a folder without backup semantics", m_directory.Path(), OPEN_EXISTING, false, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE handle = Open(c.path, GENERIC_READ, c.disposition);
        // Checked on success as well, because the error carries the outcome there too, and before
        // CloseHandle can change it.
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
        if (handle != INVALID_HANDLE_VALUE) {
            EXPECT_TRUE(CloseHandle(handle));
        }
    }
}

// Opening a FIFO or a device for data comes back at once with the error
// Windows gives for a Unix FIFO on its disks, whether or not a peer holds
// the other end; its attributes can still be read.
TEST_F(FileApiTest, AFifoOrDeviceInAFilesPlaceIsRefusedWithoutWaiting)
{
    const fs::path fifo = m_directory.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* name;
        fs::path path;
        DWORD access;
        DWORD disposition;
        bool peerReads;
        bool opens;
        DWORD error;
    };
    // The row with a waiting reader matters because a Unix open for writing would succeed there at
    // once. The refusal therefore has to come from the kind of file, not from a failed open.
    const Case cases[] = {
        {"read, no writer", fifo, GENERIC_READ, OPEN_EXISTING, false, false, ERROR_CANT_ACCESS_FILE},
        {"write, no reader", fifo, GENERIC_WRITE, OPEN_EXISTING, false, false, ERROR_CANT_ACCESS_FILE},
        {"append as a log, no reader", fifo, FILE_APPEND_DATA, OPEN_ALWAYS, false, false, ERROR_CANT_ACCESS_FILE},
        {"write, a reader waits", fifo, GENERIC_WRITE, OPEN_ALWAYS, true, false, ERROR_CANT_ACCESS_FILE},
        {"a character device", "/dev/null", GENERIC_READ, OPEN_EXISTING, false, false, ERROR_CANT_ACCESS_FILE},
        {"attributes only", fifo, FILE_READ_ATTRIBUTES, OPEN_EXISTING, false, true, ERROR_SUCCESS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // O_NONBLOCK lets the reading end open at once although nobody writes yet; without it the
        // test itself would hang here.
        const int peer = c.peerReads ? ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        HANDLE handle = INVALID_HANDLE_VALUE;
        DWORD error = ERROR_SUCCESS;
        EXPECT_TRUE(Tovalin::Testing::ReturnsWithoutWaitingOnFifo(fifo, [&] {
            handle = Open(c.path, c.access, c.disposition);
            // Taken inside the lambda, directly after the open, because the helper may make calls
            // of its own before it returns.
            error = GetLastError();
        }));
        // Closed before the next row, which would otherwise run with a reader still present.
        if (peer >= 0)
            ::close(peer);
        EXPECT_EQ(handle != INVALID_HANDLE_VALUE, c.opens);
        EXPECT_EQ(error, c.error);
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
}

TEST_F(FileApiTest, WritesFlushesAndClosesOnce)
{
    const fs::path file = m_directory.Path() / "file";
    WriteAll(file, "old contents");
    // CREATE_ALWAYS has to empty the file. Were the old text kept, writing 3 bytes over "old
    // contents" would leave "new contents".
    HANDLE handle = Open(file, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(handle, "new", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(FlushFileBuffers(handle));
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_EQ(ReadAll(file), "new");
    // A handle that is already closed must be recognised and reported, not closed a second time.
    EXPECT_FALSE(CloseHandle(handle));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileApiTest, WriteNeedsWriteAccess)
{
    const fs::path file = m_directory.Path() / "file";
    HANDLE handle = Open(file, GENERIC_READ, OPEN_ALWAYS);
    // Starts at 7 so that the 0 below proves a refused write sets the count as well.
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(handle, "x", 1, &written, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(written, 0u);
    CloseHandle(handle);
}

TEST_F(FileApiTest, AttributeTagsTellFilesFoldersAndLinks)
{
    const fs::path file = m_directory.Path() / "file";
    const fs::path link = m_directory.Path() / "link";
    WriteAll(file, "x");
    fs::create_symlink(file, link);
    struct Case {
        const char* name;
        fs::path path;
        DWORD flags;
        DWORD attributes;
        DWORD tag;
    };
    // The flags decide what the handle stands for. With FILE_FLAG_OPEN_REPARSE_POINT the link
    // describes itself, without it the file behind it. A folder can be opened only with
    // FILE_FLAG_BACKUP_SEMANTICS.
    const Case cases[] = {
        {"file", file, FILE_FLAG_OPEN_REPARSE_POINT, FILE_ATTRIBUTE_NORMAL, 0},
        {"link opened itself", link, FILE_FLAG_OPEN_REPARSE_POINT, FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK},
        {"link followed", link, 0, FILE_ATTRIBUTE_NORMAL, 0},
        {"folder", m_directory.Path(), FILE_FLAG_BACKUP_SEMANTICS, FILE_ATTRIBUTE_DIRECTORY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE handle = Open(c.path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, c.flags);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        FILE_ATTRIBUTE_TAG_INFO info {};
        EXPECT_TRUE(GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info)));
        EXPECT_EQ(info.FileAttributes, c.attributes);
        EXPECT_EQ(info.ReparseTag, c.tag);
        // The struct holds two DWORDs, 8 bytes, so a size of 4 has room for just one of them. The
        // call must refuse it, not fill in half.
        EXPECT_FALSE(GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, 4));
        EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
        CloseHandle(handle);
    }
}

TEST_F(FileApiTest, StandardInfoGivesSizeAndFolderFlag)
{
    const fs::path file = m_directory.Path() / "file";
    // More than 16 bits can hold: a size cut short there would come out as 70000 - 65536 = 4464.
    WriteAll(file, std::string(70000, 'x'));
    struct Case {
        fs::path path;
        DWORD flags;
        std::int64_t size;
        BOOLEAN directory;
    };
    const Case cases[] = {
        {file, 0, 70000, FALSE},
        {m_directory.Path(), FILE_FLAG_BACKUP_SEMANTICS, 0, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        HANDLE handle = Open(c.path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, c.flags);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE);
        FILE_STANDARD_INFO info {};
        EXPECT_TRUE(GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof(info)));
        EXPECT_EQ(info.EndOfFile.QuadPart, c.size);
        EXPECT_EQ(info.Directory, c.directory);
        // The link count of a folder depends on the file system, so it is compared with itself and
        // passes whatever it is. The file has a single name and must report 1.
        EXPECT_EQ(info.NumberOfLinks, c.directory ? info.NumberOfLinks : 1u);
        EXPECT_FALSE(GetFileInformationByHandleEx(handle, FileStandardInfo, &info, sizeof(info) - 1));
        EXPECT_EQ(GetLastError(), ERROR_BAD_LENGTH);
        // A class this call does not offer gives ERROR_INVALID_PARAMETER, which keeps it apart
        // from the ERROR_BAD_LENGTH of a buffer one byte too short.
        EXPECT_FALSE(GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof(info)));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        CloseHandle(handle);
    }
}

TEST_F(FileApiTest, IdInfoIsEqualExactlyForHandlesOfTheSameFile)
{
    const fs::path file = m_directory.Path() / "file";
    const fs::path hardLink = m_directory.Path() / "hard";
    const fs::path other = m_directory.Path() / "other";
    const fs::path symbolicLink = m_directory.Path() / "link";
    WriteAll(file, "same");
    WriteAll(other, "same");
    fs::create_hard_link(file, hardLink);
    fs::create_symlink(file, symbolicLink);
    // Joins the volume's serial number and the file's identifier, since an identifier is unique
    // only within its volume. The handle is closed before the id is returned, so the comparisons
    // below also show that an id outlasts its handle.
    const auto idOf = [this](const fs::path& path, DWORD flags) {
        FILE_ID_INFO info {};
        HANDLE handle = Open(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
        EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path;
        EXPECT_TRUE(GetFileInformationByHandleEx(handle, FileIdInfo, &info, sizeof(info)));
        CloseHandle(handle);
        return std::string(reinterpret_cast<const char*>(&info.VolumeSerialNumber), sizeof(info.VolumeSerialNumber))
            + std::string(reinterpret_cast<const char*>(info.FileId.Identifier), sizeof(info.FileId.Identifier));
    };
    const std::string fileId = idOf(file, 0);
    // On a plain file the flag changes nothing, as there is no link to stop at.
    EXPECT_EQ(idOf(file, FILE_FLAG_OPEN_REPARSE_POINT), fileId);
    EXPECT_EQ(idOf(hardLink, 0), fileId);
    EXPECT_EQ(idOf(symbolicLink, 0), fileId);
    // Opened itself, the link is a file of its own with its own id; followed, as in the line
    // above, it has the id of its target.
    EXPECT_NE(idOf(symbolicLink, FILE_FLAG_OPEN_REPARSE_POINT), fileId);
    EXPECT_NE(idOf(other, 0), fileId);
    // Puts another file with equal contents under the old name. The id must change, because it
    // belongs to the file and not to its path.
    fs::rename(other, file);
    EXPECT_NE(idOf(file, 0), fileId);
}

TEST_F(FileApiTest, OpenAlwaysWithReparsePointFlagNeverCreatesThroughALink)
{
    const fs::path target = m_directory.Path() / "target";
    const fs::path link = m_directory.Path() / "dangling";
    fs::create_symlink(target, link);
    // The link itself exists, so OPEN_ALWAYS finds something to open and has no reason to create.
    // Following the link would lead to a missing target and create it.
    HANDLE handle = Open(link, GENERIC_WRITE | FILE_READ_ATTRIBUTES, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILE_ATTRIBUTE_TAG_INFO info {};
    EXPECT_TRUE(GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof(info)));
    EXPECT_EQ(info.FileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    CloseHandle(handle);
    EXPECT_FALSE(fs::exists(target));
}

TEST_F(FileApiTest, RenameByHandleHonoursTheReplaceFlag)
{
    const fs::path source = m_directory.Path() / "source";
    const fs::path destination = m_directory.Path() / "destination";
    WriteAll(source, "new");
    WriteAll(destination, "old");

    // The destination exists and these flags do not ask to replace it. The same rename succeeds
    // with flags 3 further down.
    EXPECT_FALSE(RenameByHandle(source, destination, FileRenameInfoEx, FILE_RENAME_FLAG_POSIX_SEMANTICS));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The flags would allow replacing, so the refusal can come only from the handle, which was
    // opened without DELETE access.
    EXPECT_FALSE(RenameByHandle(source, destination, FileRenameInfoEx, 3, FILE_READ_ATTRIBUTES));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Neither refusal may have touched the destination; checked before the rename that does
    // replace it.
    EXPECT_EQ(ReadAll(destination), "old");

    EXPECT_TRUE(RenameByHandle(source, destination, FileRenameInfoEx, 3));
    EXPECT_EQ(ReadAll(destination), "new");
    EXPECT_FALSE(fs::exists(source));
}

TEST_F(FileApiTest, RenameInfoExCanBeMadeUnsupported)
{
    const fs::path source = m_directory.Path() / "source";
    WriteAll(source, "x");
    Win32Compat::Testing::SetRenameInfoExSupported(false);
    // The destination is free and the handle has DELETE access, so the switch is the only cause
    // left. The error differs from those for an existing destination or missing access, so a
    // caller can tell the cases apart.
    EXPECT_FALSE(RenameByHandle(source, m_directory.Path() / "destination", FileRenameInfoEx, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(fs::exists(source));
}

TEST_F(FileApiTest, MoveFileExReplacesOnlyWhenAskedAndNeverAFolder)
{
    const fs::path source = m_directory.Path() / "source";
    const fs::path destination = m_directory.Path() / "destination";
    const fs::path folder = m_directory.Path() / "folder";
    WriteAll(source, "new");
    WriteAll(destination, "old");
    fs::create_directory(folder);

    // The refused moves come first and have to leave the source in place, because the successful
    // move at the end still needs it.
    EXPECT_FALSE(MoveFileExW(Wide(source).c_str(), Wide(destination).c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The replace flag covers files alone: a folder stays, even an empty one like this.
    EXPECT_FALSE(MoveFileExW(Wide(source).c_str(), Wide(folder).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Two things are wrong here, a missing source and an existing destination without leave to
    // replace it. The missing source is the one reported.
    EXPECT_FALSE(MoveFileExW(Wide(m_directory.Path() / "absent").c_str(), Wide(destination).c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    EXPECT_TRUE(MoveFileExW(Wide(source).c_str(), Wide(destination).c_str(),
        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(ReadAll(destination), "new");
}

TEST_F(FileApiTest, CreateDirectoryReportsExistingAndMissingParents)
{
    const fs::path folder = m_directory.Path() / "folder";
    EXPECT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
    // An existing folder is an error with its own code, so a caller that merely needs the folder
    // can accept ERROR_ALREADY_EXISTS and go on.
    EXPECT_FALSE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Creates one level at a time: the missing parent is reported, not made.
    EXPECT_FALSE(CreateDirectoryW(Wide(m_directory.Path() / "no" / "folder").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(FileApiTest, ShareModesDecideWhetherASecondOpenSucceeds)
{
    const fs::path path = m_directory.Path() / "shared.bin";
    WriteAll(path, "original");
    struct Case {
        const char* name;
        DWORD firstAccess;
        DWORD firstShare;
        DWORD secondAccess;
        DWORD secondShare;
        bool secondOpens;
    };
    // Sharing is checked in both directions: the access of each open must be allowed by the share
    // mode of the other. The second writer shares everything but fails because the first shares
    // reading alone. In the fifth row the first shares both, yet the second fails, as it does not
    // share the writing the first already has. Reading attributes takes no part in this, so it
    // passes even with share mode 0 on both sides.
    const Case cases[] = {
        {"readers sharing reading", GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
        {"writer denies a second writer", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
            false},
        {"writer lets a reader in", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
            true},
        {"reader that denies writing is not joined by a writer", GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, false},
        {"second open must share what the first does", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_READ,
            FILE_SHARE_READ, false},
        {"deleting access needs delete sharing", GENERIC_READ, FILE_SHARE_READ, DELETE, FILE_SHARE_READ, false},
        {"attributes only never conflict", GENERIC_READ | GENERIC_WRITE, 0, FILE_READ_ATTRIBUTES, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE first = CreateFileW(Wide(path).c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(first, INVALID_HANDLE_VALUE) << GetLastError();
        HANDLE second = CreateFileW(Wide(path).c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        // The outcome is judged while the first handle is still open, and the error of a refusal
        // is read before closing it could change the value.
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
        if (second != INVALID_HANDLE_VALUE)
            CloseHandle(second);
        else
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        // Every row works on the same file, so a handle left open here would decide the rows after
        // it.
        CloseHandle(first);
    }
    // Closing the last handle lifts every restriction.
    HANDLE reopened = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // This open writes and shares nothing, so a single data handle left over from the table would
    // make it fail.
    ASSERT_NE(reopened, INVALID_HANDLE_VALUE);
    CloseHandle(reopened);
}

TEST_F(FileApiTest, RefusedCreateAlwaysLeavesTheContentAlone)
{
    const fs::path path = m_directory.Path() / "held.bin";
    WriteAll(path, "verified bytes");
    HANDLE holder = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS empties an existing file, so the sharing check has to come before that step.
    // In the opposite order the call would be refused with the bytes already gone.
    EXPECT_EQ(CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  CREATE_ALWAYS, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(ReadAll(path), "verified bytes");
    CloseHandle(holder);
}

TEST_F(FileApiTest, DeleteAndMoveNeedDeleteSharingFromEveryOpenHandle)
{
    const fs::path held = m_directory.Path() / "held.bin";
    const fs::path other = m_directory.Path() / "other.bin";
    WriteAll(held, "held");
    WriteAll(other, "other");
    HANDLE holder = CreateFileW(Wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    // The holder shares reading but not deleting. Removing or renaming the file counts as deleting
    // access, so both are refused while the handle is open.
    EXPECT_FALSE(DeleteFileW(Wide(held).c_str()));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileExW(Wide(held).c_str(), Wide(m_directory.Path() / "moved.bin").c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Replacing removes the destination, so its open handles count too, although nobody holds the
    // source.
    EXPECT_FALSE(MoveFileExW(Wide(other).c_str(), Wide(held).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    // Both files must be as before: the held one keeps its contents, the other its name.
    EXPECT_EQ(ReadAll(held), "held");
    EXPECT_TRUE(fs::exists(other));
    // Must be closed before the next part, since one handle that denies deleting is enough to
    // block, whatever others share.
    CloseHandle(holder);

    HANDLE sharing = CreateFileW(Wide(held).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(sharing, INVALID_HANDLE_VALUE);
    // With delete sharing granted, the file can be moved and then deleted while the handle stays
    // open; the handle is closed only afterwards.
    EXPECT_TRUE(MoveFileExW(Wide(held).c_str(), Wide(m_directory.Path() / "moved.bin").c_str(), 0));
    EXPECT_TRUE(DeleteFileW(Wide(m_directory.Path() / "moved.bin").c_str()));
    CloseHandle(sharing);
}

} // namespace
