#include "tests/platform/win32/compat/KernelObjectTestSupport.h"
#include "tovalin/platform/win32/compat/KernelObjectsTesting.h"
#include "tovalin/platform/win32/compat/ProcessApi.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using Tovalin::Testing::KernelObjectTest;

class ProcessApiTest : public KernelObjectTest {};

TEST_F(ProcessApiTest, ReportsThisProcessAndAStableSession)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    DWORD first = 0xFFFF;
    DWORD second = 0xFFFF;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &first));
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &second));
    EXPECT_EQ(first, second);
    DWORD parent = 0;
    ASSERT_TRUE(ProcessIdToSessionId(static_cast<DWORD>(::getppid()), &parent));
}

TEST_F(ProcessApiTest, TheSessionHookSimulatesAnotherSessionForThisProcessOnly)
{
    DWORD real = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &real));
    Win32Compat::Testing::SetProcessSessionId(real + 5);
    DWORD simulated = 0;
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &simulated));
    EXPECT_EQ(simulated, real + 5);
    Win32Compat::Testing::ResetState();
    ASSERT_TRUE(ProcessIdToSessionId(GetCurrentProcessId(), &simulated));
    EXPECT_EQ(simulated, real);
}

TEST_F(ProcessApiTest, RefusesAProcessThatDoesNotExistOrNoResult)
{
    struct Case {
        const char* what;
        DWORD processId;
        bool withResult;
    };
    const Case cases[] = {
        {"no such process", 0x7FFFFFF0, true},
        {"process 0", 0, true},
        {"no place for the result", GetCurrentProcessId(), false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        DWORD session = 1234;
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(ProcessIdToSessionId(row.processId, row.withResult ? &session : nullptr));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        EXPECT_EQ(session, 1234u);
    }
}

} // namespace
