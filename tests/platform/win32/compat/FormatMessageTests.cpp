#include "tovalin/platform/win32/compat/FormatMessage.h"
#include "tovalin/platform/win32/compat/KernelWait.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr DWORD SystemText = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

std::u16string AllocatedText(DWORD error, DWORD extraFlags = 0, DWORD language = 0)
{
    LPWSTR text = nullptr;
    const DWORD length = FormatMessageW(SystemText | FORMAT_MESSAGE_ALLOCATE_BUFFER | extraFlags, nullptr, error,
        language, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    if (length == 0) {
        ADD_FAILURE() << "FormatMessageW failed with " << GetLastError();
        return {};
    }
    std::u16string result(text, length);
    EXPECT_EQ(text[length], u'\0');
    EXPECT_EQ(LocalFree(text), nullptr);
    return result;
}

TEST(FormatMessage, SystemTextsReadAsWindowsWritesThem)
{
    struct Case {
        DWORD error;
        std::u16string text;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, u"The system cannot find the file specified.\r\n"},
        {ERROR_ACCESS_DENIED, u"Access is denied.\r\n"},
        {ERROR_OPERATION_ABORTED,
            u"The I/O operation has been aborted because of either a thread exit or an application request.\r\n"},
        {WAIT_TIMEOUT, u"The wait operation timed out.\r\n"},
        {ERROR_NOTIFY_ENUM_DIR,
            u"A notify change request is being completed and the information is not being returned in the caller's "
            u"buffer. The caller now needs to enumerate the files to find the changes.\r\n"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.error);
        EXPECT_EQ(AllocatedText(testCase.error), testCase.text);
    }
    EXPECT_EQ(AllocatedText(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), u"Access is denied. ");
    EXPECT_EQ(AllocatedText(ERROR_ACCESS_DENIED, 0, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
        u"Access is denied.\r\n");
}

TEST(FormatMessage, FailuresReportTheirReason)
{
    WCHAR small[8] {};
    WCHAR large[256] {};
    struct Case {
        const char* name;
        DWORD flags;
        DWORD error;
        DWORD language;
        LPWSTR buffer;
        DWORD size;
        DWORD expectedError;
    };
    const Case cases[] = {
        {"an error without a text", SystemText, 0x2FFF, 0, large, 256, ERROR_MR_MID_NOT_FOUND},
        {"a language without texts", SystemText, ERROR_ACCESS_DENIED, 0x0407, large, 256,
            ERROR_RESOURCE_LANG_NOT_FOUND},
        {"a buffer too small", SystemText, ERROR_ACCESS_DENIED, 0, small, 8, ERROR_INSUFFICIENT_BUFFER},
        {"no source at all", FORMAT_MESSAGE_IGNORE_INSERTS, ERROR_ACCESS_DENIED, 0, large, 256,
            ERROR_INVALID_PARAMETER},
        {"a width other than none or the maximum", SystemText | 40, ERROR_ACCESS_DENIED, 0, large, 256,
            ERROR_INVALID_PARAMETER},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetLastError(0);
        EXPECT_EQ(FormatMessageW(testCase.flags, nullptr, testCase.error, testCase.language, testCase.buffer,
                      testCase.size, nullptr),
            0u);
        EXPECT_EQ(GetLastError(), testCase.expectedError);
    }
    EXPECT_EQ(FormatMessageW(SystemText, nullptr, ERROR_ACCESS_DENIED, 0, large, 256, nullptr), 19u);
    EXPECT_EQ(std::u16string(large), u"Access is denied.\r\n");
}

} // namespace
