/*
 * Drives a RepeatButton by pointer, keyboard and automation peer on a hand-advanced clock and
 * compares the click times with exact lists of milliseconds. RepeatFixture puts the button in a
 * window, gives it the clock's scheduler and logs the clock time at each click, so a test presses,
 * advances and then reads the log. The number of pending callbacks tells whether a timer outlived
 * the hold. One test works without the fixture, because it needs a button that has no window.
 */
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/automation/IInvokeProvider.h"
#include "tovalin/library/buttons/RepeatButton.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/library/buttons/ButtonInputFixture.h"
#include "tests/support/ManualDelayedCallbacks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace Tovalin {
namespace {

// A repeat button in a window whose dispatcher ticks on a manual clock;
// records the clock time of every click.
struct RepeatFixture {
    // Member order matters here: the handle comes from the dispatcher, the button is built from
    // the clock's scheduler, and the two references bind to members of input, so each has to be
    // declared after what it uses.
    Dispatcher dispatcher;
    DispatcherHandle handle = dispatcher.GetHandle();
    Testing::ManualDelayedCallbacks clock;
    Testing::ButtonInputFixture<RepeatButton> input { std::make_shared<RepeatButton>(clock.Scheduler()) };
    std::shared_ptr<Testing::FakeInputRoot>& root = input.window;
    // An alias of the fixture's own pointer, not a second owner, so resetting it in a test gives
    // up the reference held by input as well.
    std::shared_ptr<RepeatButton>& button = input.control;
    std::vector<std::int64_t> clicks;
    // Declared last so that it is destroyed first, while the log and the clock its handler uses
    // still exist.
    Subscription clickSubscription;

    RepeatFixture()
    {
        // The window keeps a plain pointer to the handle, which is declared before input and
        // therefore outlives it.
        root->dispatcher = &handle;
        clickSubscription = button->SubscribeHandler(RepeatButton::ClickEvent(),
            [this](LogicalObject&, RoutedEventArgs&) { clicks.push_back(clock.NowMilliseconds()); });
    }

    void Press() { input.Press(Point { 5, 5 }); }
    void Release(Point at = Point { 5, 5 }) { input.Release(at); }
    void Advance(std::int64_t ms) { clock.AdvanceMilliseconds(ms); }
};

TEST(RepeatButton, ClicksAfterTheDelayAndThenEveryInterval)
{
    struct Case {
        const char* name;
        std::int64_t holdMs;
        Point release;
        std::vector<std::int64_t> clicks;
    };
    // With the default delay of 250 and interval of 50, a hold of 400 ms clicks at 250, 300, 350
    // and 400. Releasing inside adds a click of its own at 400, which is why that time appears
    // twice; releasing outside leaves it out. A hold of 200 ms ends before the first repeat, so
    // the release gives the one click.
    const Case cases[] = {
        { "a short press clicks once, on release", 200, { 5, 5 }, { 200 } },
        { "held 400 ms", 400, { 5, 5 }, { 250, 300, 350, 400, 400 } },
        { "released outside keeps only the repeats", 400, { 150, 5 }, { 250, 300, 350, 400 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RepeatFixture f;
        f.Press();
        f.Advance(c.holdMs);
        f.Release(c.release);
        // Runs well past the next interval, so a timer that survived the release would show up as
        // extra clicks.
        f.Advance(500);
        EXPECT_EQ(f.clicks, c.clicks);
        EXPECT_EQ(f.clock.PendingCount(), 0u) << "the release stops the timer";
    }
}

TEST(RepeatButton, HeldSpaceRepeatsLikeAPress)
{
    RepeatFixture f;
    f.button->SetDelay(100);
    f.button->SetInterval(20);
    f.input.KeyDown(Key::Space);
    ASSERT_TRUE(f.button->GetIsPressed());
    f.Advance(140);
    // The first click comes at the delay of 100, then one every 20. The key is still down, so no
    // click from a release is mixed in.
    const std::vector<std::int64_t> expected { 100, 120, 140 };
    EXPECT_EQ(f.clicks, expected);
}

TEST(RepeatButton, ChangesWhileHeldTakeEffectFromNow)
{
    RepeatFixture f;
    f.Press();
    f.Advance(100);
    f.button->SetDelay(300); // the wait restarts at 100
    f.Advance(360);
    f.button->SetInterval(100); // repeating: the next click one new interval from 460
    f.Advance(200);
    // The delay restarted at 100 ends at 100 + 300 = 400, and the old interval of 50 gives 450. At
    // 460 the interval becomes 100, so the clicks move to 560 and 660 instead of 500.
    const std::vector<std::int64_t> expected { 400, 450, 560, 660 };
    EXPECT_EQ(f.clicks, expected);
}

TEST(RepeatButton, StopsWhenDisabledOrRemovedWhileHeld)
{
    {
        RepeatFixture f;
        f.Press();
        f.Advance(300);
        f.button->SetIsEnabled(false);
        // No release has been sent, so the button would still be repeating here if disabling it
        // had not ended the hold.
        f.Advance(300);
        const std::vector<std::int64_t> expected { 250, 300 };
        EXPECT_EQ(f.clicks, expected) << "disabling stops the repeats at once";
    }
    {
        RepeatFixture f;
        f.Press();
        f.Advance(260);
        // Removed at 260, between the click at 250 and the one due at 300, so a callback is
        // waiting at this moment and has to be cancelled.
        f.root->RemoveChild(f.button);
        f.Advance(300);
        const std::vector<std::int64_t> expected { 250 };
        EXPECT_EQ(f.clicks, expected);
        EXPECT_EQ(f.clock.PendingCount(), 0u);
    }
}

TEST(RepeatButton, NeverRepeatsOutsideAVisualTree)
{
    Testing::ManualDelayedCallbacks clock;
    auto button = std::make_shared<RepeatButton>(clock.Scheduler());
    int clicks = 0;
    Subscription counting = button->SubscribeHandler(
        RepeatButton::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++clicks; });
    // Without a window there is no input routing, so the key event is built by hand and raised on
    // the button itself. The button does become pressed, yet schedules nothing.
    KeyboardEventArgs down(Key::Space, PhysicalKey::None, KeyModifier::None);
    button->RaiseEvent(Control::KeyDownEvent(), down);
    ASSERT_TRUE(button->GetIsPressed());
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(clock.PendingCount(), 0u);
}

TEST(RepeatButton, ValidatesDelayAndInterval)
{
    RepeatFixture f;
    EXPECT_EQ(f.button->GetDelay(), 250);
    EXPECT_EQ(f.button->GetInterval(), 50);
    struct Case {
        const char* name;
        // A pointer to the setter lets one table cover both properties.
        void (RepeatButton::*set)(std::int32_t);
        std::int32_t value;
    };
    const Case refused[] = {
        { "negative delay", &RepeatButton::SetDelay, -1 },
        { "zero interval", &RepeatButton::SetInterval, 0 },
        { "negative interval", &RepeatButton::SetInterval, -5 },
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { (f.button.get()->*c.set)(c.value); }),
            "Property value failed validation.")
            << c.name;
    }
    // A refused value must leave the earlier one in place, here the defaults.
    EXPECT_EQ(f.button->GetDelay(), 250);
    EXPECT_EQ(f.button->GetInterval(), 50);

    f.button->SetDelay(0);
    f.Press();
    // Advancing by 0 runs what is already due without moving the clock, so the click is logged at
    // time 0.
    f.Advance(0);
    const std::vector<std::int64_t> expected { 0 };
    EXPECT_EQ(f.clicks, expected) << "a delay of 0 repeats on the first tick";
}

TEST(RepeatButton, AClickHandlerMayDestroyTheButton)
{
    RepeatFixture f;
    std::weak_ptr<RepeatButton> watched = f.button;
    Subscription removing = f.button->SubscribeHandler(RepeatButton::ClickEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // The tree and the fixture both own the button, so both references must go before it can
        // be destroyed. This happens in the middle of the button's own click, with the hold still
        // active.
        f.root->RemoveChild(f.button);
        f.button.reset();
    });
    f.Press();
    f.Advance(1000);
    EXPECT_TRUE(watched.expired());
    // The single entry is the first repeat; the remaining time up to 1000 adds none, as the button
    // is gone.
    EXPECT_EQ(f.clicks.size(), 1u);
}

TEST(RepeatButton, ItsPeerInvokesAClick)
{
    RepeatFixture f;
    const std::shared_ptr<AutomationPeer> peer = f.button->GetAutomationPeer();
    EXPECT_EQ(static_cast<int>(peer->GetAutomationControlType()), 1);
    EXPECT_EQ(peer->GetClassName(), "RepeatButton");
    auto* invoke = dynamic_cast<IInvokeProvider*>(peer.get());
    ASSERT_NE(invoke, nullptr);
    invoke->Invoke();
    EXPECT_EQ(f.clicks.size(), 1u);
}

} // namespace
} // namespace Tovalin
