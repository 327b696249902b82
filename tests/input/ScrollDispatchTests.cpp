/*
 * Checks how InputManager routes scrolls and platform gestures: a single step goes to what lies
 * under it or to the element that captured the mouse, while a continuous one stays with the
 * element of its begin until it ends or is cancelled. The fixture sends input through Scroll and
 * Gesture, and handlers on its controls turn what arrives into log entries for the tests to
 * compare. As the tests use them, phase 0 is a lone step, 1 a begin, 2 an update, 3 an end and 4 a
 * cancel that the manager raises itself.
 */
#include "tests/support/FakeInputRoot.h"
#include "tests/support/ExceptionMessage.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/NativeGestureEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using ScrollLog = std::vector<std::string>;

// These match the slots in the fixture: x 50 falls in first (0 to 200), x 300 in second (200 to
// 400), and x 900 lies past both.
constexpr Point ScrollPointOverFirst { 50, 50 };
constexpr Point ScrollPointOverSecond { 300, 50 };
constexpr Point ScrollPointOverNothing { 900, 50 };

// A window with two controls side by side; each logs the scrolls and
// platform gestures raised on it as "<name> <phase> <delta>".
class ScrollDispatchTest : public ::testing::Test {
protected:
    ScrollDispatchTest()
    {
        content = PlaceScrollTarget("content", root.get(), Rect { 0, 0, 400, 200 });
        first = PlaceScrollTarget("first", content.get(), Rect { 0, 0, 200, 200 });
        second = PlaceScrollTarget("second", content.get(), Rect { 200, 0, 200, 200 });
    }

    std::shared_ptr<Control> PlaceScrollTarget(const std::string& name, Visual* parent, Rect bounds)
    {
        auto control = std::make_shared<Control>();
        parent->AddChild(control);
        control->Measure(Size { bounds.width, bounds.height });
        control->Arrange(bounds);
        control->AddHandler(Visual::ScrollEvent(), [this, name](LogicalObject& current, RoutedEventArgs& raw) {
            // Skips events that only pass through this control on their route, so a scroll on
            // first is not logged again by content.
            if (&current != raw.GetSource())
                return;
            const auto& args = static_cast<ScrollInputEventArgs&>(raw);
            // Logged before the throw below, so a delivery that fails still shows. The delta is
            // cut to a whole number: phase 2 with delta 5.0 on first gives "first 2 5".
            log.push_back(name + " " + std::to_string(args.GetPhase()) + " " + std::to_string(int(args.GetDelta().y)));
            if (auto handler = throwOn.find(name + " " + std::to_string(args.GetPhase())); handler != throwOn.end())
                throw std::runtime_error(handler->second);
        });
        control->AddHandler(Visual::NativeGestureEvent(), [this, name](LogicalObject& current, RoutedEventArgs& raw) {
            if (&current != raw.GetSource())
                return;
            const auto& args = static_cast<NativeGestureEventArgs&>(raw);
            // std::to_string prints six decimals here, hence entries such as "first gesture 1
            // 2.000000".
            log.push_back(name + " gesture " + std::to_string(args.GetPhase()) + " "
                + std::to_string(args.GetInput().scale));
        });
        return control;
    }

    // The defaults mean device 1 on the window. Running scrolls are kept apart by device and by
    // root, so a test that wants two at once has to name another of either.
    void Scroll(std::int32_t phase, std::uint64_t scrollId, Point position, double delta = 1.0,
        std::uint64_t deviceId = 1, IInputRoot* target = nullptr)
    {
        ScrollInputEvent input;
        input.header.deviceId = deviceId;
        input.phase = phase;
        input.scrollId = scrollId;
        input.position = position;
        input.deltaY = delta;
        manager.ProcessScrollInput(target != nullptr ? target : root.get(), input);
    }

    void Gesture(std::int32_t phase, std::uint64_t gestureId, Point position, double scale = 2.0)
    {
        NativeGestureInputEvent input;
        input.phase = phase;
        input.gestureId = gestureId;
        input.position = position;
        input.scale = scale;
        manager.ProcessNativeGesture(root.get(), input);
    }

    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<Control> content, first, second;
    ScrollLog log;
    // Maps "<name> <phase>", without the delta, to the message of the exception that the scroll
    // handler throws.
    std::map<std::string, std::string> throwOn;
    // Declared last, so it is destroyed before the elements, the root and the log.
    InputManager manager;
};

TEST_F(ScrollDispatchTest, SingleScrollInputGoesToTheTargetUnderItOrNowhere)
{
    struct Case {
        const char* name;
        std::int32_t phase;
        std::uint64_t scrollId;
        Point position;
        ScrollLog expected;
    };
    const Case cases[] = {
        { "discrete step over an element", 0, 0, ScrollPointOverFirst, { "first 0 1" } },
        { "discrete step over another", 0, 0, ScrollPointOverSecond, { "second 0 1" } },
        { "discrete step over nothing", 0, 0, ScrollPointOverNothing, {} },
        { "begin without an id", 1, 0, ScrollPointOverFirst, {} },
        { "update without an id", 2, 0, ScrollPointOverFirst, {} },
        { "update of a scroll that never began", 2, 9, ScrollPointOverFirst, {} },
        { "begin over nothing", 1, 5, ScrollPointOverNothing, {} },
    };
    for (const Case& c : cases) {
        log.clear();
        Scroll(c.phase, c.scrollId, c.position);
        EXPECT_EQ(log, c.expected) << c.name;
        // Nothing may stay running after a case, not even a begin that hit no element; this also
        // keeps the cases independent.
        EXPECT_EQ(manager.GetActiveScrollCount(), 0u) << c.name;
    }
}

TEST_F(ScrollDispatchTest, WheelStepsGoToTheElementThatCapturedTheMouse)
{
    const auto mouseButton = [&](PointerAction action, Point position) {
        PointerInputPoint point;
        point.action = action;
        point.position = position;
        point.changedButton = PointerButton::Left;
        point.pointerId = 1;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        manager.ProcessPointerFrame(root.get(), frame);
    };
    mouseButton(PointerAction::Press, ScrollPointOverFirst); // captures the mouse implicitly
    // The step is over second, but first still holds the capture. Delta 1 here and 2 after the
    // release tell the two steps apart in the log.
    Scroll(0, 0, ScrollPointOverSecond, 1);
    mouseButton(PointerAction::Release, ScrollPointOverFirst);
    Scroll(0, 0, ScrollPointOverSecond, 2);
    EXPECT_EQ(log, (ScrollLog { "first 0 1", "second 0 2" }));
}

TEST_F(ScrollDispatchTest, ContinuousScrollStaysWithTheElementOfItsBegin)
{
    // The deltas count up so that each log entry can be traced to its call; 5 must be missing.
    Scroll(1, 7, ScrollPointOverFirst, 1);
    Scroll(2, 7, ScrollPointOverSecond, 2);
    Scroll(9, 7, ScrollPointOverSecond, 3); // an unknown phase reaches the target and ends nothing
    Scroll(3, 7, ScrollPointOverSecond, 4);
    Scroll(2, 7, ScrollPointOverSecond, 5); // ended: ignored
    EXPECT_EQ(log, (ScrollLog { "first 1 1", "first 2 2", "first 9 3", "first 3 4" }));
    EXPECT_EQ(manager.GetActiveScrollCount(), 0u);
}

TEST_F(ScrollDispatchTest, ANewBeginOfTheSameDeviceCancelsItsRunningScrollFirst)
{
    Scroll(1, 7, ScrollPointOverFirst, 1, 1);
    Scroll(1, 8, ScrollPointOverFirst, 1, 2); // another device keeps its scroll
    // Device 1 goes from scroll 7 to 9: first gets a cancel with delta 0 before second gets the
    // begin. The update of 7 below then finds no scroll, while 8 on device 2 still reaches first
    // although its position is over second.
    Scroll(1, 9, ScrollPointOverSecond, 3, 1);
    Scroll(2, 7, ScrollPointOverSecond, 4, 1);
    Scroll(2, 8, ScrollPointOverSecond, 5, 2);
    EXPECT_EQ(log, (ScrollLog { "first 1 1", "first 1 1", "first 4 0", "second 1 3", "first 2 5" }));
    EXPECT_EQ(manager.GetActiveScrollCount(), 2u);
}

TEST_F(ScrollDispatchTest, AThrowingCancelStillLetsTheNewBeginThroughAndIsRethrown)
{
    Scroll(1, 7, ScrollPointOverFirst);
    // Matches the cancel that first receives when scroll 8 begins on the same device.
    throwOn["first 4"] = "cancel failed";
    EXPECT_EQ(Testing::ExceptionMessageOf([&] { Scroll(1, 8, ScrollPointOverSecond); }), "cancel failed");
    // The begin on second is logged although the cancel threw, so the exception comes out only
    // after the new scroll was delivered. Scroll 8 is then the one still running.
    EXPECT_EQ(log, (ScrollLog { "first 1 1", "first 4 0", "second 1 1" }));
    EXPECT_EQ(manager.GetActiveScrollCount(), 1u);
}

TEST_F(ScrollDispatchTest, RemovedTargetsEndTheirScrollsAndGestures)
{
    Scroll(1, 7, ScrollPointOverFirst);
    // Uses device 2, because another begin on device 1 would cancel scroll 7.
    Scroll(1, 8, ScrollPointOverSecond, 1, 2);
    Gesture(1, 3, ScrollPointOverFirst);
    log.clear();
    // While the element still stands, its scroll and gesture end with a cancel.
    manager.OnElementDetached(*first);
    // The gesture is cancelled before the scroll, and its cancel carries scale 1 instead of the 2
    // of its begin. Scroll 8 on second is not touched.
    EXPECT_EQ(log, (ScrollLog { "first gesture 4 1.000000", "first 4 0" }));
    // A removed element receives nothing more.
    content->RemoveChild(second);
    // Here second has already left the tree, so its scroll is dropped without a cancel.
    manager.OnElementDetached(*second);
    // Both updates lie over first, yet neither arrives: a lost target is not replaced by the
    // element under the position.
    Scroll(2, 8, ScrollPointOverFirst, 1, 2);
    Scroll(2, 7, ScrollPointOverFirst);
    EXPECT_EQ(log, (ScrollLog { "first gesture 4 1.000000", "first 4 0" }));
    EXPECT_EQ(manager.GetActiveScrollCount(), 0u);
    EXPECT_EQ(manager.GetActiveNativeGestureCount(), 0u);
}

TEST_F(ScrollDispatchTest, AResetEndsOnlyTheScrollsAndGesturesOfItsRoot)
{
    auto other = Testing::FakeInputRoot::Create("other");
    auto otherTarget = PlaceScrollTarget("otherTarget", other.get(), Rect { 0, 0, 100, 100 });
    Scroll(1, 7, ScrollPointOverFirst);
    // Same device and scroll id as the line above, but on another root, so it neither cancels nor
    // replaces the window's scroll.
    Scroll(1, 7, ScrollPointOverFirst, 1, 1, other.get());
    Gesture(1, 3, ScrollPointOverSecond);
    log.clear();
    manager.ResetInputRoot(root.get(), Point {});
    EXPECT_EQ(log, (ScrollLog { "second gesture 4 1.000000", "first 4 0" }));
    EXPECT_EQ(manager.GetActiveScrollCount(), 1u);
    // Input that arrives during a reset is dropped; the reset is over here.
    Scroll(2, 7, ScrollPointOverFirst, 2, 1, other.get());
    EXPECT_EQ(log.back(), "otherTarget 2 2");
}

TEST_F(ScrollDispatchTest, PlatformGesturesBindToTheirBeginAndANewBeginCancelsTheOld)
{
    // Phase 0 needs neither a begin nor an id and goes to the element under it.
    Gesture(0, 0, ScrollPointOverSecond, 1.5);
    Gesture(1, 3, ScrollPointOverFirst, 2.0);
    Gesture(2, 3, ScrollPointOverSecond, 3.0);
    // Cancels gesture 3 on first, with scale 1, before second sees this begin.
    Gesture(1, 4, ScrollPointOverSecond, 4.0);
    Gesture(3, 3, ScrollPointOverFirst, 5.0); // cancelled before: ignored
    // The end lies over first but goes to second, where gesture 4 began.
    Gesture(3, 4, ScrollPointOverFirst, 6.0);
    EXPECT_EQ(log, (ScrollLog { "second gesture 0 1.500000", "first gesture 1 2.000000", "first gesture 2 3.000000",
                       "first gesture 4 1.000000", "second gesture 1 4.000000", "second gesture 3 6.000000" }));
    EXPECT_EQ(manager.GetActiveNativeGestureCount(), 0u);
}

TEST_F(ScrollDispatchTest, UnhandledPlatformGesturesBecomeManipulationsOfTheirTarget)
{
    first->SetValue(Visual::EnabledManipulationComponentsProperty(), ManipulationComponents::Scale);
    first->AddHandler(Visual::ManipulationEvent(), [this](LogicalObject&, RoutedEventArgs& raw) {
        log.push_back("manipulation " + std::to_string(static_cast<const GestureEventArgs&>(raw).GetState()));
    });
    struct Case {
        const char* name;
        bool handled;
        ScrollLog manipulations;
    };
    const Case cases[] = {
        { "nobody handles the gesture", false, { "manipulation 1", "manipulation 2", "manipulation 3" } },
        { "a handler takes the gesture", true, {} },
    };
    std::uint64_t gestureId = 10;
    for (const Case& c : cases) {
        log.clear();
        // The fixture's own gesture handler never marks the event as handled, so c.handled alone
        // decides the case.
        auto handling = first->SubscribeHandler(Visual::NativeGestureEvent(),
            [&](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(c.handled); });
        // A fresh id for each case, 11 and then 12, so no case continues the gesture of the one
        // before.
        ++gestureId;
        for (const std::int32_t phase : { 1, 2, 3 }) {
            NativeGestureInputEvent input;
            input.phase = phase;
            input.gestureId = gestureId;
            input.position = ScrollPointOverFirst;
            input.components = 2;
            input.scale = 1.5;
            manager.ProcessNativeGesture(root.get(), input);
        }
        ScrollLog manipulations;
        for (const std::string& entry : log) {
            // The fixture also logs the gestures themselves, as in "first gesture 1 1.500000".
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            if (entry.rfind("manipulation", 0) == 0)
                manipulations.push_back(entry);
        }
        EXPECT_EQ(manipulations, c.manipulations) << c.name;
    }
}

} // namespace
} // namespace Tovalin
