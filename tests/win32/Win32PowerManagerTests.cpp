/*
 * These tests check which execution-state flags reach the simulated Win32 layer as power
 * inhibition tokens come and go. A test acquires tokens from a manager, releases them by resetting
 * the pointer, and then drains the recorded calls to compare their flags in order. Draining
 * empties the record, so each comparison covers just the calls made since the previous one. The
 * record is shared by the whole process, which is why the fixture resets it around every test.
 */
#include "tovalin/win32/Win32PowerManager.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/ConfigurationTesting.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {

using Tovalin::IPowerInhibitionToken;
using Tovalin::Platform::Win32::Win32PowerManager;

// The display value includes the system bit: 0x80000003 is 0x80000001 plus 0x2. One call can
// therefore express both needs, and a live display token hides a system token in the recorded
// flags.
constexpr DWORD PowerKeepDisplayFlags = 0x80000003;
constexpr DWORD PowerKeepSystemFlags = 0x80000001;
constexpr DWORD PowerClearedFlags = 0x80000000;

std::vector<DWORD> TakeExecutionStateFlags()
{
    std::vector<DWORD> flags;
    for (const Win32Compat::Testing::ExecutionStateRecord& record : Win32Compat::Testing::TakeExecutionStates())
        flags.push_back(record.flags);
    return flags;
}

// The checks are EXPECT because ASSERT cannot be used in a function that returns a value. After a
// failed check the caller may get a null pointer, and resetting that is harmless.
std::unique_ptr<IPowerInhibitionToken> AcquirePowerToken(Win32PowerManager& manager, std::int32_t kind)
{
    auto result = manager.AcquireInhibition(kind);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(result.value.has_value() && *result.value != nullptr);
    return result.value ? std::move(*result.value) : nullptr;
}

class Win32PowerManagerTest : public ::testing::Test {
protected:
    Win32PowerManagerTest() { Win32Compat::Testing::ResetState(); }
    ~Win32PowerManagerTest() override { Win32Compat::Testing::ResetState(); }
};

TEST_F(Win32PowerManagerTest, TellsWindowsTheCombinedNeedOnEveryChange)
{
    Win32PowerManager manager;
    EXPECT_EQ(manager.GetAvailability(), 0);

    auto display = AcquirePowerToken(manager, 1);
    // The display token is still alive, so this weaker request reports the display flags a second
    // time instead of lowering them.
    auto system = AcquirePowerToken(manager, 0);
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepDisplayFlags, PowerKeepDisplayFlags }));

    display.reset();
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepSystemFlags }));
    system.reset();
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerClearedFlags }));
}

TEST_F(Win32PowerManagerTest, DisplayStaysRequiredWhileAnyDisplayTokenLives)
{
    Win32PowerManager manager;
    auto first = AcquirePowerToken(manager, 1);
    auto second = AcquirePowerToken(manager, 1);
    // Drops the two acquire calls so that the checks below see releases only.
    TakeExecutionStateFlags();

    first.reset();
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepDisplayFlags }));
    second.reset();
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerClearedFlags }));
}

TEST_F(Win32PowerManagerTest, EveryKindButOneKeepsOnlyTheSystemAwake)
{
    Win32PowerManager manager;
    auto zero = AcquirePowerToken(manager, 0);
    auto seven = AcquirePowerToken(manager, 7);
    auto negative = AcquirePowerToken(manager, -1);
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepSystemFlags, PowerKeepSystemFlags, PowerKeepSystemFlags }));

    zero.reset();
    seven.reset();
    negative.reset();
    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepSystemFlags, PowerKeepSystemFlags, PowerClearedFlags }));
}

TEST_F(Win32PowerManagerTest, TokensOutlivingTheManagerStillGiveTheirRequestsBack)
{
    auto manager = std::make_unique<Win32PowerManager>();
    auto display = AcquirePowerToken(*manager, 1);
    auto system = AcquirePowerToken(*manager, 2);
    // The tokens are still held here. Whatever was recorded up to this point is drained next,
    // leaving just the two releases to compare.
    manager.reset();
    TakeExecutionStateFlags();

    display.reset();
    system.reset();

    EXPECT_EQ(TakeExecutionStateFlags(), (std::vector<DWORD> { PowerKeepSystemFlags, PowerClearedFlags }));
}

TEST_F(Win32PowerManagerTest, TokensReleasedOnManyThreadsLeaveTheRequestCleared)
{
    Win32PowerManager manager;
    constexpr int ThreadCount = 4;
    constexpr int TokensPerThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&manager, t] {
            for (int i = 0; i < TokensPerThread; ++i) {
                // Neighbouring threads start on different kinds: thread 0 asks for 0, 1, 0 and
                // thread 1 for 1, 0, 1. Both kinds are thus in flight together.
                auto token = manager.AcquireInhibition((t + i) % 2);
                token.value->reset();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    const std::vector<Win32Compat::Testing::ExecutionStateRecord> records = Win32Compat::Testing::TakeExecutionStates();
    // Each acquire and each release must make its own call: 2 * 4 * 50 = 400. The assertion also
    // guards the back() below against an empty vector.
    ASSERT_EQ(records.size(), static_cast<std::size_t>(2 * ThreadCount * TokensPerThread));
    // No token is alive after the joins. Any other final value would mean that a call computed
    // from an older count arrived after a newer one.
    EXPECT_EQ(records.back().flags, PowerClearedFlags) << "the last change is the last call Windows sees";
}

} // namespace
