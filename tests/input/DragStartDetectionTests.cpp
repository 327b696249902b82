/*
 * Checks when a pressed pointer that moves turns into a drag start. A suitable press makes the
 * gesture recognizer keep a candidate, and a later move that goes far enough raises the event on
 * the pressed element and uses the candidate up. Anything that ends the press first discards the
 * candidate silently. The fixture holds the window, the pointer and the recognizer, and turns
 * short calls into pointer input.
 */
#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/GestureRecognizer.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/PointerInputContext.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::FakeInputRoot;

// A mouse pressed on an element that listens for drag starts.
struct DragFixture {
    std::vector<std::string> log;
    std::shared_ptr<FakeInputRoot> window = FakeInputRoot::Create("window");
    std::shared_ptr<Visual> source = window->AddElement();
    std::shared_ptr<Visual> other = window->AddElement();
    Pointer pointer { 1, nullptr, 1, PointerType::Mouse, true };
    GestureRecognizer gestures;

    // Just the source listens. The other element stays without a handler, so the tests can use it
    // as a place where no drag may start.
    DragFixture() { Listen(*source); }

    void Listen(Visual& element)
    {
        element.AddHandler(Visual::DragStartingEvent(), [this](LogicalObject& current, RoutedEventArgs& raw) {
            const auto& args = static_cast<const PointerEventArgs&>(raw);
            std::ostringstream text;
            // The text records the position, whether the fixture's own pointer was passed along,
            // and whether the event came from a descendant, so one string comparison checks all
            // three.
            text << "drag at " << args.GetPosition().x << "," << args.GetPosition().y
                 << (args.GetPointer() == &pointer ? " with the pointer" : " without the pointer")
                 << (&current == args.GetSource() ? "" : " (bubbled)");
            log.push_back(text.str());
        });
    }

    PointerInputContext Point(PointerAction action, double x, double y, PointerButton button = PointerButton::None)
    {
        PointerInputContext point;
        point.root = window.get();
        point.action = action;
        point.position = { x, y };
        point.button = button;
        point.pointerId = 1;
        point.type = pointer.GetType();
        // The source is the default target. Press can replace it, but a move built here still
        // names the source.
        point.target = source.get();
        return point;
    }

    void Press(Visual* target = nullptr, PointerButton button = PointerButton::Left)
    {
        PointerInputContext press = Point(PointerAction::Press, 100, 100, button);
        if (target != nullptr)
            press.target = target;
        // The button state is set before the press is processed, because the recognizer reads it
        // on later moves and ends the candidate when the left button isn't down.
        pointer.SetPressedButtons(button == PointerButton::Left ? 1 : 4);
        gestures.ProcessDragPoint(press, &pointer);
    }

    // Offsets count from the press at 100,100 and don't add up: MoveBy(4, 4) followed by
    // MoveBy(20, 20) ends at 120,120.
    void MoveBy(double dx, double dy) { gestures.ProcessDragPoint(Point(PointerAction::Move, 100 + dx, 100 + dy), &pointer); }
};

TEST(DragStartDetection, AMoveFarEnoughInTheSumOfTheAxesStartsOneDrag)
{
    struct Case {
        double dx;
        double dy;
        bool starts;
    };
    // The threshold is 8, reached or passed by the sum of the absolute offsets. 4,4 and -3,-5 both
    // give 8 and start, while 7.99 doesn't. A straight-line distance would contradict the table,
    // since 4,4 is only about 5.66 long and starts, but 7.99 is longer and doesn't.
    const Case cases[] = {
        { 4, 4, true },
        { 5, 0, false },
        { -3, -5, true },
        { 0, 7.99, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.dx) + "," + std::to_string(testCase.dy));
        DragFixture fixture;
        fixture.Press();
        fixture.MoveBy(testCase.dx, testCase.dy);
        // The second move is far beyond the threshold. It starts the drag in rows where the first
        // didn't and must add nothing in the others, so every row ends with exactly one entry.
        fixture.MoveBy(20, 20);

        std::ostringstream first;
        first << "drag at " << 100 + testCase.dx << "," << 100 + testCase.dy << " with the pointer";
        // For -3,-5 the text is "drag at 97,95 with the pointer": the event reports the position
        // of the move that crossed the threshold, not that of the press.
        const std::vector<std::string> expected { testCase.starts ? first.str() : "drag at 120,120 with the pointer" };
        EXPECT_EQ(fixture.log, expected) << "one drag start per press";
        EXPECT_EQ(fixture.gestures.GetDragCandidateCount(), 0u);
    }
}

TEST(DragStartDetection, TheCandidateEndsWithoutADragWhenThePressIsOver)
{
    struct Case {
        const char* name;
        std::function<void(DragFixture&)> between;
    };
    const Case cases[] = {
        { "capture changed", [](DragFixture& fixture) { fixture.pointer.Capture(fixture.other.get()); } },
        { "left button released on a move",
            [](DragFixture& fixture) {
                fixture.pointer.SetPressedButtons(0);
                // The sum of this move is 1, well under the threshold, so it is the missing left
                // button that ends the candidate and not the distance.
                fixture.MoveBy(1, 0);
            } },
        { "released",
            [](DragFixture& fixture) {
                fixture.gestures.ProcessDragPoint(
                    fixture.Point(PointerAction::Release, 100, 100, PointerButton::Left), &fixture.pointer);
            } },
        { "left the window",
            [](DragFixture& fixture) {
                fixture.gestures.ProcessDragPoint(fixture.Point(PointerAction::Leave, 100, 100), &fixture.pointer);
            } },
        { "canceled",
            [](DragFixture& fixture) {
                fixture.gestures.ProcessDragPoint(fixture.Point(PointerAction::Cancel, 100, 100), &fixture.pointer);
            } },
        { "a move without the pointer",
            [](DragFixture& fixture) { fixture.gestures.ProcessDragPoint(fixture.Point(PointerAction::Move, 101, 100), nullptr); } },
        { "pressed again with the right button", [](DragFixture& fixture) { fixture.Press(nullptr, PointerButton::Right); } },
        { "source detached", [](DragFixture& fixture) { fixture.gestures.CancelWithin(*fixture.source); } },
        { "root reset", [](DragFixture& fixture) { fixture.gestures.CancelForRoot(fixture.window.get()); } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DragFixture fixture;
        fixture.Press();
        ASSERT_EQ(fixture.gestures.GetDragCandidateCount(), 1u);

        testCase.between(fixture);
        // The left button is set as pressed again, since some rows cleared or changed it. The move
        // of 30 would then start a drag if the candidate had survived, so an empty log proves that
        // it was gone.
        fixture.pointer.SetPressedButtons(1);
        fixture.MoveBy(30, 0);

        EXPECT_TRUE(fixture.log.empty());
        EXPECT_EQ(fixture.gestures.GetDragCandidateCount(), 0u);
    }
}

TEST(DragStartDetection, OnlyALeftPressOnAnEnabledElementWithAListenerOnItsRouteMakesACandidate)
{
    struct Case {
        const char* name;
        // The target is chosen by a function because each row gets its own fixture, and some rows
        // first have to add an element to it.
        std::function<Visual*(DragFixture&)> target;
        PointerType type;
        PointerButton button;
        bool candidate;
    };
    const Case cases[] = {
        { "listening element", [](DragFixture& fixture) { return fixture.source.get(); }, PointerType::Mouse,
            PointerButton::Left, true },
        { "pen tip", [](DragFixture& fixture) { return fixture.source.get(); }, PointerType::Pen, PointerButton::Left,
            true },
        { "right button", [](DragFixture& fixture) { return fixture.source.get(); }, PointerType::Mouse,
            PointerButton::Right, false },
        { "touch contact", [](DragFixture& fixture) { return fixture.source.get(); }, PointerType::Touch,
            PointerButton::Left, false },
        { "child of a listener", [](DragFixture& fixture) { return fixture.window->AddElement(fixture.source).get(); },
            PointerType::Mouse, PointerButton::Left, true },
        { "element without a listener", [](DragFixture& fixture) { return fixture.other.get(); }, PointerType::Mouse,
            PointerButton::Left, false },
        { "disabled control",
            [](DragFixture& fixture) -> Visual* {
                auto control = std::make_shared<Control>();
                // The local pointer ends with this function, so the raw pointer returned relies on
                // the tree to keep the control alive. The parent listens for drag starts, which
                // leaves the disabled state as the one reason for refusal.
                fixture.source->AddChild(control);
                control->SetIsEnabled(false);
                return control.get();
            },
            PointerType::Mouse, PointerButton::Left, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        DragFixture fixture;
        Visual* target = testCase.target(fixture);
        PointerInputContext press = fixture.Point(PointerAction::Press, 100, 100, testCase.button);
        // The fixture's pointer stays a mouse in all rows. The pen row is accepted and the touch
        // row refused on the type in the input, so that is the type the recognizer goes by.
        press.type = testCase.type;
        press.target = target;

        fixture.gestures.ProcessDragPoint(press, &fixture.pointer);

        EXPECT_EQ(fixture.gestures.GetDragCandidateCount(), testCase.candidate ? 1u : 0u);
    }
}

TEST(DragStartDetection, ASourceThatLeftItsTreeBeforeTheThresholdGetsNoEvent)
{
    DragFixture fixture;
    fixture.Press();
    // The recognizer isn't told of the removal, unlike in the detached row above, so it has to
    // notice by itself when the move of 10 passes the threshold. The fixture still owns the
    // source, so the element is alive but outside the tree.
    fixture.window->RemoveChild(fixture.source);

    fixture.MoveBy(10, 0);

    EXPECT_TRUE(fixture.log.empty());
    EXPECT_EQ(fixture.gestures.GetDragCandidateCount(), 0u);
}

} // namespace
} // namespace Tovalin
