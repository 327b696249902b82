/*
 * Drives tab drags by raising drag-start, pointer-move and pointer-release events by hand, then
 * checks what the strip raises, marks and captures in answer. TabDragScene extends the shared tab
 * scene with a clock that the test moves and writes the strip's drag, reorder and tear-off events
 * into one log, so a test compares their order as well as their content. A test calls Begin on a
 * tab first, then Move and Release, and afterwards reads the log, the pseudo-classes and the
 * pointer's capture. Each scene is built afresh, so no drag state passes from one case to the
 * next.
 */
#include "tests/library/items/TabTestSupport.h"
#include "tests/support/ManualDelayedCallbacks.h"

#include "tovalin/library/buttons/Button.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/runtime/Dispatcher.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {
namespace {

// The names become the first word of a log entry, so the expected logs in the tests depend on
// their exact spelling.
std::string TabDragStateName(TabDragState state)
{
    switch (state) {
    case TabDragState::Started:
        return "Started";
    case TabDragState::Moved:
        return "Moved";
    case TabDragState::Completed:
        return "Completed";
    case TabDragState::Cancelled:
        return "Cancelled";
    }
    // Reached only by a value outside the four states; "?" matches no expected entry, so such a
    // state shows up as a differing log.
    return "?";
}

// Four 100-wide tabs in a 250-wide, 30-high strip at the window's origin,
// with a log of every drag event the strip raises.
struct TabDragScene : TabScene<TabStrip> {
    // The base has already built and laid out the empty strip when this body runs. The gesture
    // switches are set before any event is raised, and the tabs are added before the
    // subscriptions, so the log starts empty and holds only what the test itself causes.
    TabDragScene(bool reorder, bool tearOff)
        : TabScene<TabStrip>(250, 30)
    {
        root->dispatcher = &handle;
        strip->SetAutoScrollScheduler(clock.Scheduler());
        strip->SetCanReorderTabs(reorder);
        strip->SetCanTearOffTabs(tearOff);
        AddTabs(4, 100);
        subscriptions.push_back(strip->SubscribeHandler(TabStrip::TabDragStateChangedEvent(), [this](LogicalObject&, RoutedEventArgs& raised) {
            // The cast is unchecked: it relies on this event being raised with TabDragEventArgs
            // and nothing else, as do the casts in the two handlers below.
            const auto& args = static_cast<const TabDragEventArgs&>(raised);
            log.push_back(TabDragStateName(args.GetState()) + " " + std::to_string(args.GetIndex()));
            // Only drag state events update the position; the reorder and tear-off handlers leave
            // it as the last state event set it.
            lastPosition = args.GetPosition();
        }));
        subscriptions.push_back(strip->SubscribeHandler(TabStrip::TabReorderRequestedEvent(), [this](LogicalObject&, RoutedEventArgs& raised) {
            const auto& args = static_cast<const TabReorderRequestedEventArgs&>(raised);
            log.push_back("Reorder " + std::to_string(args.GetOldIndex()) + ">" + std::to_string(args.GetNewIndex()));
        }));
        subscriptions.push_back(strip->SubscribeHandler(TabStrip::TabTearOffRequestedEvent(), [this](LogicalObject&, RoutedEventArgs& raised) {
            const auto& args = static_cast<const TabTearOffRequestedEventArgs&>(raised);
            log.push_back("TearOff " + std::to_string(args.GetIndex()));
        }));
    }

    // Builds the arguments for one pointer event, raises it on the target and returns whether a
    // handler marked it handled. Begin passes that result on, so for a drag start true means that
    // the strip took the drag.
    bool Raise(Visual& target, const RoutedEventBase* event, Point at, PointerButton button = PointerButton::Left)
    {
        PointerEventArgs args(at, button, 1, &mouse, KeyModifier::None, false, PointerPointProperties {}, 0,
            WindowsKeyModifierRoles, root.get());
        target.RaiseEvent(event, args);
        return args.IsHandled();
    }
    bool Begin(Visual& source, Point at) { return Raise(source, Visual::DragStartingEvent(), at); }
    // Moves and releases are raised on the strip itself, whichever tab lies under the point; the
    // strip has to find the tab from the position alone.
    void Move(Point at) { Raise(*strip, Visual::PointerMovedEvent(), at); }
    void Release(Point at, PointerButton button = PointerButton::Left)
    {
        Raise(*strip, Visual::PointerReleasedEvent(), at, button);
    }

    // Must stay above handle, whose initialiser calls it: members are initialised in the order of
    // their declaration.
    Dispatcher dispatcher;
    DispatcherHandle handle = dispatcher.GetHandle();
    ManualDelayedCallbacks clock;
    // One pointer serves all events of a scene, so a test can ask it after the drag whether
    // anything still holds its capture.
    Pointer mouse { 1, nullptr, 1, PointerType::Mouse, true };
    std::vector<std::string> log;
    Point lastPosition;
    // Declared after log and lastPosition, so it is destroyed before them; the handlers write to
    // both through the captured scene.
    std::vector<Subscription> subscriptions;
};

// The strip is (0,0)-(250,30); a release more than 10 pixels outside tears off.
TEST(TabDrag, ReleaseAsksForAReorderOrATearOffByWhereThePointerEnds)
{
    struct Case {
        const char* name;
        bool reorder;
        bool tearOff;
        Point release;
        std::vector<std::string> log;
    };
    // The strip ends at x = 250 and y = 30, so y = 40 is exactly 10 outside and still reorders,
    // while y = 41 is 11 outside and tears off; -11 and 261 are the same step past the other
    // edges. A reorder goes by x: 150 lies in tab 1, which spans 100 to 200, hence "Reorder 0>1"
    // even at y = 80 when tearing off is disabled. The request comes after "Completed".
    const Case cases[] = {
        { "over the next tab", true, false, { 150, 15 }, { "Started 0", "Moved 0", "Completed 0", "Reorder 0>1" } },
        { "over the dragged tab", true, false, { 60, 15 }, { "Started 0", "Moved 0", "Completed 0" } },
        { "10 below still inside", true, true, { 150, 40 }, { "Started 0", "Moved 0", "Completed 0", "Reorder 0>1" } },
        { "11 below tears off", true, true, { 150, 41 }, { "Started 0", "Moved 0", "Completed 0", "TearOff 0" } },
        { "11 left tears off", true, true, { -11, 15 }, { "Started 0", "Moved 0", "Completed 0", "TearOff 0" } },
        { "11 above tears off", true, true, { 150, -11 }, { "Started 0", "Moved 0", "Completed 0", "TearOff 0" } },
        { "11 right tears off", true, true, { 261, 15 }, { "Started 0", "Moved 0", "Completed 0", "TearOff 0" } },
        { "far outside without tear-off reorders", true, false, { 150, 80 },
            { "Started 0", "Moved 0", "Completed 0", "Reorder 0>1" } },
        { "tear-off only never reorders", false, true, { 150, 15 }, { "Started 0", "Moved 0", "Completed 0" } },
        { "both off: no drag", false, false, { 150, 41 }, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabDragScene scene(c.reorder, c.tearOff);
        const bool began = scene.Begin(*scene.Tab(0), Point { 50, 15 });
        // Either gesture alone is enough for a drag to begin; with both off the start event stays
        // unhandled, and the move and release that follow must log nothing.
        EXPECT_EQ(began, c.reorder || c.tearOff);
        EXPECT_EQ(scene.Tab(0)->HasPseudoClass("dragging"), began);
        scene.Move(c.release);
        scene.Release(c.release);
        EXPECT_EQ(scene.log, c.log);
        EXPECT_FALSE(scene.strip->IsDragging());
        EXPECT_FALSE(scene.Tab(0)->HasPseudoClass("dragging"));
        EXPECT_EQ(scene.mouse.GetCaptured(), nullptr);
    }
}

TEST(TabDrag, MarksTheReorderTargetButNeverTheDraggedTab)
{
    TabDragScene scene(true, false);
    scene.Begin(*scene.Tab(0), Point { 50, 15 });
    EXPECT_FALSE(scene.Tab(0)->HasPseudoClass("reordertarget"));
    // Tab 1 spans 100 to 200, so 140 is over it.
    scene.Move(Point { 140, 15 });
    EXPECT_TRUE(scene.Tab(1)->HasPseudoClass("reordertarget"));
    EXPECT_EQ(scene.strip->GetReorderTargetIndex(), 1);
    scene.Move(Point { 40, 15 });
    EXPECT_FALSE(scene.Tab(1)->HasPseudoClass("reordertarget"));
    EXPECT_FALSE(scene.Tab(0)->HasPseudoClass("reordertarget"));
    // Back over the dragged tab, the target index is that tab's own index, 0, and not a "none"
    // value; only the mark is withheld.
    EXPECT_EQ(scene.strip->GetReorderTargetIndex(), 0);
}

TEST(TabDrag, CancelsOnEscapeItemsChangesAndLostCapture)
{
    struct Case {
        const char* name;
        std::function<void(TabDragScene&)> cancel;
        bool captureReleased;
    };
    // The scene allows reordering only, so switching that off leaves no gesture and must cancel.
    // Escape is sent with Shift held to show that the modifier does not matter. The last case
    // releases the capture itself, so its flag is false and the capture is not checked afterwards.
    const Case cases[] = {
        { "escape", [](TabDragScene& scene) { EXPECT_TRUE(scene.Key(Key::Escape, KeyModifier::Shift)); }, true },
        { "items change", [](TabDragScene& scene) { scene.AddTabs(1); }, true },
        { "both gestures switched off", [](TabDragScene& scene) { scene.strip->SetCanReorderTabs(false); }, true },
        { "template change", [](TabDragScene& scene) { scene.strip->SetTemplate(nullptr); scene.strip->ApplyTemplate(); }, true },
        { "capture lost", [](TabDragScene& scene) { scene.mouse.ReleaseCapture(); }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabDragScene scene(true, false);
        scene.Begin(*scene.Tab(0), Point { 50, 15 });
        // This point differs from the start point in both x and y, so a cancel that reported the
        // start position would be noticed below.
        scene.Move(Point { 140, 20 });
        // Kept from before the cancel, so the later check reads the very tab that was marked, even
        // where the cancel changes the items or the template.
        const std::shared_ptr<Control> target = scene.Tab(1);
        ASSERT_TRUE(target->HasPseudoClass("reordertarget"));
        c.cancel(scene);
        EXPECT_EQ(scene.log, (std::vector<std::string> { "Started 0", "Moved 0", "Cancelled 0" }));
        EXPECT_EQ(scene.lastPosition, (Point { 140, 20 })) << "cancelled where the pointer last was";
        EXPECT_FALSE(scene.strip->IsDragging());
        EXPECT_FALSE(target->HasPseudoClass("reordertarget"));
        if (c.captureReleased) {
            EXPECT_EQ(scene.mouse.GetCaptured(), nullptr);
        }
        // A later release is no drag's.
        scene.Release(Point { 140, 20 });
        EXPECT_EQ(scene.log.size(), 3u);
    }
}

TEST(TabDrag, ButtonsInsideATabAndOtherButtonsStartNoDrag)
{
    TabDragScene scene(true, true);
    auto close = std::make_shared<Button>();
    // The button becomes a visual child of the tab, so the start event comes from inside a tab and
    // is still refused.
    scene.Tab(0)->AddVisualChild(close);
    EXPECT_FALSE(scene.Begin(*close, Point { 50, 15 }));
    EXPECT_FALSE(scene.strip->IsDragging());

    ASSERT_TRUE(scene.Begin(*scene.Tab(0), Point { 50, 15 }));
    // The right button goes up over tab 1, where a left release would have asked for a reorder;
    // the drag has to survive it, which the next Begin relies on.
    scene.Release(Point { 150, 15 }, PointerButton::Right);
    EXPECT_TRUE(scene.strip->IsDragging()) << "a right release does not end the drag";
    EXPECT_FALSE(scene.Begin(*scene.Tab(1), Point { 150, 15 })) << "one drag at a time";
}

TEST(TabDrag, AFailingStartedHandlerEndsTheDragAndReachesTheCaller)
{
    TabDragScene scene(true, true);
    // The scene's own logging handler was subscribed earlier and stays in place; this one is added
    // to it for the same event.
    Subscription failing = scene.strip->SubscribeHandler(TabStrip::TabDragStateChangedEvent(),
        [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("handler failed"); });
    EXPECT_THROW(scene.Begin(*scene.Tab(0), Point { 50, 15 }), std::runtime_error);
    // The exception must not leave a half-begun drag behind: the dragging flag, the mark on the
    // tab and the capture are all taken back.
    EXPECT_FALSE(scene.strip->IsDragging());
    EXPECT_FALSE(scene.Tab(0)->HasPseudoClass("dragging"));
    EXPECT_EQ(scene.mouse.GetCaptured(), nullptr);
    // Without this the second Begin would throw again.
    failing.Reset();
    scene.log.clear();
    EXPECT_TRUE(scene.Begin(*scene.Tab(0), Point { 50, 15 })) << "a new drag can begin";
}

// Entering an edge zone scrolls a line at once, then every 50 ms while the
// offset changes; leaving the zone or reaching the end stops it.
TEST(TabDrag, AutoScrollStepsAtTheEdgesOnTheTimer)
{
    TabDragScene scene(true, false);
    // The four tabs are 400 wide in a 250-wide viewport, so the offset can run from 0 to 150.
    scene.Begin(*scene.Tab(1), Point { 150, 15 });
    // The right zone begins at 250 - 28 = 222, so 221 is just outside it and 230 inside.
    scene.Move(Point { 221, 15 });
    EXPECT_EQ(scene.viewer->GetOffset().x, 0.0) << "outside the 28-pixel zone";
    EXPECT_FALSE(scene.strip->IsAutoScrollTimerRunning());

    scene.Move(Point { 230, 15 });
    const double first = scene.viewer->GetOffset().x;
    EXPECT_GT(first, 0.0) << "one line at once";
    EXPECT_EQ(scene.strip->GetAutoScrollDirection(), 1);
    EXPECT_TRUE(scene.strip->IsAutoScrollTimerRunning());
    scene.Move(Point { 235, 15 });
    EXPECT_EQ(scene.viewer->GetOffset().x, first) << "moves within the zone add no steps";

    // 49 ms is one short of the interval; the single millisecond after it completes the 50 and
    // brings the second step.
    scene.clock.AdvanceMilliseconds(49);
    EXPECT_EQ(scene.viewer->GetOffset().x, first);
    scene.clock.AdvanceMilliseconds(1);
    EXPECT_GT(scene.viewer->GetOffset().x, first);

    // Time for a hundred more intervals, far more than the 150 pixels need, so the timer has to
    // stop by itself at the end.
    scene.clock.AdvanceMilliseconds(50 * 100);
    EXPECT_DOUBLE_EQ(scene.viewer->GetOffset().x, 150.0) << "stops at the end";
    EXPECT_FALSE(scene.strip->IsAutoScrollTimerRunning());
    EXPECT_EQ(scene.strip->GetAutoScrollDirection(), 0);

    // 10 lies in the left zone, below 28, and the offset of 150 leaves room to scroll back; 100
    // lies between the two zones.
    scene.Move(Point { 10, 15 });
    EXPECT_EQ(scene.strip->GetAutoScrollDirection(), -1);
    scene.Move(Point { 100, 15 });
    EXPECT_EQ(scene.strip->GetAutoScrollDirection(), 0) << "leaving the zone";
    EXPECT_FALSE(scene.strip->IsAutoScrollTimerRunning());
}

} // namespace
} // namespace Tovalin::Testing
