#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/FileApi.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tests/support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Win32Compat::FileOperation;
using Win32Compat::Testing::InjectFileError;

class InjectedFileErrorsTest : public testing::Test {
protected:
    ~InjectedFileErrorsTest() override { Win32Compat::Testing::ResetState(); }

    fs::path MakeFile(const char* name)
    {
        const fs::path path = m_directory.Path() / name;
        std::ofstream(path) << "contents";
        return path;
    }

    Tovalin::Testing::TemporaryDirectory m_directory;
};

TEST_F(InjectedFileErrorsTest, CallsReportTheInjectedErrorAsWindowsWould)
{
    const fs::path file = MakeFile("file");
    const fs::path other = m_directory.Path() / "other";
    struct Case {
        const char* name;
        FileOperation operation;
        int errnoValue;
        BOOL (*call)(const fs::path& file, const fs::path& other);
        DWORD error;
    };
    const Case cases[] = {
        {"cross-device move", FileOperation::Rename, EXDEV,
            [](const fs::path& f, const fs::path& o) { return MoveFileExW(f.u16string().c_str(), o.u16string().c_str(), 0); },
            ERROR_NOT_SAME_DEVICE},
        {"denied folder", FileOperation::CreateDirectory, EACCES,
            [](const fs::path&, const fs::path& o) { return CreateDirectoryW(o.u16string().c_str(), nullptr); },
            ERROR_ACCESS_DENIED},
        {"denied open", FileOperation::Open, EACCES,
            [](const fs::path& f, const fs::path&) {
                HANDLE handle = CreateFileW(f.u16string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                return handle == INVALID_HANDLE_VALUE ? FALSE : CloseHandle(handle);
            },
            ERROR_ACCESS_DENIED},
        {"full disk", FileOperation::Write, ENOSPC,
            [](const fs::path& f, const fs::path&) {
                HANDLE handle = CreateFileW(f.u16string().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
                DWORD written = 0;
                const BOOL wrote = WriteFile(handle, "x", 1, &written, nullptr);
                const DWORD error = GetLastError();
                CloseHandle(handle);
                SetLastError(error);
                return wrote;
            },
            ERROR_DISK_FULL},
        {"denied attributes", FileOperation::SetAttributes, EPERM,
            [](const fs::path& f, const fs::path&) { return SetFileAttributesW(f.u16string().c_str(), 0); },
            ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InjectFileError({c.operation, c.errnoValue, {}, 1, 0});
        EXPECT_FALSE(c.call(file, other));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_TRUE(c.call(file, other)) << "an injection of count 1 fails one call only";
        MoveFileExW(other.u16string().c_str(), file.u16string().c_str(), MOVEFILE_REPLACE_EXISTING);
        fs::remove_all(other);
    }
}

TEST_F(InjectedFileErrorsTest, MatchesByPathAndCountsSkippedAndFailingCalls)
{
    InjectFileError({FileOperation::QueryStatus, ENOENT, "target", 2, 1});
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::QueryStatus, "/a/elsewhere"), 0);
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::Open, "/a/target"), 0);
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::QueryStatus, "/a/target"), 0) << "skipped";
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::QueryStatus, "/a/target"), ENOENT);
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::QueryStatus, "/b/target"), ENOENT);
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::QueryStatus, "/a/target"), 0) << "spent";

    InjectFileError({FileOperation::Flush, EIO, {}, 0, 0});
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::Flush, {}), EIO);
    Win32Compat::Testing::ClearInjectedFileErrors();
    EXPECT_EQ(Win32Compat::TakeInjectedFileError(FileOperation::Flush, {}), 0);
}

TEST_F(InjectedFileErrorsTest, FileAttributesFollowWritePermissionAndDoNotFollowLinks)
{
    const fs::path file = MakeFile("file");
    const fs::path link = m_directory.Path() / "link";
    fs::create_directory_symlink(m_directory.Path(), link);
    EXPECT_EQ(GetFileAttributesW(file.u16string().c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(link.u16string().c_str()), FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesW(m_directory.Path().u16string().c_str()), FILE_ATTRIBUTE_DIRECTORY);

    ASSERT_TRUE(SetFileAttributesW(file.u16string().c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    EXPECT_EQ(GetFileAttributesW(file.u16string().c_str()), FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(SetFileAttributesW(file.u16string().c_str(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetFileAttributesW(file.u16string().c_str()), FILE_ATTRIBUTE_NORMAL);

    const fs::path missing = m_directory.Path() / "no" / "file";
    EXPECT_EQ(GetFileAttributesW(missing.u16string().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(SetFileAttributesW((m_directory.Path() / "absent").u16string().c_str(), 0));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(InjectedFileErrorsTest, DescriptorTakesOverTheHandleAndAppendsWhenAsked)
{
    const fs::path file = MakeFile("file");
    HANDLE handle = CreateFileW(file.u16string().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    ASSERT_GE(descriptor, 0);
    EXPECT_FALSE(CloseHandle(handle)) << "the descriptor owns the file now";
    EXPECT_EQ(::write(descriptor, "+", 1), 1);
    EXPECT_EQ(::close(descriptor), 0);
    EXPECT_EQ(fs::file_size(file), std::string("contents+").size());

    errno = 0;
    EXPECT_EQ(_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_RDONLY), -1);
    EXPECT_EQ(errno, EBADF);
}

} // namespace
