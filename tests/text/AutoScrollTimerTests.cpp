/*
 * Checks the auto-scroll timer on a clock that the tests move by hand, so each tick can be placed
 * to the millisecond. The fixture attaches an owner control to a root with a dispatcher, and each
 * recording callback appends its letter to one shared string that shows which callback ran and how
 * often. The expected strings rest on a 50 ms period.
 */
#include "tovalin/text/AutoScrollTimer.h"

#include "tovalin/controls/Control.h"
#include "tovalin/runtime/Dispatcher.h"

#include "tests/support/InertVisualRoot.h"
#include "tests/support/ManualDelayedCallbacks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

class ScrollTestRoot final : public Testing::InertVisualRoot {
public:
    const DispatcherHandle* GetDispatcher() const override { return hasDispatcher ? &handle : nullptr; }

    Dispatcher dispatcher;
    DispatcherHandle handle = dispatcher.GetHandle();
    bool hasDispatcher = true;
};

class AutoScrollTimerTest : public ::testing::Test {
protected:
    AutoScrollTimerTest() { owner->AttachToVisualRoot(&root); }
    ~AutoScrollTimerTest() override
    {
        // One test moves the owner to another root and detaches it there, so the fixture detaches
        // only what is still attached, from its current root.
        if (owner->IsAttachedToVisualTree())
            owner->DetachFromVisualRoot(owner->GetVisualRoot());
    }

    std::function<void()> Record(char name)
    {
        return [this, name] { ticks += name; };
    }

    Testing::ManualDelayedCallbacks clock;
    ScrollTestRoot root;
    std::shared_ptr<Control> owner = std::make_shared<Control>();
    // Declared after the clock and the owner, so it is destroyed before both.
    AutoScrollTimer timer { clock.Scheduler() };
    std::string ticks;
};

TEST_F(AutoScrollTimerTest, RestartingReplacesTheCallbackButKeepsThePhase)
{
    timer.Start(*owner, Record('a'));
    clock.AdvanceMilliseconds(30);
    timer.Start(*owner, Record('b'));
    // 30 + 20 = 50 ms since the first start, so the tick is due although the second start is only
    // 20 ms old. The next 100 ms bring two more.
    clock.AdvanceMilliseconds(20);
    EXPECT_EQ(ticks, "b");
    clock.AdvanceMilliseconds(100);
    EXPECT_EQ(ticks, "bbb");
    EXPECT_TRUE(timer.IsRunning());
}

TEST_F(AutoScrollTimerTest, StopDropsTheCallbackAndAStartBeginsANewPhase)
{
    timer.Start(*owner, Record('a'));
    clock.AdvanceMilliseconds(40);
    timer.Stop(false);
    clock.AdvanceMilliseconds(100);
    EXPECT_EQ(ticks, "");
    EXPECT_FALSE(timer.IsRunning());

    timer.Start(*owner, Record('b'));
    clock.AdvanceMilliseconds(49);
    EXPECT_EQ(ticks, "");
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(ticks, "b");

    timer.Stop(true);
    clock.AdvanceMilliseconds(200);
    EXPECT_EQ(ticks, "b");
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST_F(AutoScrollTimerTest, ACallbackMayStopItsOwnTimer)
{
    timer.Start(*owner, [this] {
        ticks += 's';
        timer.Stop(true);
    });
    // Time for four ticks, yet the stop made inside the first one leaves a single 's'.
    clock.AdvanceMilliseconds(200);
    EXPECT_EQ(ticks, "s");
    EXPECT_FALSE(timer.IsRunning());
}

TEST_F(AutoScrollTimerTest, WithoutADispatcherNothingStarts)
{
    root.hasDispatcher = false;
    timer.Start(*owner, Record('a'));
    clock.AdvanceMilliseconds(200);
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(ticks, "");

    const auto detached = std::make_shared<Control>();
    timer.Start(*detached, Record('d'));
    clock.AdvanceMilliseconds(200);
    EXPECT_EQ(ticks, "");
}

TEST_F(AutoScrollTimerTest, AnotherDispatcherGetsAFreshTimer)
{
    timer.Start(*owner, Record('a'));
    clock.AdvanceMilliseconds(30);
    ScrollTestRoot other;
    owner->DetachFromVisualRoot(&root);
    owner->AttachToVisualRoot(&other);
    timer.Start(*owner, Record('b'));
    // The old phase would tick here, at 30 + 20 = 50 ms. The new timer is due 50 ms after its own
    // start, at 80 ms.
    clock.AdvanceMilliseconds(20);
    EXPECT_EQ(ticks, "");
    clock.AdvanceMilliseconds(30);
    EXPECT_EQ(ticks, "b");
    // The second root is a local, so the owner must leave it before the test ends.
    owner->DetachFromVisualRoot(&other);
}

} // namespace
} // namespace Tovalin
