/*
 * Drives an AnimationManager with hand-made clock times and checks the values it writes to an
 * element's properties. An animation writes to a layer above the property's underlying value, so
 * most tests look at both the value and its ValueKind. Transitions, keyframe animations and
 * per-frame callbacks all advance through Tick, whose answer says whether more frames are wanted.
 * Small helpers build the requests, and two fixtures hold an element with its manager and count
 * notifications or log callbacks. No test waits for real time to pass.
 */
#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/properties/StyledProperty.h"
#include "tovalin/runtime/Color.h"
#include "tovalin/tree/Visual.h"

#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

// Clock times given to the manager count a million units to the millisecond, while durations and
// delays are plain milliseconds. StartTime + 50 * Ms is therefore 50 into a duration of 200.
constexpr std::int64_t Ms = 1'000'000;
// Not zero, so an animation that took the clock time for elapsed time would be far past its end at
// the first tick.
constexpr std::int64_t StartTime = 5'000 * Ms;

// The static registers the property once, on first use, and later calls return the same one. Its
// default of 0.0 is what shows when an element has neither a set value nor an animation.
const StyledProperty<double>& AnimatedOpacity()
{
    static const auto& property = *StyledProperty<double>::Register<Visual>("AnimationTestOpacity",
        StyledPropertyMetadata<double>(0.0));
    return property;
}

// A second property of another type, for colour blending and for requests that must not match the
// opacity property.
const StyledProperty<Color>& AnimatedTint()
{
    static const auto& property = *StyledProperty<Color>::Register<Visual>("AnimationTestTint",
        StyledPropertyMetadata<Color>(Color {}));
    return property;
}

// With the last member null, progress is linear: 50 of 200 milliseconds gives a quarter of the
// way.
TransitionDefinition OpacityTransition(std::int64_t duration, std::int64_t delay = 0)
{
    return { &AnimatedOpacity(), duration, delay, nullptr };
}

// Offsets 0.0 and 1.0 are the start and end of one round. The double parameters make each std::any
// hold a double, as the property needs: a keyframe holding an int is refused.
std::vector<Keyframe> OpacityKeyframes(double first, double last)
{
    return { { 0.0, std::any(first), nullptr }, { 1.0, std::any(last), nullptr } };
}

// An option of 0 plays once; AnimationRequest::RepeatForever starts over after each round.
AnimationRequest OpacityRequest(std::int64_t duration, std::int64_t delay, std::uint32_t option,
    std::vector<Keyframe> keyframes)
{
    return { &AnimatedOpacity(), duration, delay, option, std::move(keyframes) };
}

// An element whose opacity was styled from `from` to `to`, the manager asked
// to animate that change at StartTime.
struct TransitionFixture {
    // Declared before the manager, so the element is still alive while the manager is destroyed.
    std::shared_ptr<Visual> element = std::make_shared<Visual>();
    AnimationManager manager;
    int notifications = 0;

    // The callback keeps this fixture's address, so the fixture must not be copied or moved.
    TransitionFixture() { manager.SetStateChangedCallback([this] { ++notifications; }); }

    // Stores the end value as the underlying value first, as a style change would have done. The
    // transition then covers it, and when the animation layer is cleared the property already
    // rests at its target.
    bool Start(double from, double to, std::int64_t duration, std::int64_t delay = 0)
    {
        element->SetValue<double>(AnimatedOpacity(), to);
        return manager.TryStartTransition(*element, AnimatedOpacity(), std::any(from), std::any(to),
            OpacityTransition(duration, delay), StartTime);
    }

    double Opacity() const { return element->GetValue<double>(AnimatedOpacity()); }
    // Tells an animated value from an underlying one when both are the same number.
    bool Animated() const { return element->GetValueKind(AnimatedOpacity()) == ValueKind::Animation; }
};

TEST(AnimationManager, TransitionWritesEasedValuesFromTheClockAndClearsItsLayerWhenComplete)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 200));
    // The start value is written by the start itself, before the first tick, so the end value
    // already stored never shows through.
    EXPECT_EQ(fixture.Opacity(), 0.0);
    EXPECT_TRUE(fixture.Animated());
    EXPECT_TRUE(fixture.manager.NeedsFrames());
    struct Case {
        std::int64_t at;
        double opacity;
        bool animated;
        bool running;
    };
    // At 50.5 milliseconds only 50 count: 50 / 200 of 100 is 25, where the untruncated time would
    // give 25.25. The cases share one fixture and must stay in time order, since the last one ends
    // the transition.
    const Case cases[] = {
        { 0, 0.0, true, true },
        { 50 * Ms + Ms / 2, 25.0, true, true }, // elapsed time truncates to whole milliseconds
        { 100 * Ms, 50.0, true, true },
        { 199 * Ms, 99.5, true, true },
        { 200 * Ms, 100.0, false, false }, // complete: the underlying value shows again
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.at);
        // Turns false on the very tick that completes the transition, not on the one after it.
        EXPECT_EQ(fixture.manager.Tick(StartTime + entry.at), entry.running);
        EXPECT_DOUBLE_EQ(fixture.Opacity(), entry.opacity);
        EXPECT_EQ(fixture.Animated(), entry.animated);
    }
    EXPECT_FALSE(fixture.manager.HasAnimation(*fixture.element, AnimatedOpacity()));
    EXPECT_FALSE(fixture.manager.NeedsFrames());
}

TEST(AnimationManager, DelayHoldsTheStartValueUntilWholeMillisecondsReachIt)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.Start(10.0, 20.0, 100, 300));
    fixture.manager.Tick(StartTime);
    EXPECT_EQ(fixture.Opacity(), 10.0);
    // 299.9 milliseconds truncate to 299, one short of the delay.
    fixture.manager.Tick(StartTime + 299 * Ms + 900'000);
    EXPECT_EQ(fixture.Opacity(), 10.0);
    // The delay is over but none of the duration has passed, so progress is 0 and the value is
    // still 10.
    fixture.manager.Tick(StartTime + 300 * Ms);
    EXPECT_EQ(fixture.Opacity(), 10.0);
    // 50 of the 100 milliseconds after the delay: halfway from 10 to 20.
    fixture.manager.Tick(StartTime + 350 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 15.0);
}

TEST(AnimationManager, RefusedTransitionsChangeNothing)
{
    struct Case {
        const char* name;
        std::any from;
        std::any to;
        std::int64_t duration;
        // The property named by the definition; it must be the one the transition is started on.
        const PropertyBase* declared;
        bool disabled;
    };
    // Types must match exactly: 1.0f is a float and is refused for a double property, although it
    // could be converted.
    const Case cases[] = {
        { "zero duration", std::any(0.0), std::any(1.0), 0, &AnimatedOpacity(), false },
        { "negative duration", std::any(0.0), std::any(1.0), -5, &AnimatedOpacity(), false },
        { "equivalent values", std::any(1.0), std::any(1.0), 100, &AnimatedOpacity(), false },
        { "value of another type", std::any(0.0), std::any(1.0f), 100, &AnimatedOpacity(), false },
        { "no start value", std::any(), std::any(1.0), 100, &AnimatedOpacity(), false },
        { "declared for another property", std::any(0.0), std::any(1.0), 100, &AnimatedTint(), false },
        { "animations disabled", std::any(0.0), std::any(1.0), 100, &AnimatedOpacity(), true },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto element = std::make_shared<Visual>();
        // 7 is neither the default nor a start or end value in the table, so a stray write would
        // show.
        element->SetValue<double>(AnimatedOpacity(), 7.0);
        AnimationManager manager;
        manager.SetEnabled(!entry.disabled);
        EXPECT_FALSE(manager.TryStartTransition(*element, AnimatedOpacity(), entry.from, entry.to,
            TransitionDefinition { entry.declared, entry.duration, 0, nullptr }, StartTime));
        EXPECT_FALSE(manager.HasAnimations());
        EXPECT_EQ(element->GetValue<double>(AnimatedOpacity()), 7.0);
        EXPECT_NE(element->GetValueKind(AnimatedOpacity()), ValueKind::Animation);
    }
}

TEST(AnimationManager, ColourTransitionRoundsChannelsHalfAwayFromZero)
{
    auto element = std::make_shared<Visual>();
    AnimationManager manager;
    const Color black = Color::FromArgb(0, 0, 0, 0);
    const Color white = Color::FromArgb(255, 255, 255, 255);
    ASSERT_TRUE(manager.TryStartTransition(*element, AnimatedTint(), std::any(black), std::any(white),
        TransitionDefinition { &AnimatedTint(), 100, 0, nullptr }, StartTime));
    // Halfway from 0 to 255 is 127.5, which becomes 128 in all four channels, alpha included;
    // truncation would give 127.
    manager.Tick(StartTime + 50 * Ms);
    EXPECT_EQ(element->GetValue<Color>(AnimatedTint()), Color::FromArgb(128, 128, 128, 128));
}

TEST(AnimationManager, UnderlyingChangeRetargetsFromTheCurrentValue)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
    fixture.manager.Tick(StartTime + 50 * Ms);
    ASSERT_DOUBLE_EQ(fixture.Opacity(), 50.0);
    // Two changes between ticks: only the later one becomes the target.
    fixture.element->SetValue<double>(AnimatedOpacity(), 300.0);
    // Writing the underlying value does not disturb the animated one, which still reads 50. The
    // manager acts on the change at its next tick.
    fixture.element->SetValue<double>(AnimatedOpacity(), 0.0);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 50.0);
    fixture.manager.Tick(StartTime + 60 * Ms); // retargets: restarts from 60 toward 0
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 60.0);
    // The new run began at 60 milliseconds and lasts 100, so this is its middle: halfway from 60
    // to 0 is 30. Had 300 become the target, the value would be 180.
    fixture.manager.Tick(StartTime + 110 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 30.0);
    // 100 milliseconds after the retarget the run completes, and the underlying 0 shows.
    fixture.manager.Tick(StartTime + 160 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 0.0);
    EXPECT_FALSE(fixture.Animated());
}

TEST(AnimationManager, StopOperationsClearTheAnimationLayer)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, because the lambdas capture nothing and reach the
        // property through AnimatedOpacity().
        void (*stop)(AnimationManager&, Visual&);
    };
    const Case cases[] = {
        { "cancel property", [](AnimationManager& m, Visual& v) { m.CancelProperty(v, AnimatedOpacity()); } },
        { "cancel target", [](AnimationManager& m, Visual& v) { m.CancelTarget(v); } },
        { "stop all", [](AnimationManager& m, Visual&) { m.StopAll(); } },
        { "disable", [](AnimationManager& m, Visual&) { m.SetEnabled(false); } },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        TransitionFixture fixture;
        ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
        // A second entry on another property, so each way of stopping meets a manager with more
        // than one animation running.
        ASSERT_TRUE(fixture.manager.StartKeyframeAnimation(*fixture.element,
            { &AnimatedTint(), 100, 0, 0,
                { { 0.0, std::any(Color::FromArgb(255, 0, 0, 0)), nullptr },
                    { 1.0, std::any(Color::FromArgb(255, 255, 0, 0)), nullptr } } },
            StartTime));
        fixture.manager.Tick(StartTime + 40 * Ms);
        ASSERT_TRUE(fixture.Animated());
        entry.stop(fixture.manager, *fixture.element);
        // No tick comes between the stop and this check: the value goes from 40 to the underlying
        // 100 at once.
        EXPECT_EQ(fixture.Opacity(), 100.0);
        EXPECT_FALSE(fixture.Animated());
        EXPECT_FALSE(fixture.manager.HasAnimation(*fixture.element, AnimatedOpacity()));
    }
}

TEST(AnimationManager, CancelPropertyClearsTheLayerEvenWithoutAnAnimation)
{
    auto element = std::make_shared<Visual>();
    element->SetValue<double>(AnimatedOpacity(), 3.0);
    // Writes to the animation layer behind the manager's back, so the manager has no entry for it.
    // CancelProperty must clear the layer all the same and uncover the 3.
    element->SetValueFromAny(AnimatedOpacity(), std::any(9.0), ValueSource::Animation, ValueKind::Animation, {});
    AnimationManager manager;
    manager.CancelProperty(*element, AnimatedOpacity());
    EXPECT_EQ(element->GetValue<double>(AnimatedOpacity()), 3.0);
}

TEST(AnimationManager, KeyframeAnimationPlaysOnceOrRepeatsForever)
{
    struct Case {
        std::uint32_t option;
        std::int64_t at;
        double opacity;
        bool running;
    };
    // Repeating time wraps at the duration: 375 is three full rounds and 75 more, which gives 7.5.
    // At 100 both options read 0.0, but once it is the property's default and once the first
    // keyframe of a new round.
    const Case cases[] = {
        { 0, 25 * Ms, 2.5, true },
        { 0, 100 * Ms, 0.0, false }, // once: complete, the layer is cleared
        { AnimationRequest::RepeatForever, 25 * Ms, 2.5, true },
        { AnimationRequest::RepeatForever, 100 * Ms, 0.0, true },
        { AnimationRequest::RepeatForever, 375 * Ms, 7.5, true },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.at);
        // A new element and manager for each case, so the tick jumps straight to the case's time
        // with no earlier ticks.
        auto element = std::make_shared<Visual>();
        AnimationManager manager;
        ASSERT_TRUE(manager.StartKeyframeAnimation(
            *element, OpacityRequest(100, 0, entry.option, OpacityKeyframes(0.0, 10.0)), StartTime));
        EXPECT_EQ(manager.Tick(StartTime + entry.at), entry.running);
        EXPECT_DOUBLE_EQ(element->GetValue<double>(AnimatedOpacity()), entry.opacity);
        // This tells the two 0.0 results apart: only the repeating animation still holds the
        // layer.
        EXPECT_EQ(element->GetValueKind(AnimatedOpacity()) == ValueKind::Animation, entry.running);
    }
}

TEST(AnimationManager, RefusedKeyframeRequestsReturnFalse)
{
    struct Case {
        const char* name;
        AnimationRequest request;
        bool disabled;
    };
    // std::any(1) holds an int, so one keyframe of the wrong type refuses the whole request, even
    // though the first keyframe is valid.
    const Case cases[] = {
        { "int keyframe for a double property", OpacityRequest(100, 0, 0, { { 0.0, std::any(0.0), nullptr }, { 1.0, std::any(1), nullptr } }), false },
        { "keyframe without a value", OpacityRequest(100, 0, 0, { { 0.0, std::any(), nullptr } }), false },
        { "no keyframes", OpacityRequest(100, 0, 0, {}), false },
        { "zero duration", OpacityRequest(0, 0, 0, OpacityKeyframes(0.0, 1.0)), false },
        { "animations disabled", OpacityRequest(100, 0, 0, OpacityKeyframes(0.0, 1.0)), true },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto element = std::make_shared<Visual>();
        AnimationManager manager;
        manager.SetEnabled(!entry.disabled);
        EXPECT_FALSE(manager.StartKeyframeAnimation(*element, entry.request, StartTime));
        // A refused request leaves no entry behind that a later tick could pick up.
        EXPECT_FALSE(manager.HasAnimations());
    }
}

TEST(AnimationManager, TransitionReplacesKeyframeAnimationAndDelayedKeyframesKeepTheLastValue)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.manager.StartKeyframeAnimation(
        *fixture.element, OpacityRequest(100, 0, AnimationRequest::RepeatForever, OpacityKeyframes(40.0, 60.0)), StartTime));
    fixture.manager.Tick(StartTime + 50 * Ms);
    ASSERT_DOUBLE_EQ(fixture.Opacity(), 50.0);
    // An element's property has one animation at a time, so the transition ends the keyframes even
    // though they repeat forever.
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
    EXPECT_EQ(fixture.Opacity(), 0.0); // cleared, then the transition's start value
    fixture.manager.Tick(StartTime + 30 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 30.0);

    // Starts at 30 with a delay of 200, so it plays from 230 to 330. Until then the last value,
    // 30, stays; a delayed transition would show its start value instead.
    ASSERT_TRUE(fixture.manager.StartKeyframeAnimation(
        *fixture.element, OpacityRequest(100, 200, 0, OpacityKeyframes(500.0, 600.0)), StartTime + 30 * Ms));
    fixture.manager.Tick(StartTime + 100 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 30.0); // the transition is gone; its value waits for the delay
    // 250 milliseconds after its start, less the delay of 200, is half of the duration: 550.
    fixture.manager.Tick(StartTime + 280 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 550.0);
}

TEST(AnimationManager, HiddenAncestorFreezesEntriesWhileTimeRuns)
{
    auto parent = std::make_shared<Visual>();
    TransitionFixture fixture;
    // Only the parent is hidden below, so the manager has to look at ancestors and not just at the
    // animated element.
    parent->AddVisualChild(fixture.element);
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
    parent->SetValue<bool>(Visual::IsVisibleProperty(), false);
    // The manager is told to look at visibility again after each change. The hidden entry then
    // asks for no frames but is still kept.
    fixture.manager.RefreshVisibility();
    EXPECT_FALSE(fixture.manager.NeedsFrames());
    EXPECT_TRUE(fixture.manager.HasAnimations());
    // Halfway through the duration, yet the value stays at 0 because a hidden entry is not
    // advanced.
    fixture.manager.Tick(StartTime + 50 * Ms);
    EXPECT_EQ(fixture.Opacity(), 0.0);
    parent->SetValue<bool>(Visual::IsVisibleProperty(), true);
    fixture.manager.RefreshVisibility();
    EXPECT_TRUE(fixture.manager.NeedsFrames());
    // The time spent hidden is not taken off: 150 is past the duration of 100, so this tick
    // completes the transition.
    fixture.manager.Tick(StartTime + 150 * Ms); // jumps to the end
    EXPECT_EQ(fixture.Opacity(), 100.0);
    EXPECT_FALSE(fixture.Animated());
}

TEST(AnimationManager, InactiveOrDisabledManagerNeedsNoFramesAndDoesNotAdvance)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
    // Going inactive keeps the entry for later, whereas disabling the manager clears its
    // animations.
    fixture.manager.SetActive(false);
    EXPECT_FALSE(fixture.manager.NeedsFrames());
    fixture.manager.Tick(StartTime + 50 * Ms);
    EXPECT_EQ(fixture.Opacity(), 0.0);
    fixture.manager.SetActive(true);
    // The same time as the ignored tick. Progress comes from the start time and not from the gap
    // between ticks, so the value is 50 at once.
    fixture.manager.Tick(StartTime + 50 * Ms);
    EXPECT_DOUBLE_EQ(fixture.Opacity(), 50.0);
}

TEST(AnimationManager, DeadTargetsDisappearWithoutClearing)
{
    AnimationManager manager;
    {
        // The only owner of the element is this block. The manager must not keep its target alive,
        // or the checks below would fail.
        auto element = std::make_shared<Visual>();
        ASSERT_TRUE(manager.StartKeyframeAnimation(
            *element, OpacityRequest(100, 0, AnimationRequest::RepeatForever, OpacityKeyframes(0.0, 1.0)), StartTime));
        ASSERT_TRUE(manager.AddFrameRegistration(*element, [](std::int64_t) {}));
        ASSERT_TRUE(manager.HasAnimations());
    }
    // No tick has run since the element died, so the query itself has to leave out dead targets.
    // An animation that repeats forever would not end by itself.
    EXPECT_FALSE(manager.HasAnimations());
    EXPECT_FALSE(manager.NeedsFrames());
    EXPECT_FALSE(manager.Tick(StartTime + Ms));
}

TEST(AnimationManager, NotifiesOnStartsStopsAndRegistrationsButNotOnTicks)
{
    TransitionFixture fixture;
    ASSERT_TRUE(fixture.Start(0.0, 100.0, 100));
    EXPECT_EQ(fixture.notifications, 1);
    fixture.manager.Tick(StartTime + 10 * Ms);
    // Neither the tick nor this cancel calls back, so the count stays at 1.
    fixture.manager.CancelProperty(*fixture.element, AnimatedOpacity());
    EXPECT_EQ(fixture.notifications, 1);
    Subscription registration = fixture.manager.AddFrameRegistration(*fixture.element, [](std::int64_t) {});
    EXPECT_EQ(fixture.notifications, 2);
    // Ending a registration notifies just as adding one does.
    registration.Reset();
    EXPECT_EQ(fixture.notifications, 3);
    fixture.manager.SetEnabled(false);
    // The manager is already disabled, so the second call changes nothing and the two calls notify
    // once.
    fixture.manager.SetEnabled(false);
    EXPECT_EQ(fixture.notifications, 4);
}

TEST(AnimationManager, OperationsFromAnotherThreadAreRefused)
{
    auto element = std::make_shared<Visual>();
    // Created on the test's thread, which makes that thread the owner the manager checks against.
    AnimationManager manager;
    std::string tickMessage;
    std::string startMessage;
    std::thread other([&] {
        // The exception has to be caught on the other thread and carried back as text: one that
        // left the thread function would terminate the program.
        tickMessage = Testing::ExceptionMessageOf<std::runtime_error>([&] { manager.Tick(StartTime); });
        startMessage = Testing::ExceptionMessageOf<std::runtime_error>([&] {
            manager.StartKeyframeAnimation(*element, OpacityRequest(100, 0, 0, OpacityKeyframes(0.0, 1.0)), StartTime);
        });
    });
    // The strings are written by the other thread, so they may be read only after the join.
    other.join();
    EXPECT_EQ(tickMessage, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_EQ(startMessage, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_FALSE(manager.HasAnimations());
}

// Callbacks write to the log, which then shows both which of them ran and in what order.
// Subscriptions in the tests are declared after the fixture and so are destroyed before it.
struct FrameCallbackFixture {
    std::shared_ptr<Visual> element = std::make_shared<Visual>();
    AnimationManager manager;
    std::vector<std::string> log;
};

TEST(AnimationManager, FrameCallbacksGetTheFrameTimeAndLaterRegistrationsWaitForTheNextTick)
{
    FrameCallbackFixture fixture;
    // Declared before the first registration because its callback stores into this variable, which
    // must outlive it.
    Subscription late;
    Subscription first = fixture.manager.AddFrameRegistration(*fixture.element, [&](std::int64_t now) {
        fixture.log.push_back("first " + std::to_string((now - StartTime) / Ms));
        // Registers the second callback only once, during the first pass.
        if (!late)
            late = fixture.manager.AddFrameRegistration(
                *fixture.element, [&](std::int64_t) { fixture.log.push_back("late"); });
    });
    EXPECT_TRUE(fixture.manager.Tick(StartTime));
    // The late callback was added while this pass was running and is left for the next tick, so a
    // callback that registers others cannot prolong its own pass.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "first 0" }));
    fixture.manager.Tick(StartTime + 16 * Ms);
    // In the second pass both run, in the order of registration.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "first 0", "first 16", "late" }));
}

TEST(AnimationManager, FrameCallbackEndingItsOwnSubscriptionIsNotCalledAgain)
{
    FrameCallbackFixture fixture;
    // The callback needs the subscription before AddFrameRegistration has returned it. The lambda
    // therefore captures a shared holder that is filled afterwards.
    auto subscription = std::make_shared<Subscription>();
    *subscription = fixture.manager.AddFrameRegistration(*fixture.element, [&, subscription](std::int64_t) {
        fixture.log.push_back("called");
        subscription->Reset();
    });
    // The registration ended itself during the pass, so the tick already reports that no more
    // frames are wanted.
    EXPECT_FALSE(fixture.manager.Tick(StartTime));
    fixture.manager.Tick(StartTime + Ms);
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "called" }));
}

TEST(AnimationManager, WorkRequestedFromAFrameCallbackRunsAfterTheCallbacks)
{
    FrameCallbackFixture fixture;
    fixture.element->SetValue<double>(AnimatedOpacity(), 100.0);
    bool started = false;
    Subscription first = fixture.manager.AddFrameRegistration(*fixture.element, [&](std::int64_t now) {
        // Inside a callback the start is accepted and answers true, but its work is queued. The
        // value kind logged next is therefore not Animation yet.
        started = fixture.manager.TryStartTransition(*fixture.element, AnimatedOpacity(), std::any(0.0),
            std::any(100.0), OpacityTransition(100), now);
        fixture.log.push_back(std::string("started ") + (started ? "true" : "false") + " animated "
            + (fixture.element->GetValueKind(AnimatedOpacity()) == ValueKind::Animation ? "yes" : "no"));
    });
    Subscription second = fixture.manager.AddFrameRegistration(*fixture.element, [&](std::int64_t) {
        fixture.log.push_back("second");
        // Queued behind the start for the animations, but it reaches the registrations right away.
        fixture.manager.StopAll();
    });
    fixture.manager.Tick(StartTime);
    // The start began in the drain after the callbacks, then the queued stop
    // ended it; StopAll deactivated the registrations at once.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "started true animated no", "second" }));
    EXPECT_FALSE(fixture.manager.HasAnimations());
    // The transition has come and gone within one tick, leaving the underlying 100.
    EXPECT_EQ(fixture.element->GetValue<double>(AnimatedOpacity()), 100.0);
    // Neither callback runs again, so the log keeps its two lines.
    fixture.manager.Tick(StartTime + Ms);
    EXPECT_EQ(fixture.log.size(), 2u);
}

TEST(AnimationManager, ThrowingFrameCallbackEndsThePassAndKeepsItsRegistration)
{
    FrameCallbackFixture fixture;
    int calls = 0;
    Subscription failing = fixture.manager.AddFrameRegistration(*fixture.element, [&](std::int64_t) {
        ++calls;
        // Leaves through Tick to the caller, and the callbacks after this one are skipped for the
        // pass.
        throw std::runtime_error("frame failed");
    });
    Subscription after = fixture.manager.AddFrameRegistration(
        *fixture.element, [&](std::int64_t) { fixture.log.push_back("after"); });
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { fixture.manager.Tick(StartTime); }),
        "frame failed");
    EXPECT_TRUE(fixture.log.empty());
    // The second tick has to call the callback again. A manager still marked as being in the
    // middle of a pass, or one that had dropped the registration, would not throw here.
    EXPECT_THROW(fixture.manager.Tick(StartTime + Ms), std::runtime_error);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(fixture.manager.NeedsFrames());
}

TEST(AnimationManager, DisablingKeepsFrameRegistrationsButStopsCallingThem)
{
    FrameCallbackFixture fixture;
    int calls = 0;
    Subscription registration = fixture.manager.AddFrameRegistration(*fixture.element, [&](std::int64_t) { ++calls; });
    // Disabling ends animations but only pauses registrations: the same subscription is called
    // again once the manager is enabled.
    fixture.manager.SetEnabled(false);
    fixture.manager.Tick(StartTime);
    EXPECT_EQ(calls, 0);
    // A paused registration must not ask for frames that would have nothing to do.
    EXPECT_FALSE(fixture.manager.NeedsFrames());
    fixture.manager.SetEnabled(true);
    fixture.manager.Tick(StartTime + Ms);
    EXPECT_EQ(calls, 1);
}

TEST(AnimationManager, SubscriptionOutlivingTheManagerEndsQuietly)
{
    auto element = std::make_shared<Visual>();
    // Declared outside the block so that it outlives the manager it came from.
    Subscription registration;
    {
        AnimationManager manager;
        registration = manager.AddFrameRegistration(*element, [](std::int64_t) {});
    }
    // The manager is already destroyed, so ending the subscription must not reach back into it.
    registration.Reset();
    EXPECT_TRUE(registration.IsEmpty());
}

} // namespace
} // namespace Tovalin
