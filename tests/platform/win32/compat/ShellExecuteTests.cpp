#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/KernelObjects.h"
#include "tovalin/platform/win32/compat/ShellExecute.h"
#include "tovalin/platform/win32/compat/ShellExecuteTesting.h"
#include "tovalin/platform/win32/compat/Synchronization.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUser.h"

#include <gtest/gtest.h>

namespace {

namespace Shell = Win32Compat::Testing;

class ShellExecuteExTest : public testing::Test {
protected:
    ~ShellExecuteExTest() override { Win32Compat::Testing::ResetState(); }

    static SHELLEXECUTEINFOW Request(ULONG mask)
    {
        SHELLEXECUTEINFOW info {};
        info.cbSize = sizeof(info);
        info.fMask = mask;
        info.lpVerb = u"open";
        info.lpFile = u"C:/Updates/ScrivletSetup-1.3.0.exe";
        info.nShow = SW_SHOWNORMAL;
        return info;
    }
};

TEST_F(ShellExecuteExTest, RecordsTheRequestAndHandsBackAnEndedProcess)
{
    SHELLEXECUTEINFOW info = Request(SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS);
    info.lpParameters = u"/quiet";
    ASSERT_TRUE(ShellExecuteExW(&info));
    EXPECT_GT(reinterpret_cast<INT_PTR>(info.hInstApp), 32);
    ASSERT_NE(info.hProcess, nullptr);
    // Nothing ran, so the process has already ended.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_FALSE(CloseHandle(info.hProcess));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const std::vector<Shell::ShellExecuteRecord> requests = Shell::TakeShellExecuteRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].operation, u"open");
    EXPECT_EQ(requests[0].file, u"C:/Updates/ScrivletSetup-1.3.0.exe");
    EXPECT_EQ(requests[0].parameters, u"/quiet");
    EXPECT_EQ(requests[0].directory, std::nullopt);
    EXPECT_EQ(requests[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(requests[0].mask, SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS);

    SHELLEXECUTEINFOW withoutProcess = Request(SEE_MASK_NOASYNC);
    withoutProcess.hProcess = reinterpret_cast<HANDLE>(1);
    ASSERT_TRUE(ShellExecuteExW(&withoutProcess));
    EXPECT_EQ(withoutProcess.hProcess, nullptr);
}

TEST_F(ShellExecuteExTest, FailsWithTheErrorTheTestSets)
{
    struct Case {
        DWORD error;
        INT_PTR instance;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DISABLED_BY_POLICY, SE_ERR_ACCESSDENIED},
        {ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
        {ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
    };
    for (const Case& c : cases) {
        Shell::SetShellExecuteExError(c.error);
        SHELLEXECUTEINFOW info = Request(SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS);
        EXPECT_FALSE(ShellExecuteExW(&info));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(info.hInstApp), c.instance);
        EXPECT_EQ(info.hProcess, nullptr);
        EXPECT_EQ(Shell::TakeShellExecuteRequests().size(), 1u);
    }
    Shell::SetShellExecuteExError(ERROR_SUCCESS);
    SHELLEXECUTEINFOW info = Request(SEE_MASK_NOASYNC);
    EXPECT_TRUE(ShellExecuteExW(&info));
}

TEST_F(ShellExecuteExTest, RefusesMalformedRequestsWithoutRecordingThem)
{
    SHELLEXECUTEINFOW wrongSize = Request(SEE_MASK_NOASYNC);
    wrongSize.cbSize = sizeof(wrongSize) - 8;
    SHELLEXECUTEINFOW noFile = Request(SEE_MASK_NOASYNC);
    noFile.lpFile = nullptr;
    for (SHELLEXECUTEINFOW* info : {&wrongSize, &noFile, static_cast<SHELLEXECUTEINFOW*>(nullptr)}) {
        EXPECT_FALSE(ShellExecuteExW(info));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
    EXPECT_TRUE(Shell::TakeShellExecuteRequests().empty());
}

TEST_F(ShellExecuteExTest, ShellExecuteRecordsCarryNoMask)
{
    ShellExecuteW(nullptr, u"open", u"https://www.dovrendal.invalid/", nullptr, nullptr, SW_SHOWNORMAL);
    const std::vector<Shell::ShellExecuteRecord> requests = Shell::TakeShellExecuteRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].mask, std::nullopt);
}

} // namespace
