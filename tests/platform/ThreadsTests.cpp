#include "tovalin/platform/win32/compat/Threads.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(GetCurrentThreadId, IsStableWithinAThreadAndDistinctAcrossThreads)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(GetLastError, IsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenByOther = 1;
    std::thread([&] {
        seenByOther = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
    }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(SystemCategory, WindowsErrorsMatchTheirPortableConditions)
{
    struct Case {
        DWORD error;
        std::errc condition;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
        {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
        {ERROR_ACCESS_DENIED, std::errc::permission_denied},
        {ERROR_ALREADY_EXISTS, std::errc::file_exists},
        {ERROR_FILE_EXISTS, std::errc::file_exists},
        {ERROR_NOT_SUPPORTED, std::errc::operation_not_supported},
        {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const std::error_code code(static_cast<int>(c.error), Win32Compat::SystemCategory());
        EXPECT_TRUE(code == c.condition);
        EXPECT_EQ(code.message(), std::make_error_code(c.condition).message());
    }
    const std::error_code unmapped(static_cast<int>(ERROR_ENVVAR_NOT_FOUND), Win32Compat::SystemCategory());
    EXPECT_FALSE(unmapped == std::errc::no_such_file_or_directory);
    EXPECT_EQ(unmapped.message(), "Windows error 203");
}

TEST(SystemCategory, ErrnoValuesWithoutAWindowsCounterpartSurviveTheRoundTrip)
{
    const DWORD error = Win32Compat::ErrorFromErrno(EPIPE);
    EXPECT_EQ(Win32Compat::ErrnoFromError(error), EPIPE);
    EXPECT_TRUE(std::error_code(static_cast<int>(error), Win32Compat::SystemCategory()) == std::errc::broken_pipe);
}

} // namespace
