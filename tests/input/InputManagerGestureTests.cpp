#include "PointerTestFixture.h"
#include "tests/support/ManualSteadyClock.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/GestureEventArgs.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakePointerPoint;
using Testing::TestPointerPoint;
using Testing::PointerTestRoot;

// A window with two side-by-side controls fed through a whole input
// manager: routing, pointer devices, pointer-over and gestures together.
struct GestureRoutingFixture {
    std::vector<std::string> log;
    Testing::ManualSteadyClock clock;
    InputManager input { clock };
    std::shared_ptr<PointerTestRoot> window = PointerTestRoot::Create("window", nullptr, Rect { 0, 0, 200, 100 });
    std::shared_ptr<Control> left = Add("left", Rect { 0, 0, 100, 100 });
    std::shared_ptr<Control> right = Add("right", Rect { 100, 0, 100, 100 });

    std::shared_ptr<Control> Add(const std::string& name, Rect slot)
    {
        auto control = std::make_shared<Control>();
        window->AddChild(control);
        control->Arrange(slot);
        auto record = [this, name](const char* what) {
            return [this, name, what](LogicalObject& current, RoutedEventArgs& args) {
                if (&current == args.GetSource())
                    log.push_back(name + " " + what);
            };
        };
        control->AddHandler(Visual::PointerReleasedEvent(), record("released"));
        control->AddHandler(Visual::PointerMovedEvent(), record("moved"));
        control->AddHandler(Visual::PointerEnteredEvent(), record("entered"));
        control->AddHandler(Visual::PointerExitedEvent(), record("exited"));
        control->AddHandler(Visual::TappedEvent(), record("tapped"));
        control->AddHandler(Visual::DragStartingEvent(), record("drag starting"));
        control->AddHandler(Visual::ManipulationEvent(), [this, name](LogicalObject&, RoutedEventArgs& args) {
            log.push_back(name + " manipulation " + std::to_string(static_cast<GestureEventArgs&>(args).GetState()));
        });
        return control;
    }

    void Send(TestPointerPoint wanted)
    {
        PointerInputPoint point = MakePointerPoint(wanted);
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        input.ProcessPointerFrame(window.get(), frame);
    }
};

TEST(InputManagerGestures, ATouchTapIsRaisedAfterThePointerEventsWithinTheTapDurationOfTheClock)
{
    struct Case {
        std::int64_t heldMs;
        bool taps;
    };
    for (const Case& testCase : { Case { 100, true }, Case { 501, false } }) {
        SCOPED_TRACE(testCase.heldMs);
        GestureRoutingFixture fixture;
        fixture.Send({ PointerAction::Press, 20, 20, PointerButton::Left, PointerType::Touch, 3 });
        fixture.clock.AdvanceMilliseconds(testCase.heldMs);
        fixture.Send({ PointerAction::Release, 20, 20, PointerButton::Left, PointerType::Touch, 3 });

        std::vector<std::string> expected { "left released" };
        if (testCase.taps)
            expected.push_back("left tapped");
        EXPECT_EQ(fixture.log, expected);
    }
}

TEST(InputManagerGestures, AMouseDragStartsAfterTheMoveReachedItsHandlers)
{
    GestureRoutingFixture fixture;
    fixture.Send({ PointerAction::Press, 20, 20, PointerButton::Left });
    fixture.Send({ PointerAction::Move, 26, 22 });
    fixture.Send({ PointerAction::Move, 40, 22 });

    const std::vector<std::string> expected { "left entered", "left moved", "left drag starting", "left moved" };
    EXPECT_EQ(fixture.log, expected);
}

// A control whose face is replaced under a still pointer (a new template after
// a theme switch) loses "pointerover" with its old face and shows it again once
// the frame's layout placed the new one; a pointer that left stays out.
TEST(InputManagerGestures, AStillPointerIsOverAReplacedFaceAgainAfterLayout)
{
    struct Case {
        const char* name;
        bool pointerLeft;
        bool overAfterLayout;
    };
    for (const Case& testCase : { Case { "still pointer", false, true }, Case { "pointer gone", true, false } }) {
        SCOPED_TRACE(testCase.name);
        GestureRoutingFixture fixture;
        auto face = std::make_shared<Visual>();
        fixture.left->AddChild(face);
        face->Arrange(Rect { 0, 0, 100, 100 });
        fixture.Send({ PointerAction::Move, 20, 20 });
        if (testCase.pointerLeft)
            fixture.Send({ PointerAction::Leave, 250, 20 });

        fixture.left->RemoveChild(face);
        fixture.input.OnElementDetached(*face);
        EXPECT_FALSE(fixture.left->HasPseudoClass("pointerover"));
        auto newFace = std::make_shared<Visual>();
        fixture.left->AddChild(newFace);
        int entered = 0;
        newFace->AddHandler(Visual::PointerEnteredEvent(), [&entered](LogicalObject&, RoutedEventArgs&) { ++entered; });
        newFace->Arrange(Rect { 0, 0, 100, 100 });

        fixture.input.RefreshPointerOverAfterLayout(fixture.window.get());
        EXPECT_EQ(fixture.left->HasPseudoClass("pointerover"), testCase.overAfterLayout);
        EXPECT_EQ(entered, testCase.overAfterLayout ? 1 : 0);
        // Evaluated once: a later frame raises nothing more.
        fixture.input.RefreshPointerOverAfterLayout(fixture.window.get());
        EXPECT_EQ(entered, testCase.overAfterLayout ? 1 : 0);
    }
}

TEST(InputManagerGestures, HoverMovesEnterAndLeaveControlsAndSetPointerOver)
{
    GestureRoutingFixture fixture;
    fixture.Send({ PointerAction::Move, 20, 20 });
    EXPECT_TRUE(fixture.left->HasPseudoClass("pointerover"));
    fixture.Send({ PointerAction::Move, 150, 20 });
    EXPECT_FALSE(fixture.left->HasPseudoClass("pointerover"));
    EXPECT_TRUE(fixture.right->HasPseudoClass("pointerover"));
    fixture.Send({ PointerAction::Leave, 250, 20 });

    const std::vector<std::string> expected { "left entered", "left moved", "left exited", "right entered",
        "right moved", "right exited" };
    EXPECT_EQ(fixture.log, expected);
    EXPECT_FALSE(fixture.right->HasPseudoClass("pointerover"));
}

TEST(InputManagerGestures, RemovingAnElementOrResettingTheRootCancelsItsGesturesAndPointerOver)
{
    for (bool reset : { false, true }) {
        SCOPED_TRACE(reset ? "root reset" : "element removed");
        GestureRoutingFixture fixture;
        fixture.left->SetValue(Visual::EnabledManipulationComponentsProperty(), ManipulationComponents::Translate);
        fixture.Send({ PointerAction::Move, 60, 50 });
        fixture.Send({ PointerAction::Press, 20, 20, PointerButton::Left, PointerType::Touch, 3 });
        fixture.Send({ PointerAction::Move, 30, 20, PointerButton::None, PointerType::Touch, 3 });
        ASSERT_EQ(fixture.log.back(), "left manipulation 2");
        fixture.log.clear();

        if (reset) {
            fixture.input.ResetInputRoot(fixture.window.get(), Point {});
        } else {
            fixture.window->RemoveChild(fixture.left);
            fixture.input.OnElementDetached(*fixture.left);
        }

        // A removed element no longer resolves, so only the reset reaches it with the cancellation.
        const std::vector<std::string> canceled { "left manipulation 4" };
        EXPECT_EQ(std::vector<std::string>(fixture.log.begin(), fixture.log.begin() + (reset ? 1 : 0)),
            (reset ? canceled : std::vector<std::string> {}));
        EXPECT_FALSE(fixture.left->HasPseudoClass("pointerover"));
        fixture.log.clear();
        fixture.Send({ PointerAction::Move, 40, 20, PointerButton::None, PointerType::Touch, 3 });
        fixture.Send({ PointerAction::Release, 40, 20, PointerButton::Left, PointerType::Touch, 3 });
        for (const std::string& entry : fixture.log)
            EXPECT_EQ(entry.find("manipulation"), std::string::npos) << entry;
    }
}

} // namespace
} // namespace Tovalin
