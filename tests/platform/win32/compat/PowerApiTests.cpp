#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/PowerApi.h"
#include "tovalin/platform/win32/compat/Threads.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace Simulated = Win32Compat::Testing;

class PowerApiTest : public ::testing::Test {
protected:
    PowerApiTest() { Simulated::ResetState(); }
    ~PowerApiTest() override { Simulated::ResetState(); }
};

TEST_F(PowerApiTest, EachCallReturnsTheThreadsPreviousState)
{
    struct Case {
        EXECUTION_STATE flags;
        EXECUTION_STATE returned;
    };
    const Case cases[] = {
        { ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED, ES_CONTINUOUS },
        // Without ES_CONTINUOUS only the idle timers are reset; the lasting state stays.
        { ES_SYSTEM_REQUIRED, ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED },
        { ES_CONTINUOUS | ES_SYSTEM_REQUIRED, ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED },
        // Invalid requests fail with 0 and change nothing.
        { ES_USER_PRESENT, 0 },
        { ES_CONTINUOUS | ES_USER_PRESENT, 0 },
        { ES_AWAYMODE_REQUIRED, 0 },
        { ES_CONTINUOUS | 0x100, 0 },
        { ES_CONTINUOUS | ES_AWAYMODE_REQUIRED, ES_CONTINUOUS | ES_SYSTEM_REQUIRED },
        { ES_CONTINUOUS, ES_CONTINUOUS | ES_AWAYMODE_REQUIRED },
        { ES_CONTINUOUS, ES_CONTINUOUS },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetThreadExecutionState(c.flags), c.returned) << std::hex << c.flags;
}

TEST_F(PowerApiTest, EveryCallIsRecordedWithItsThread)
{
    SetThreadExecutionState(ES_CONTINUOUS | ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    DWORD otherThread = 0;
    EXECUTION_STATE otherPrevious = 0;
    std::thread other([&] {
        otherThread = GetCurrentThreadId();
        otherPrevious = SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    });
    other.join();
    EXPECT_EQ(otherPrevious, ES_CONTINUOUS) << "each thread has its own state";
    SetThreadExecutionState(ES_USER_PRESENT);

    const auto records = Simulated::TakeExecutionStates();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].flags, 0x80000003u);
    EXPECT_EQ(records[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(records[1].flags, 0x80000001u);
    EXPECT_EQ(records[1].threadId, otherThread);
    EXPECT_EQ(records[2].flags, ES_USER_PRESENT) << "failed calls too";
    EXPECT_TRUE(Simulated::TakeExecutionStates().empty()) << "taking empties the record";
}

} // namespace
