#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/GestureRecognizer.h"
#include "tovalin/input/PointerInputContext.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

constexpr std::int64_t GestureMs = 1000; // microseconds

// Hold timers that fire only when the test says so.
struct ManualHoldTimers {
    struct Armed {
        std::int64_t delayMs = 0;
        std::function<void()> callback;
        std::shared_ptr<bool> cancelled;
    };
    struct CancelOnRelease {
        std::shared_ptr<bool> cancelled;
        void Release() noexcept { *cancelled = true; }
    };

    std::vector<Armed> armed;

    GestureRecognizer::DelayedCallbackScheduler Scheduler()
    {
        return [this](const DispatcherHandle&, std::int64_t delayMs, std::function<void()> callback) {
            auto cancelled = std::make_shared<bool>(false);
            armed.push_back({ delayMs, std::move(callback), cancelled });
            return Subscription::Create(CancelOnRelease { cancelled });
        };
    }
    std::size_t PendingCount() const
    {
        std::size_t count = 0;
        for (const Armed& timer : armed)
            count += *timer.cancelled ? 0 : 1;
        return count;
    }
    void FireAll()
    {
        std::vector<Armed> due = std::move(armed);
        armed.clear();
        for (Armed& timer : due) {
            if (!*timer.cancelled)
                timer.callback();
        }
    }
};

class StubGestureSettings final : public IPlatformSettings {
public:
    explicit StubGestureSettings(PlatformInputSettings settings) : m_settings(settings) {}
    PlatformColorValues GetColorValues() override { return {}; }
    Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)>) override { return {}; }
    PlatformInputSettings GetInputSettings(std::int32_t) override { return m_settings; }

private:
    PlatformInputSettings m_settings;
};

std::string DescribeGesture(const std::string& name, const RoutedEventArgs& raw)
{
    std::ostringstream text;
    const auto& args = static_cast<const GestureEventArgs&>(raw);
    if (const auto* tap = dynamic_cast<const TapGestureEventArgs*>(&raw)) {
        text << name << (tap->GetTapCount() == 2 ? " double tapped" : " tapped") << " @" << args.GetPosition().x
             << "," << args.GetPosition().y;
        return text.str();
    }
    static const char* const states[] = { "?", "started", "delta", "completed", "canceled" };
    if (dynamic_cast<const HoldingGestureEventArgs*>(&raw) != nullptr) {
        text << name << " holding " << states[args.GetState()] << " t=" << args.GetTimestamp();
        return text.str();
    }
    const auto& manipulation = static_cast<const ManipulationGestureEventArgs&>(raw);
    text << name << " manipulation " << states[args.GetState()] << " n=" << args.GetContactCount();
    if (args.GetState() == 2)
        text << " d=(" << manipulation.GetDeltaTranslation().x << "," << manipulation.GetDeltaTranslation().y
             << ") s=" << manipulation.GetDeltaScale() << " r=" << manipulation.GetDeltaRotation();
    if (args.GetState() >= 2)
        text << " total=(" << manipulation.GetCumulativeTranslation().x << ","
             << manipulation.GetCumulativeTranslation().y << ") s=" << manipulation.GetCumulativeScale()
             << " r=" << manipulation.GetCumulativeRotation();
    return text.str();
}

enum GestureWatch : unsigned { WatchTap = 1, WatchDoubleTap = 2, WatchHolding = 4, WatchManipulation = 8 };

// A window whose touch points go straight to one recognizer.
struct GestureFixture {
    std::vector<std::string> log;
    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window");
    DispatcherHandle dispatcher;
    ManualHoldTimers timers;
    GestureRecognizer gestures;
    std::int64_t now = 1'000'000;

    GestureFixture()
    {
        window->dispatcher = &dispatcher;
        gestures.SetDelayedCallbackScheduler(timers.Scheduler());
    }

    std::shared_ptr<Visual> Element(unsigned watch, ManipulationComponents components = ManipulationComponents::None,
        const std::string& name = "element")
    {
        auto element = window->AddElement();
        if (components != ManipulationComponents::None)
            element->SetValue(Visual::EnabledManipulationComponentsProperty(), components);
        Watch(*element, watch, name);
        return element;
    }

    void Watch(Visual& element, unsigned watch, const std::string& name)
    {
        auto record = [this, name](LogicalObject&, RoutedEventArgs& args) { log.push_back(DescribeGesture(name, args)); };
        if ((watch & WatchTap) != 0)
            element.AddHandler(Visual::TappedEvent(), record);
        if ((watch & WatchDoubleTap) != 0)
            element.AddHandler(Visual::DoubleTappedEvent(), record);
        if ((watch & WatchHolding) != 0)
            element.AddHandler(Visual::HoldingEvent(), record);
        if ((watch & WatchManipulation) != 0)
            element.AddHandler(Visual::ManipulationEvent(), record);
    }

    static PointerInputContext Touch(PointerAction action, std::int32_t id, double x, double y, Visual* target = nullptr)
    {
        PointerInputContext point;
        point.action = action;
        point.pointerId = id;
        point.position = { x, y };
        point.type = PointerType::Touch;
        point.target = target;
        return point;
    }

    // One pointer frame at the current time.
    void Frame(std::vector<PointerInputContext> points)
    {
        const std::uint64_t frameId = gestures.BeginFrame();
        for (PointerInputContext& point : points) {
            point.root = window.get();
            point.timestamp = now;
            gestures.ProcessTouchPoint(frameId, point);
        }
        gestures.EndFrame(frameId);
    }

    void Tap(Visual& element, double x, double y, std::int64_t heldFor = 100 * GestureMs)
    {
        Frame({ Touch(PointerAction::Press, 1, x, y, &element) });
        now += heldFor;
        Frame({ Touch(PointerAction::Release, 1, x, y) });
    }
};

TEST(GestureRecognizer, AShortStillTouchTapsWithinTheDurationAndDistanceLimits)
{
    struct Case {
        const char* name;
        std::int64_t heldFor;
        double movedBy;
        bool taps;
    };
    const Case cases[] = {
        { "quick and still", 100 * GestureMs, 0.0, true },
        { "held exactly the tap duration", 500 * GestureMs, 0.0, true },
        { "one microsecond longer", 500 * GestureMs + 1, 0.0, false },
        { "moved exactly the tap distance", 100 * GestureMs, 8.0, true },
        { "moved further", 100 * GestureMs, 8.01, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GestureFixture fixture;
        auto element = fixture.Element(WatchTap);

        fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
        fixture.now += testCase.heldFor;
        fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10 + testCase.movedBy, 10) });

        std::vector<std::string> expected;
        if (testCase.taps)
            expected.push_back("element tapped @" + std::to_string(static_cast<int>(10 + testCase.movedBy)) + ",10");
        EXPECT_EQ(fixture.log, expected);
        EXPECT_EQ(fixture.gestures.GetTrackerCount(), 0u);
    }
}

TEST(GestureRecognizer, TheSecondOfTwoCloseTapsIsADoubleTapAndAThirdStartsAgain)
{
    struct Case {
        const char* name;
        std::int64_t gap;
        double secondX;
        bool doubles;
    };
    const Case cases[] = {
        { "close in time and place", 200 * GestureMs, 14, true },
        { "too late", 500 * GestureMs + 1, 10, false },
        { "too far", 100 * GestureMs, 18.5, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GestureFixture fixture;
        auto element = fixture.Element(WatchTap | WatchDoubleTap);

        fixture.Tap(*element, 10, 10, 0);
        fixture.now += testCase.gap;
        fixture.Tap(*element, testCase.secondX, 10, 0);
        fixture.now += 100 * GestureMs;
        fixture.Tap(*element, testCase.secondX, 10, 0);

        const std::string second = "element " + std::string(testCase.doubles ? "double tapped" : "tapped") + " @"
            + (testCase.secondX == 14 ? "14" : testCase.secondX == 10 ? "10" : "18.5") + ",10";
        const std::string third = std::string("element ") + (testCase.doubles ? "tapped" : "double tapped") + " @"
            + (testCase.secondX == 14 ? "14" : testCase.secondX == 10 ? "10" : "18.5") + ",10";
        EXPECT_EQ(fixture.log, (std::vector<std::string> { "element tapped @10,10", second, third }));
    }
}

TEST(GestureRecognizer, AStillTouchHoldsAfterTheDelayAndEndsTheHoldWithoutATap)
{
    struct Case {
        const char* name;
        std::function<void(GestureFixture&, Visual&)> afterHold;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "released",
            [](GestureFixture& fixture, Visual&) {
                fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10, 10) });
            },
            { "element holding started t=1500000", "element holding completed t=1600000" } },
        { "moved beyond the hold distance",
            [](GestureFixture& fixture, Visual&) {
                fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 1, 19, 10) });
                fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 19, 10) });
            },
            { "element holding started t=1500000", "element holding canceled t=1600000" } },
        { "joined by a second finger",
            [](GestureFixture& fixture, Visual& element) {
                fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 2, 12, 10, &element) });
                fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10, 10),
                    GestureFixture::Touch(PointerAction::Release, 2, 12, 10) });
            },
            { "element holding started t=1500000", "element holding canceled t=1600000" } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GestureFixture fixture;
        auto element = fixture.Element(WatchTap | WatchHolding);

        fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
        ASSERT_EQ(fixture.timers.PendingCount(), 1u);
        EXPECT_EQ(fixture.timers.armed[0].delayMs, 500);
        fixture.timers.FireAll();
        fixture.now += 600 * GestureMs;
        testCase.afterHold(fixture, *element);

        EXPECT_EQ(fixture.log, testCase.expected);
        EXPECT_EQ(fixture.gestures.GetTrackerCount(), 0u);
    }
}

TEST(GestureRecognizer, AWindowWithoutADispatcherRecognisesNoHoldButStillTaps)
{
    // A top level without presentation services says so by throwing.
    class WindowWithoutDispatcher : public FakeInputRoot {
    public:
        const DispatcherHandle* GetDispatcher() const override
        {
            throw std::logic_error("no presentation services");
        }
    };
    GestureFixture fixture;
    auto window = std::make_shared<WindowWithoutDispatcher>();
    window->AttachToVisualRoot(window.get());
    fixture.window = window;
    auto element = fixture.Element(WatchTap | WatchHolding);

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
    EXPECT_EQ(fixture.timers.armed.size(), 0u);
    fixture.now += 100 * GestureMs;
    fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10, 10) });

    EXPECT_EQ(fixture.log, std::vector<std::string> { "element tapped @10,10" });
}

TEST(GestureRecognizer, MovementOrASecondFingerBeforeTheDelayDisarmsTheHold)
{
    GestureFixture fixture;
    auto element = fixture.Element(WatchTap | WatchHolding);

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 2, 20, 10, element.get()) });
    EXPECT_EQ(fixture.timers.PendingCount(), 0u);
    fixture.timers.FireAll();
    fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10, 10),
        GestureFixture::Touch(PointerAction::Release, 2, 20, 10) });

    EXPECT_TRUE(fixture.log.empty()) << "two fingers neither hold nor tap";
}

TEST(GestureRecognizer, TranslationStartsAManipulationWhoseFirstFrameCarriesTheWholeDelta)
{
    GestureFixture fixture;
    auto element = fixture.Element(WatchTap | WatchManipulation, ManipulationComponents::Translate);

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
    fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 1, 12, 10) });
    EXPECT_TRUE(fixture.log.empty()) << "below the start distance";
    fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 1, 14, 10) });
    fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 1, 15, 13) });
    fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 15, 13) });

    const std::vector<std::string> expected {
        "element manipulation started n=1",
        "element manipulation delta n=1 d=(4,0) s=1 r=0 total=(4,0) s=1 r=0",
        "element manipulation delta n=1 d=(1,3) s=1 r=0 total=(5,3) s=1 r=0",
        "element manipulation completed n=0 total=(5,3) s=1 r=0",
    };
    EXPECT_EQ(fixture.log, expected) << "a manipulation never taps";
}

TEST(GestureRecognizer, APinchOnAScaleOnlyElementReportsOnlyScale)
{
    GestureFixture fixture;
    auto element = fixture.Element(WatchManipulation, ManipulationComponents::Scale);

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 0, 0, element.get()),
        GestureFixture::Touch(PointerAction::Press, 2, 100, 0, element.get()) });
    // Spread 50 -> 50.5: a ratio of 1.01 stays below the start threshold.
    fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 2, 101, 0) });
    EXPECT_TRUE(fixture.log.empty());
    // 50 -> 51, rotated and moved as well: only the scale counts.
    fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 2, 102, 30) });
    fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 0, 0),
        GestureFixture::Touch(PointerAction::Release, 2, 102, 30) });

    std::ostringstream ratio;
    ratio << std::hypot(102.0, 30.0) / 2.0 / 50.0;
    const std::vector<std::string> expected {
        "element manipulation started n=2",
        "element manipulation delta n=2 d=(0,0) s=" + ratio.str() + " r=0 total=(0,0) s=" + ratio.str() + " r=0",
        "element manipulation completed n=0 total=(0,0) s=" + ratio.str() + " r=0",
    };
    EXPECT_EQ(fixture.log, expected);
}

TEST(GestureRecognizer, CancellationEndsAManipulationAsCanceled)
{
    struct Case {
        const char* name;
        std::function<void(GestureFixture&, Visual&)> cancel;
        bool atOnce;
    };
    const Case cases[] = {
        { "cancel point",
            [](GestureFixture& fixture, Visual&) {
                fixture.Frame({ GestureFixture::Touch(PointerAction::Cancel, 1, 20, 10) });
            },
            false },
        { "capture lost",
            [](GestureFixture& fixture, Visual&) {
                fixture.Frame({ GestureFixture::Touch(PointerAction::CaptureLost, 1, 20, 10) });
            },
            false },
        { "target detached", [](GestureFixture& fixture, Visual& element) { fixture.gestures.CancelWithin(element); },
            true },
        { "root reset", [](GestureFixture& fixture, Visual&) { fixture.gestures.CancelForRoot(fixture.window.get()); },
            true },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        GestureFixture fixture;
        auto element = fixture.Element(WatchManipulation | WatchTap, ManipulationComponents::Translate);
        fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
        fixture.Frame({ GestureFixture::Touch(PointerAction::Move, 1, 20, 10) });
        fixture.log.clear();

        testCase.cancel(fixture, *element);

        const std::string contacts = testCase.atOnce ? "1" : "0";
        EXPECT_EQ(fixture.log,
            std::vector<std::string> { "element manipulation canceled n=" + contacts + " total=(10,0) s=1 r=0" });
        EXPECT_EQ(fixture.gestures.GetTrackerCount(), 0u);
        fixture.log.clear();
        fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 20, 10) });
        EXPECT_TRUE(fixture.log.empty()) << "no tap after a cancel";
    }
}

TEST(GestureRecognizer, DetachingOrResettingForgetsRememberedTaps)
{
    GestureFixture fixture;
    auto element = fixture.Element(WatchTap | WatchDoubleTap);
    fixture.Tap(*element, 10, 10);
    ASSERT_EQ(fixture.gestures.GetTapRecordCount(), 1u);
    fixture.gestures.CancelWithin(*element);
    EXPECT_EQ(fixture.gestures.GetTapRecordCount(), 0u);

    fixture.Tap(*element, 10, 10);
    fixture.gestures.CancelForRoot(fixture.window.get());
    EXPECT_EQ(fixture.gestures.GetTapRecordCount(), 0u);
    fixture.Tap(*element, 10, 10);
    EXPECT_EQ(fixture.log.back(), "element tapped @10,10") << "a forgotten tap makes no double tap";
}

TEST(GestureRecognizer, ContactsOnElementsWithoutGestureInterestMakeNoTracker)
{
    GestureFixture fixture;
    auto plain = fixture.Element(0);
    auto mouseTarget = fixture.Element(WatchTap);

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, plain.get()) });
    PointerInputContext mouse = GestureFixture::Touch(PointerAction::Press, 2, 10, 10, mouseTarget.get());
    mouse.type = PointerType::Mouse;
    fixture.Frame({ mouse });

    EXPECT_EQ(fixture.gestures.GetTrackerCount(), 0u);
}

TEST(GestureRecognizer, InvalidPlatformSettingsFallBackToTheDefaults)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    PlatformInputSettings reported { nan, -1.0, infinity, -infinity, nan, -0.5, -1, -500, -2 };
    GestureRecognizer gestures;
    gestures.SetPlatformSettings(std::make_shared<StubGestureSettings>(reported));

    const PlatformInputSettings settings = gestures.GetGestureSettings(PointerType::Touch);
    const PlatformInputSettings defaults;
    EXPECT_EQ(settings.TapMovementThreshold, defaults.TapMovementThreshold);
    EXPECT_EQ(settings.HoldMovementThreshold, defaults.HoldMovementThreshold);
    EXPECT_EQ(settings.PressMovementThreshold, defaults.PressMovementThreshold);
    EXPECT_EQ(settings.ManipulationTranslationThreshold, defaults.ManipulationTranslationThreshold);
    EXPECT_EQ(settings.ManipulationScaleThreshold, defaults.ManipulationScaleThreshold);
    EXPECT_EQ(settings.ManipulationRotationThreshold, defaults.ManipulationRotationThreshold);
    EXPECT_EQ(settings.TapMaxDuration, 500);
    EXPECT_EQ(settings.DoubleTapInterval, 500);
    EXPECT_EQ(settings.HoldDelay, 500);

    const PlatformInputSettings valid { 0.0, 1.0, 2.0, 3.0, 0.5, 45.0, 0, 7, 9 };
    gestures.SetPlatformSettings(std::make_shared<StubGestureSettings>(valid));
    const PlatformInputSettings kept = gestures.GetGestureSettings(PointerType::Pen);
    EXPECT_EQ(kept.TapMovementThreshold, 0.0);
    EXPECT_EQ(kept.ManipulationRotationThreshold, 45.0);
    EXPECT_EQ(kept.TapMaxDuration, 0);
    EXPECT_EQ(kept.HoldDelay, 9);
}

TEST(GestureRecognizer, HugeDurationsFromThePlatformDoNotOverflow)
{
    GestureFixture fixture;
    PlatformInputSettings settings;
    settings.TapMaxDuration = std::numeric_limits<std::int64_t>::max();
    settings.DoubleTapInterval = std::numeric_limits<std::int64_t>::max();
    settings.HoldDelay = std::numeric_limits<std::int64_t>::max();
    fixture.gestures.SetPlatformSettings(std::make_shared<StubGestureSettings>(settings));
    auto element = fixture.Element(WatchTap | WatchDoubleTap | WatchHolding);

    fixture.Tap(*element, 10, 10, 3'600'000 * GestureMs);
    fixture.now += 3'600'000 * GestureMs;
    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
    fixture.timers.FireAll();

    const std::vector<std::string> expected { "element tapped @10,10",
        "element holding started t=" + std::to_string(std::numeric_limits<std::int64_t>::max()) };
    EXPECT_EQ(fixture.log, expected);
}

TEST(GestureRecognizer, FrameAndGestureIdsSkipZeroWhenTheCountersWrap)
{
    GestureFixture fixture;
    std::vector<std::uint64_t> gestureIds;
    auto element = fixture.window->AddElement();
    element->AddHandler(Visual::TappedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        gestureIds.push_back(static_cast<GestureEventArgs&>(args).GetGestureId());
    });
    const std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    fixture.gestures.SetCounters(largest, largest);

    EXPECT_EQ(fixture.gestures.BeginFrame(), largest);
    EXPECT_EQ(fixture.gestures.BeginFrame(), 1u);
    fixture.Tap(*element, 1, 1);
    fixture.Tap(*element, 1, 1);
    EXPECT_EQ(gestureIds, (std::vector<std::uint64_t> { largest, 1 }));
}

TEST(GestureRecognizer, AHoldTimerThatOutlivesItsGestureOrTheRecognizerDoesNothing)
{
    GestureFixture fixture;
    auto element = fixture.Element(WatchHolding);
    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get()) });
    ASSERT_EQ(fixture.timers.armed.size(), 1u);
    std::function<void()> lateCallback = fixture.timers.armed[0].callback;

    fixture.Frame({ GestureFixture::Touch(PointerAction::Release, 1, 10, 10) });
    EXPECT_EQ(fixture.timers.PendingCount(), 0u) << "released before the delay";
    lateCallback();
    EXPECT_TRUE(fixture.log.empty());

    ManualHoldTimers timers;
    {
        GestureRecognizer gestures;
        gestures.SetDelayedCallbackScheduler(timers.Scheduler());
        PointerInputContext press = GestureFixture::Touch(PointerAction::Press, 1, 10, 10, element.get());
        press.root = fixture.window.get();
        const std::uint64_t frame = gestures.BeginFrame();
        gestures.ProcessTouchPoint(frame, press);
        gestures.EndFrame(frame);
        ASSERT_EQ(timers.armed.size(), 1u);
        lateCallback = timers.armed[0].callback;
    }
    EXPECT_EQ(timers.PendingCount(), 0u) << "destruction cancels armed timers";
    lateCallback();
    EXPECT_TRUE(fixture.log.empty());
}

TEST(GestureRecognizer, AThrowingHandlerKeepsTheFirstErrorAndTheFrameGoesOn)
{
    GestureFixture fixture;
    auto first = fixture.Element(0, ManipulationComponents::None, "first");
    auto second = fixture.Element(WatchTap, ManipulationComponents::None, "second");
    first->AddHandler(Visual::TappedEvent(), [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("first"); });
    second->AddHandler(Visual::TappedEvent(), [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("second"); });

    fixture.Frame({ GestureFixture::Touch(PointerAction::Press, 1, 1, 1, first.get()),
        GestureFixture::Touch(PointerAction::Press, 2, 5, 5, second.get()) });
    fixture.now += 10 * GestureMs;
    const std::uint64_t frame = fixture.gestures.BeginFrame();
    for (std::int32_t id : { 1, 2 }) {
        PointerInputContext release = GestureFixture::Touch(PointerAction::Release, id, id == 1 ? 1 : 5, id == 1 ? 1 : 5);
        release.root = fixture.window.get();
        release.timestamp = fixture.now;
        fixture.gestures.ProcessTouchPoint(frame, release);
    }

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.gestures.EndFrame(frame); }), "first");
    EXPECT_EQ(fixture.log, std::vector<std::string> { "second tapped @5,5" });
    EXPECT_EQ(fixture.gestures.GetTrackerCount(), 0u);
}

} // namespace
} // namespace Tovalin
