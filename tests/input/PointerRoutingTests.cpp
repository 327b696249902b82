/*
 * Sends pointer frames through a PointerFixture and checks what the input code makes of them: the
 * pointer's buttons and contact, the root it belongs to, the element that gets each event, and how
 * many hit tests were needed. Hooks on the window and the input object (filter, preview,
 * onPointerOver, onLeave) let a test step in at a chosen stage, and a shared log records the order
 * of results. Most tests are tables. Where the rows form one sequence they share a fixture and
 * their order matters; where they are separate cases each row builds its own.
 */
#include "PointerTestFixture.h"
#include "tests/support/ExceptionMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::PointerFixture;
using Testing::TestPointerPoint;
using Testing::PointerTestRoot;

TEST(PointerRouting, ButtonsAndContactFollowThePointsUnlessThePlatformReportsThem)
{
    struct Step {
        PointerType type;
        PointerAction action;
        PointerButton button;
        // Reported by the platform when the validity bits are set.
        std::uint16_t validity;
        // These two values are sent with each step but count only when validity carries the
        // matching bits; otherwise the state comes from the actions so far.
        std::uint8_t reportedButtons;
        bool reportedContact;
        // Expected mask, with left as 1 and right as 4: pressing both gives 5, releasing left
        // leaves 4, and releasing right leaves 0.
        std::uint8_t buttons;
        bool inContact;
    };
    using enum PointerAction;
    constexpr auto Mouse = PointerType::Mouse;
    constexpr auto Pen = PointerType::Pen;
    constexpr auto Touch = PointerType::Touch;
    constexpr auto Left = PointerButton::Left;
    constexpr auto Right = PointerButton::Right;
    constexpr auto NoButton = PointerButton::None;
    constexpr std::uint16_t Reported = PointerPropertyValidity::PressedButtons | PointerPropertyValidity::InContact;
    // Rows continue the state of earlier rows for the same pointer type, so they cannot be
    // reordered freely. The Cancel row shows the one split: the reported buttons 2 are dropped to
    // 0, yet the reported contact stays true.
    const std::vector<Step> steps {
        { Mouse, Press, Left, 0, 0, false, 1, true },
        { Mouse, Press, Right, 0, 0, false, 5, true },
        { Mouse, Release, Left, 0, 0, false, 4, true },
        { Mouse, Move, Left, 0, 0, false, 4, true }, // a move changes no button
        { Mouse, Release, Right, 0, 0, false, 0, false },
        { Pen, Press, Right, 0, 0, false, 4, false }, // a barrel button touches nothing
        { Pen, Press, Left, 0, 0, false, 5, true },   // the tip does
        { Pen, Release, Right, 0, 0, false, 1, true },
        { Pen, Move, NoButton, Reported, 2, true, 2, true },
        { Mouse, Cancel, NoButton, Reported, 2, true, 0, true },
        { Touch, Press, Left, 0, 0, false, 1, true },
        { Touch, Move, NoButton, 0, 0, false, 1, true },
    };
    PointerFixture fixture;
    std::vector<PointerPointProperties> filtered;
    // The filter must already see the final buttons and contact, so its copies are held to the
    // same values as the pointer. Returning false leaves the point unclaimed.
    fixture.window->filter = [&](const PointerInputFilterEvent& event) {
        filtered.push_back(event.point->properties);
        return false;
    };
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        // All three types use id 4, so a pointer is told apart by its type as well as its id.
        PointerInputPoint point = Testing::MakePointerPoint({ step.action, 10, 10, step.button, step.type, 4 });
        point.properties.validityMask = step.validity;
        point.properties.pressedButtons = step.reportedButtons;
        point.properties.inContact = step.reportedContact;
        PointerInputFrame frame;
        // The frame only points at the local point, which therefore has to live until the call
        // returns.
        frame.points = &point;
        frame.count = 1;
        fixture.input.ProcessPointerFrame(fixture.window.get(), frame);

        Pointer* pointer = fixture.FindPointer(step.type, 4);
        ASSERT_NE(pointer, nullptr) << "step " << index;
        EXPECT_EQ(pointer->GetPressedButtons(), step.buttons) << "step " << index;
        EXPECT_EQ(pointer->IsInContact(), step.inContact) << "step " << index;
        // Exactly one filter call per step; this also guarantees that back() below has an element.
        ASSERT_EQ(filtered.size(), index + 1);
        EXPECT_EQ(filtered.back().pressedButtons, step.buttons) << "step " << index;
        EXPECT_EQ(filtered.back().inContact, step.inContact) << "step " << index;
        // Both bits are set even for steps that sent a mask of 0, so a filter can read the two
        // fields without knowing who supplied them.
        EXPECT_EQ(filtered.back().validityMask & Reported, Reported) << "step " << index;
    }
}

TEST(PointerRouting, APressedPointerKeepsTheRootWhereThePressBegan)
{
    PointerFixture fixture;
    // The popup is a second root with the same log, created with the window as its last argument.
    auto popup = PointerTestRoot::Create("popup", &fixture.log, Rect { 0, 0, 50, 50 }, fixture.window.get());
    struct Step {
        PointerTestRoot* root;
        PointerAction action;
        PointerButton button;
        // Name of the root the pointer belongs to after the step, not of the root that delivered
        // it.
        const char* lastRoot;
    };
    // A move through the popup during the press leaves the pointer with the window. The release
    // ends that hold, so the popup that delivered it becomes the last root, and the next move goes
    // back to the window.
    const std::vector<Step> steps {
        { fixture.window.get(), PointerAction::Press, PointerButton::Left, "window" },
        { popup.get(), PointerAction::Move, PointerButton::None, "window" },
        { fixture.window.get(), PointerAction::Move, PointerButton::None, "window" },
        { popup.get(), PointerAction::Release, PointerButton::Left, "popup" },
        { fixture.window.get(), PointerAction::Move, PointerButton::None, "window" },
    };
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        fixture.Send(step.root, { { step.action, 10, 10, step.button } });
        auto* last = dynamic_cast<PointerTestRoot*>(fixture.FindPointer(PointerType::Mouse)->GetLastRoot());
        // Stops here when there is no last root or it is of another type, since the name is read
        // next.
        ASSERT_NE(last, nullptr) << "step " << index;
        EXPECT_EQ(last->name, step.lastRoot) << "step " << index;
    }
}

TEST(PointerRouting, HoverMovesReuseTheCachedHitWhileThePointStaysOnThatElementAlone)
{
    PointerFixture fixture;
    auto panel = fixture.Add("panel", Rect { 0, 0, 100, 100 });
    fixture.Add("button", Rect { 10, 10, 20, 20 }, panel.get());
    // A later sibling over the panel's lower right part.
    fixture.Add("overlay", Rect { 50, 50, 100, 100 });
    std::string target;
    // Listening on the window catches moves for whichever element was hit; the event source tells
    // which one it was.
    fixture.window->AddHandler(Visual::PointerMovedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        target = fixture.NameOf(dynamic_cast<const Visual*>(args.GetSource()));
    });
    struct Step {
        PointerAction action;
        // Used for both x and y, so the steps walk along the diagonal.
        double at;
        const char* target;
        // Hit tests expected for this step alone.
        int hitTests;
    };
    // The button covers 10 to 30 and the overlay starts at 50. Thus 5 and 6 are on the panel
    // alone, 15 is on its child, 45 is back on the panel, and 55 is inside the panel's bounds but
    // under the overlay. Bounds alone are therefore not enough to reuse a hit.
    const std::vector<Step> steps {
        { PointerAction::Move, 5, "panel", 1 },
        { PointerAction::Move, 6, "panel", 0 },
        { PointerAction::Move, 15, "button", 1 }, // a child of the cached element
        { PointerAction::Move, 16, "button", 0 },
        { PointerAction::Move, 45, "panel", 1 },
        { PointerAction::Move, 55, "overlay", 1 }, // on the panel, under the overlay
        { PointerAction::Move, 56, "overlay", 0 },
        { PointerAction::Press, 57, "overlay", 1 }, // presses and releases drop the cache
        { PointerAction::Release, 57, "overlay", 1 },
        { PointerAction::Move, 58, "overlay", 1 },
    };
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const PointerButton button = step.action == PointerAction::Move ? PointerButton::None : PointerButton::Right;
        fixture.window->hitTests = 0;
        // A value that no element has, so a move that reaches no handler fails the comparison
        // instead of passing on the previous target.
        target = "none";
        fixture.Send({ step.action, step.at, step.at, button });
        // The handler listens to moves only, so for presses and releases just the hit test count
        // is compared.
        if (step.action == PointerAction::Move) {
            EXPECT_EQ(target, step.target) << "step " << index;
        }
        EXPECT_EQ(fixture.window->hitTests, step.hitTests) << "step " << index;
    }
}

// The cached hover hit answers for the tree as it is now: a change that puts
// a sibling over the point between two moves gives that sibling the second.
TEST(PointerRouting, AHoverMoveFindsASiblingThatAChangeBroughtOverTheCachedHit)
{
    struct Case {
        const char* change;
        // Beside the pointer above the target, or under the pointer below it.
        bool coverBelowTarget;
        // Takes both the fixture and the cover because one row changes the window and the others
        // change the cover.
        std::function<void(PointerFixture&, Visual& cover)> apply;
    };
    // The pointer stays near x 190. The cover is 20 wide at x 0, and the first three rows bring it
    // to 180 to 200 by mirroring, arranging or translating it. In the last row it is there from
    // the start but under the target, until its z-index rises.
    const std::vector<Case> cases {
        { "the window flows right to left", false,
            [](PointerFixture& fixture, Visual&) { fixture.window->SetFlowDirection(FlowDirection::RightToLeft); } },
        { "the cover moves", false, [](PointerFixture&, Visual& cover) { cover.Arrange(Rect { 180, 0, 20, 100 }); } },
        { "the cover turns", false,
            [](PointerFixture&, Visual& cover) {
                cover.SetValue(Visual::RenderTransformProperty(), Matrix::Translation(180, 0));
            } },
        { "the cover rises", true, [](PointerFixture&, Visual& cover) { cover.SetZIndex(2); } },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        auto panel = fixture.Add("panel", Rect { 0, 0, 200, 100 });
        std::shared_ptr<Visual> cover;
        // Siblings added later lie on top, so the order of the two calls decides whether the cover
        // starts below or above the target.
        if (row.coverBelowTarget)
            cover = fixture.Add("cover", Rect { 180, 0, 20, 100 }, panel.get());
        fixture.Add("target", Rect { 0, 0, 200, 100 }, panel.get());
        if (!row.coverBelowTarget)
            cover = fixture.Add("cover", Rect { 0, 0, 20, 100 }, panel.get());
        // Keeps the occlusion test on for the target in every case.
        fixture.Add("corner", Rect { 0, 0, 5, 5 }, panel.get());
        std::string target;
        fixture.window->AddHandler(Visual::PointerMovedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
            target = fixture.NameOf(dynamic_cast<const Visual*>(args.GetSource()));
        });
        // The first move finds the target and the second, one unit on, can reuse that hit, so a
        // cached answer exists when the tree changes.
        fixture.Send({ PointerAction::Move, 190, 50 });
        fixture.Send({ PointerAction::Move, 191, 50 });
        ASSERT_EQ(target, "target") << row.change;

        row.apply(fixture, *cover);
        // 192 is still inside the target, so only the change to the tree can give another answer.
        fixture.Send({ PointerAction::Move, 192, 50 });

        EXPECT_EQ(target, "cover") << row.change;
    }
}

TEST(PointerRouting, ACachedHitWhoseElementLeftTheTreeIsDropped)
{
    PointerFixture fixture;
    auto panel = fixture.Add("panel", Rect { 0, 0, 100, 100 });
    auto button = fixture.Add("button", Rect { 10, 10, 20, 20 }, panel.get());
    fixture.Send({ PointerAction::Move, 15, 15 });
    panel->RemoveChild(button);
    // Reset after the removal, so that only the next move is counted.
    fixture.window->hitTests = 0;

    // The point lies where the button was, so a hit kept by its old bounds would need no new test.
    fixture.Send({ PointerAction::Move, 16, 16 });

    EXPECT_EQ(fixture.window->hitTests, 1);
}

TEST(PointerRouting, APressThatAPopupConsumesReachesNoElement)
{
    struct Case {
        const char* name;
        PointerType type;
        // What the window's preview hook returns for the press: 1 for consumed, 2 for a popup that
        // was dismissed while the press goes on, 0 for nothing open.
        std::int32_t answer;
        std::vector<std::string> log;
        // A consumed press drops the touch or pen pointer, while the mouse pointer stays known.
        bool pointerKept;
    };
    const std::vector<Case> cases {
        { "consumed touch", PointerType::Touch, 1, {}, false },
        { "consumed pen", PointerType::Pen, 1, {}, false },
        { "consumed mouse", PointerType::Mouse, 1, {}, true },
        { "dismissed", PointerType::Touch, 2, { "canvas pressed dismissed" }, true },
        { "nothing open", PointerType::Touch, 0, { "canvas pressed" }, true },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
        canvas->AddHandler(Visual::PointerPressedEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
            // The cast relies on pressed events carrying PointerEventArgs.
            const bool dismissed = static_cast<PointerEventArgs&>(args).GetDismissedPopup();
            fixture.log.push_back(std::string("canvas pressed") + (dismissed ? " dismissed" : ""));
        });
        fixture.window->preview = [&](PointerButton, Point) { return row.answer; };

        fixture.Send({ PointerAction::Press, 10, 10, PointerButton::Left, row.type, 6 });

        std::vector<std::string> pressLog;
        for (const std::string& entry : fixture.log) {
            // A search from position 0 that returns 0 is a prefix test; it keeps the canvas
            // entries and leaves out whatever else was logged.
            if (entry.rfind("canvas", 0) == 0)
                pressLog.push_back(entry);
        }
        EXPECT_EQ(pressLog, row.log) << row.name;
        EXPECT_EQ(fixture.FindPointer(row.type, 6) != nullptr, row.pointerKept) << row.name;
    }
}

TEST(PointerRouting, ATargetThatPointerOverHandlersRemoveIsHitTestedAgain)
{
    PointerFixture fixture;
    auto panel = fixture.Add("panel", Rect { 0, 0, 100, 100 });
    auto button = fixture.Add("button", Rect { 0, 0, 50, 50 }, panel.get());
    fixture.Watch(*panel);
    // This hook runs after the hit test and before the press is routed, so removing the button
    // here makes the target just found stale.
    fixture.input.onPointerOver = [&](Pointer&, Visual* target) {
        if (target == button.get())
            panel->RemoveChild(button);
    };

    fixture.Send({ PointerAction::Press, 10, 10, PointerButton::Right });

    // The first test finds the button; the second, after its removal, finds the panel at the same
    // point, which then gets the press.
    EXPECT_EQ(fixture.window->hitTests, 2);
    const std::vector<std::string> expected { "panel pressed tunnel", "panel pressed" };
    EXPECT_EQ(fixture.log, expected);
}

TEST(PointerRouting, AFailingPointerOverStepStopsThePointUnlessItIsARelease)
{
    struct Case {
        PointerAction action;
        PointerButton button;
        std::vector<std::string> log;
    };
    // Only the release still reaches the canvas, so an element that saw a press also sees its end.
    // The exception is reported to the caller in all three rows.
    const std::vector<Case> cases {
        { PointerAction::Move, PointerButton::None, {} },
        { PointerAction::Press, PointerButton::Right, {} },
        { PointerAction::Release, PointerButton::Right, { "canvas released" } },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
        // This press gives the release row a button to let go of. Watching and failing start
        // afterwards, so it neither logs nor throws.
        fixture.Send({ PointerAction::Press, 10, 10, PointerButton::Right });
        fixture.Watch(*canvas);
        fixture.input.onPointerOver = [](Pointer&, Visual*) { throw std::runtime_error("pointer-over failed"); };

        EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.Send({ row.action, 10, 10, row.button }); }),
            "pointer-over failed");
        EXPECT_EQ(fixture.log, row.log) << static_cast<int>(row.action);
    }
}

TEST(PointerRouting, AClaimedPointIsHitTestedNowhereAndCancelsItsGesture)
{
    PointerFixture fixture;
    fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    std::vector<PointerAction> gestureActions;
    fixture.input.onTouchPoint = [&](const PointerInputContext& context) { gestureActions.push_back(context.action); };
    // Claims the points of pointer 9 only; pointer 8 takes the normal path for comparison.
    fixture.window->filter = [](const PointerInputFilterEvent& event) { return event.point->pointerId == 9; };

    fixture.Send({ PointerAction::Press, 10, 10, PointerButton::Left, PointerType::Touch, 9 });
    // The counter is not reset between the two presses, so the 1 below belongs wholly to pointer
    // 8.
    EXPECT_EQ(fixture.window->hitTests, 0);
    fixture.Send({ PointerAction::Press, 10, 10, PointerButton::Left, PointerType::Touch, 8 });
    EXPECT_EQ(fixture.window->hitTests, 1);

    // The claimed press reaches the gesture step as a Cancel, and the unclaimed one as the Press
    // it was.
    const std::vector<PointerAction> expected { PointerAction::Cancel, PointerAction::Press };
    EXPECT_EQ(gestureActions, expected);
}

TEST(PointerRouting, AFrameThatArrivesWhileAWindowIsResetIsDroppedWhole)
{
    PointerFixture fixture;
    auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
    fixture.Watch(*canvas);
    bool sent = false;
    // This hook runs in the middle of the reset, which is when the frame has to arrive.
    fixture.input.onLeave = [&] {
        sent = true;
        fixture.Send(fixture.window.get(),
            { { PointerAction::Press, 10, 10, PointerButton::Left },
                { PointerAction::Release, 10, 10, PointerButton::Left } });
    };

    fixture.input.ResetInputRoot(fixture.window.get(), Point {});

    // Without this check the expectations below would also hold if the hook had never run.
    ASSERT_TRUE(sent);
    EXPECT_TRUE(fixture.log.empty());
    EXPECT_EQ(fixture.window->hitTests, 0);
    // The frame held a left press, so a dropped frame must leave no capture behind.
    EXPECT_EQ(fixture.CapturedName(), "none");
}

TEST(PointerRouting, AFrameWithoutARootIsDropped)
{
    PointerFixture fixture;
    fixture.Send(nullptr, { { PointerAction::Press, 10, 10, PointerButton::Left, PointerType::Touch, 2 } });

    // The frame is dropped before a pointer is made for it, and the input is not left busy.
    EXPECT_EQ(fixture.FindPointer(PointerType::Touch, 2), nullptr);
    EXPECT_FALSE(fixture.input.IsBusy());
}

TEST(PointerRouting, EveryPointOfAFrameRunsWhateverItsHandlersDo)
{
    struct Case {
        const char* name;
        // Runs in the handlers of the canvas with the fixture and the event seen.
        std::function<void(PointerFixture&, const std::string&)> handler;
        std::vector<std::string> log;
        // Message of the exception that reaches the sender, or the placeholder text when there is
        // none.
        const char* failure;
    };
    const std::vector<Case> cases {
        { "raises input",
            [](PointerFixture& fixture, const std::string& what) {
                // The move raised here waits until the frame is done: its entry, "canvas moved
                // 50", comes after the release and the lost capture.
                if (what == "pressed")
                    fixture.Send({ PointerAction::Move, 50, 50 });
            },
            { "canvas pressed tunnel", "window capture 1", "window changed 1", "canvas pressed", "canvas moved",
                "canvas released", "window release 1", "canvas lost", "window changed 1", "canvas moved 50" },
            "<no exception>" },
        { "throws",
            [](PointerFixture&, const std::string& what) {
                // Two handlers throw, but the move and release still run, and the caller gets the
                // first failure, "press failed", not the second.
                if (what == "pressed")
                    throw std::runtime_error("press failed");
                if (what == "moved")
                    throw std::runtime_error("move failed");
            },
            { "canvas pressed tunnel", "window capture 1", "window changed 1", "canvas pressed", "canvas moved",
                "canvas released", "window release 1", "canvas lost", "window changed 1" },
            "press failed" },
        { "removes its element",
            [](PointerFixture& fixture, const std::string& what) {
                // The canvas goes while the press is still tunneling. It gets the bubbling press
                // on the route already under way, but no capture follows, and the move and release
                // no longer reach it.
                if (what == "pressed tunnel")
                    fixture.window->RemoveChild(fixture.window->GetVisualChildren().front());
            },
            { "canvas pressed tunnel", "canvas pressed" }, "<no exception>" },
        { "resets the window",
            [](PointerFixture& fixture, const std::string& what) {
                // The reset gives up the capture and leaves within the press. The remaining points
                // still arrive at the canvas, but with no capture left the release logs no second
                // "window release 1".
                if (what == "pressed")
                    fixture.input.ResetInputRoot(fixture.window.get(), Point {});
            },
            { "canvas pressed tunnel", "window capture 1", "window changed 1", "canvas pressed", "window release 1",
                "canvas lost", "window changed 1", "leave 1", "canvas moved", "canvas released" },
            "<no exception>" },
    };
    for (const Case& row : cases) {
        PointerFixture fixture;
        fixture.input.logSteps = true;
        auto canvas = fixture.Add("canvas", Rect { 0, 0, 100, 100 });
        fixture.Watch(*canvas, [&](const char* what, PointerEventArgs& args) {
            // Only the move raised by a handler is at x 50, so the suffix tells it from the
            // frame's own move at 20. It is added to the entry just logged for this event.
            if (args.GetPosition().x == 50)
                fixture.log.back() += " 50";
            row.handler(fixture, what);
        });

        // Catching the exception here lets the log and the busy state be checked for the throwing
        // row too.
        const std::string failure = Testing::ExceptionMessageOf([&] {
            fixture.Send(fixture.window.get(),
                { { PointerAction::Press, 10, 10, PointerButton::Left }, { PointerAction::Move, 20, 20 },
                    { PointerAction::Release, 30, 30, PointerButton::Left } });
        });

        EXPECT_EQ(failure, row.failure) << row.name;
        EXPECT_EQ(fixture.log, row.log) << row.name;
        // The busy state must end even when handlers threw, raised input or reset the window.
        EXPECT_FALSE(fixture.input.IsBusy()) << row.name;
    }
}

} // namespace
} // namespace Tovalin
