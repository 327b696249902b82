/*
 * Drives a thumb with synthetic pointer events and compares the drag events it raises with an
 * expected log. The fixture raises press, move and release straight on the thumb in window
 * coordinates, and handlers on the parent panel append one text line per drag event. Tests read
 * that log together with the dragging flag, the pressed pseudo-class and the pointer's capture,
 * and clear it to show that later input reports nothing. They cover a normal drag, a lost capture,
 * other buttons, a thumb that moves during its drag and a press without a pointer.
 */
#include "tovalin/controls/Panel.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"

#include "tests/support/FakeInputRoot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

// A thumb inside a panel at (10, 10) of a window, a real pointer to capture,
// and a log of the drag events as "started 0,0", "delta 2,0",
// "completed 0,0 canceled".
struct ThumbFixture {
    std::shared_ptr<Testing::FakeInputRoot> root = Testing::FakeInputRoot::Create("window");
    std::shared_ptr<Panel> parent = std::make_shared<Panel>();
    std::shared_ptr<Thumb> thumb = std::make_shared<Thumb>();
    // Initialised from root, so root has to stay declared above it. It is the element that takes
    // the capture away in the cancellation test.
    std::shared_ptr<Visual> other = root->AddElement();
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
    std::vector<std::string> log;
    std::vector<Subscription> subscriptions;

    ThumbFixture()
    {
        root->AddChild(parent);
        parent->AddChild(thumb);
        root->Arrange(Rect { 0, 0, 200, 200 });
        parent->Measure(Size { 100, 100 });
        parent->Arrange(Rect { 10, 10, 100, 100 });
        // With the panel at 10 the thumb covers window x 10 to 30, so a press at (20, 20) is at
        // its centre.
        PlaceThumbAt(0);
        Watch(Thumb::DragStartedEvent(), "started");
        Watch(Thumb::DragDeltaEvent(), "delta");
        Watch(Thumb::DragCompletedEvent(), "completed");
    }

    void PlaceThumbAt(double x)
    {
        thumb->Measure(Size { 20, 20 });
        thumb->Arrange(Rect { x, 0, 20, 20 });
    }

    // The handler captures this and writes to log, so the fixture must not be copied or moved
    // while subscribed. The static_cast holds only for events that carry ThumbDragEventArgs, as
    // the three drag events do.
    void Watch(const RoutedEventBase* event, std::string name)
    {
        // On the parent: the events bubble.
        subscriptions.push_back(parent->SubscribeHandler(event, [this, name](LogicalObject&, RoutedEventArgs& args) {
            const auto& drag = static_cast<ThumbDragEventArgs&>(args);
            log.push_back(name + " " + Format(drag.GetDelta()) + (drag.GetCanceled() ? " canceled" : ""));
        }));
    }

    // The cast cuts off fractions, so a delta of 0.5 would be logged as 0. Tests that compare the
    // log should move by whole units.
    static std::string Format(Point p)
    {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }

    // Raises a pointer event on the thumb in window coordinates; answers
    // whether it was handled.
    bool Raise(RoutedEventBase* event, Point at, PointerButton button = PointerButton::None)
    {
        PointerEventArgs args(at, button, 1, &pointer, KeyModifier::None, false, PointerPointProperties {}, 0,
            KeyModifierRoleMap {}, root.get());
        thumb->RaiseEvent(event, args);
        return args.IsHandled();
    }
    bool Press(Point at, PointerButton button = PointerButton::Left)
    {
        return Raise(Visual::PointerPressedEvent(), at, button);
    }
    bool Move(Point at) { return Raise(Visual::PointerMovedEvent(), at); }
    bool Release(Point at, PointerButton button = PointerButton::Left)
    {
        return Raise(Visual::PointerReleasedEvent(), at, button);
    }
};

TEST(Thumb, APressMovesAndReleaseReportIncrementalDeltasAndOneCompletion)
{
    ThumbFixture f;
    EXPECT_TRUE(f.Press({ 20, 20 }));
    EXPECT_TRUE(f.thumb->GetIsDragging());
    EXPECT_TRUE(f.thumb->HasPseudoClass("pressed"));
    EXPECT_EQ(f.pointer.GetCaptured(), f.thumb.get());
    // Each delta counts from the previous move, not from the press: 20 to 22, 24 and 26 gives 2,
    // 2, 2, where totals would read 2, 4, 6.
    for (double x : { 22.0, 24.0, 26.0 })
        EXPECT_TRUE(f.Move({ x, 20 }));
    EXPECT_TRUE(f.Move({ 26, 20 })) << "a move in place still reports";
    EXPECT_TRUE(f.Release({ 26, 20 }));

    const std::vector<std::string> expected { "started 0,0", "delta 2,0", "delta 2,0", "delta 2,0", "delta 0,0",
        "completed 0,0" };
    EXPECT_EQ(f.log, expected) << "the capture loss of the release completes nothing more";
    EXPECT_FALSE(f.thumb->GetIsDragging());
    EXPECT_FALSE(f.thumb->HasPseudoClass("pressed"));
    EXPECT_EQ(f.pointer.GetCaptured(), nullptr);

    f.log.clear();
    EXPECT_FALSE(f.Move({ 40, 20 })) << "no drag runs";
    EXPECT_FALSE(f.Release({ 40, 20 }));
    EXPECT_TRUE(f.log.empty());
}

TEST(Thumb, LosingTheCaptureCompletesTheDragAsCancelled)
{
    ThumbFixture f;
    f.Press({ 20, 20 });
    f.Move({ 23, 18 });
    // Capturing another element takes the pointer from the thumb, which must end the drag by
    // itself, as no release has reached it yet.
    ASSERT_TRUE(f.pointer.Capture(f.other.get()));

    const std::vector<std::string> expected { "started 0,0", "delta 3,-2", "completed 0,0 canceled" };
    EXPECT_EQ(f.log, expected);
    EXPECT_FALSE(f.thumb->GetIsDragging());
    EXPECT_FALSE(f.thumb->HasPseudoClass("pressed"));

    f.log.clear();
    EXPECT_FALSE(f.Move({ 30, 18 }));
    EXPECT_FALSE(f.Release({ 30, 18 })) << "a later release finds no drag";
    EXPECT_TRUE(f.log.empty());
}

TEST(Thumb, OnlyThePrimaryButtonStartsAndEndsADrag)
{
    ThumbFixture f;
    EXPECT_FALSE(f.Press({ 20, 20 }, PointerButton::Right));
    EXPECT_FALSE(f.thumb->GetIsDragging());
    EXPECT_TRUE(f.log.empty());

    f.Press({ 20, 20 });
    EXPECT_FALSE(f.Release({ 20, 20 }, PointerButton::Right));
    EXPECT_TRUE(f.thumb->GetIsDragging()) << "a secondary release leaves the drag running";
    EXPECT_TRUE(f.Press({ 30, 20 })) << "a second primary press restarts the drag";
    f.Move({ 31, 20 });
    // The restart logs a second start with no completion between the two. The delta 1,0 shows that
    // the origin moved to x 30; counted from the first press it would be 11,0.
    const std::vector<std::string> expected { "started 0,0", "started 0,0", "delta 1,0" };
    EXPECT_EQ(f.log, expected);
}

TEST(Thumb, DeltasFollowThePointerWhileTheParentMovesTheThumb)
{
    ThumbFixture f;
    double thumbX = 0;
    // The handler moves the thumb in the middle of the drag, as a track would. Deltas measured
    // against the thumb itself would shrink as it follows the pointer; measured in the parent they
    // are 5 + 7 + 13 = 25, the way from x 15 to 40.
    f.subscriptions.push_back(
        f.thumb->SubscribeHandler(Thumb::DragDeltaEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
            thumbX += static_cast<ThumbDragEventArgs&>(args).GetDelta().x;
            f.PlaceThumbAt(thumbX);
        }));
    f.Press({ 15, 20 });
    for (double x : { 20.0, 27.0, 40.0 })
        f.Move({ x, 20 });
    EXPECT_EQ(thumbX, 25.0) << "the deltas sum to the pointer's travel in the parent";
}

TEST(Thumb, ADragWithoutAPointerRunsWithoutCapture)
{
    ThumbFixture f;
    // These arguments name no pointer, unlike those built by Raise, so there is nothing to
    // capture. The drag must still start and complete.
    PointerEventArgs press(Point { 20, 20 }, PointerButton::Left);
    f.thumb->RaiseEvent(Visual::PointerPressedEvent(), press);
    EXPECT_TRUE(press.IsHandled());
    PointerEventArgs release(Point { 20, 20 }, PointerButton::Left);
    f.thumb->RaiseEvent(Visual::PointerReleasedEvent(), release);
    const std::vector<std::string> expected { "started 0,0", "completed 0,0" };
    EXPECT_EQ(f.log, expected);
}

} // namespace
} // namespace Tovalin
