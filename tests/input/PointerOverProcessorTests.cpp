/*
 * Drives a PointerOverProcessor with a mouse and a pen over a small control tree and checks three
 * results: entered and exited events, the "pointerover" pseudo-class, and the cursor pushed to the
 * window. Element handlers and the window's SetCursor append to one shared log, so an expected
 * list also fixes the order of events and cursor pushes. Tests clear that log between steps so
 * that a comparison covers only what came after. The pseudo-class and the over counts are read
 * separately, because they also include ancestors that get no event.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeInputRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerOverProcessor.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/tree/Visual.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// A window that logs the cursors it is given and answers hit tests with a
// chosen element.
class CursorLoggingRoot : public Testing::FakeInputRoot {
public:
    // The root keeps only a pointer to the log, so the log must outlive it.
    static std::shared_ptr<CursorLoggingRoot> Create(std::vector<std::string>& log, std::string name = "window")
    {
        auto root = std::make_shared<CursorLoggingRoot>();
        root->name = std::move(name);
        root->events = &log;
        // The window is the top of its own tree, so it is attached with itself as the visual root.
        root->AttachToVisualRoot(root.get());
        return root;
    }

    void SetCursor(const Cursor& cursor) override
    {
        // Fails once: the flag is cleared before the throw, so the next push succeeds, and a
        // refused cursor leaves no log entry.
        if (failNextCursor) {
            failNextCursor = false;
            throw std::runtime_error("cursor refused");
        }
        events->push_back(name + " cursor " + std::to_string(cursor.GetStandardId()));
    }
    // Begin and end move one counter up and down, so a value of 0 after a move means that the
    // batches were balanced.
    void BeginStyleUpdateBatch() override { ++batchDepth; }
    void EndStyleUpdateBatch() override { --batchDepth; }
    // The point is ignored; a test picks the answer by setting hit, which is null until then.
    Visual* HitTest(Point) override { return hit; }
    Visual* FindInputTarget(Visual* element) override { return element; }

    // Not owned, and used by SetCursor without a null check, so a root has to come from Create.
    std::vector<std::string>* events = nullptr;
    Visual* hit = nullptr;
    int batchDepth = 0;
    bool failNextCursor = false;
};

// Nested controls in one window: outer > inner, and a sibling beside outer.
struct OverFixture {
    // Members initialize in declaration order and depend on it: the window needs the log, outer
    // needs the window, and inner needs outer.
    std::vector<std::string> log;
    std::shared_ptr<CursorLoggingRoot> window = CursorLoggingRoot::Create(log);
    std::shared_ptr<Control> outer = AddControl("outer", window);
    std::shared_ptr<Control> inner = AddControl("inner", outer);
    std::shared_ptr<Control> sibling = AddControl("sibling", window);
    Pointer mouse { 1, nullptr, 1, PointerType::Mouse, true };
    Pointer pen { 1, nullptr, 2, PointerType::Pen, false };
    PointerOverProcessor over;

    // The handlers installed here capture the fixture's address, so a fixture must stay where it
    // was built.
    std::shared_ptr<Control> AddControl(const std::string& name, const std::shared_ptr<Visual>& parent)
    {
        auto control = std::make_shared<Control>();
        parent->AddChild(control);
        Watch(*control, name);
        return control;
    }

    // The name is captured by value because the handlers outlive this call.
    void Watch(Visual& element, const std::string& name)
    {
        element.AddHandler(Visual::PointerEnteredEvent(),
            [this, name](LogicalObject&, RoutedEventArgs&) { log.push_back(name + " entered"); });
        element.AddHandler(Visual::PointerExitedEvent(),
            [this, name](LogicalObject&, RoutedEventArgs&) { log.push_back(name + " exited"); });
    }

    // Names come out in the fixed order outer, inner, sibling, whatever order they were entered
    // in; with none over, the result is an empty string.
    std::string PointerOverControls()
    {
        std::string names;
        for (auto [name, control] : { std::pair { "outer", outer.get() }, std::pair { "inner", inner.get() },
                 std::pair { "sibling", sibling.get() } }) {
            if (control->HasPseudoClass("pointerover"))
                names += names.empty() ? name : std::string(" ") + name;
        }
        return names;
    }

    // The position is the same for each move, so the target alone decides what changes.
    void MoveTo(Pointer& pointer, Visual* target) { over.SetPointerTarget(window.get(), pointer, target, { 5, 5 }); }
};

TEST(PointerOverProcessor, MovingBetweenElementsEntersAndExitsOnlyTheElementsThemselves)
{
    OverFixture fixture;
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    // Outer gets the pseudo-class through its descendant but no entered event of its own.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner entered", "window cursor 0" }));
    EXPECT_EQ(fixture.PointerOverControls(), "outer inner");

    fixture.log.clear();
    fixture.MoveTo(fixture.mouse, fixture.outer.get());
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner exited", "outer entered" }))
        << "the same arrow is not pushed again";
    EXPECT_EQ(fixture.PointerOverControls(), "outer");
    // Outer was already counted while the mouse was on inner, so moving onto outer itself must
    // keep the count at 1 and not raise it to 2.
    EXPECT_EQ(fixture.over.GetOverCount(*fixture.outer), 1);

    fixture.log.clear();
    fixture.MoveTo(fixture.mouse, fixture.outer.get());
    fixture.MoveTo(fixture.mouse, fixture.outer.get());
    EXPECT_TRUE(fixture.log.empty()) << "moving within one element raises nothing";
    EXPECT_EQ(fixture.window->batchDepth, 0);
}

TEST(PointerOverProcessor, AControlKeepsPointerOverUntilEveryPointerHasLeft)
{
    OverFixture fixture;
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    fixture.MoveTo(fixture.pen, fixture.outer.get());
    // One count comes from the mouse on the descendant inner and one from the pen on outer itself.
    EXPECT_EQ(fixture.over.GetOverCount(*fixture.outer), 2);

    // The mouse takes its count with it, 2 to 1 for outer, so the pen alone keeps outer lit until
    // it leaves and the count reaches 0.
    fixture.MoveTo(fixture.mouse, fixture.sibling.get());
    EXPECT_EQ(fixture.PointerOverControls(), "outer sibling");
    fixture.over.OnPointerLeave(fixture.window.get(), fixture.pen, { 0, 0 });
    EXPECT_EQ(fixture.PointerOverControls(), "sibling");
    EXPECT_EQ(fixture.over.GetOverCount(*fixture.outer), 0);
}

TEST(PointerOverProcessor, AControlThatDoesNotCountAsEnabledShowsNoPointerOver)
{
    OverFixture fixture;
    fixture.outer->SetIsEnabled(false);
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    // Disabling outer also keeps the enabled-looking inner from showing the state, while the count
    // is still kept for both kinds of bookkeeping to match later.
    EXPECT_EQ(fixture.PointerOverControls(), "");
    EXPECT_EQ(fixture.over.GetOverCount(*fixture.outer), 1) << "counted all the same";
}

TEST(PointerOverProcessor, ACapturedPointerIsOnlyOverItsCapturedElement)
{
    OverFixture fixture;
    fixture.outer->SetCursor(Cursor::FromStandard(7));
    fixture.inner->SetCursor(Cursor::FromStandard(3));
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    ASSERT_TRUE(fixture.mouse.Capture(fixture.outer.get()));
    fixture.log.clear();

    // The sibling lies outside the captured outer, so the mouse is over nothing: inner exits, the
    // sibling is not entered, and outer's cursor 7 replaces inner's 3.
    fixture.MoveTo(fixture.mouse, fixture.sibling.get());
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner exited", "window cursor 7" }))
        << "the cursor comes from the captured element";
    EXPECT_EQ(fixture.PointerOverControls(), "");
    EXPECT_EQ(fixture.over.GetOverElement(fixture.mouse.GetKey()), nullptr);

    fixture.log.clear();
    // Inner lies inside the captured element and can be entered again. No cursor is logged because
    // the captured outer still supplies 7.
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    EXPECT_EQ(fixture.log, std::vector<std::string> { "inner entered" });
    EXPECT_EQ(fixture.PointerOverControls(), "outer inner");
}

TEST(PointerOverProcessor, ACaptureChangeEvaluatesThePointerAgainAtItsLastPosition)
{
    OverFixture fixture;
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    // The refresh below passes no target, so it has to ask the window, which now answers with the
    // sibling.
    fixture.window->hit = fixture.sibling.get();
    fixture.log.clear();

    fixture.over.RefreshPointer(fixture.window.get(), fixture.mouse);
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner exited", "sibling entered" }));

    fixture.over.OnPointerLeave(fixture.window.get(), fixture.mouse, { 0, 0 });
    fixture.log.clear();
    // The window would still answer with the sibling, so an empty log shows that the refresh did
    // not act on that answer.
    fixture.over.RefreshPointer(fixture.window.get(), fixture.mouse);
    EXPECT_TRUE(fixture.log.empty()) << "a pointer that left is not evaluated again";
}

TEST(PointerOverProcessor, ALeaveFromARootThePointerNoLongerBelongsToChangesNothing)
{
    OverFixture fixture;
    // Declared before the popup so that it outlives the root that points to it.
    std::vector<std::string> popupLog;
    auto popup = CursorLoggingRoot::Create(popupLog, "popup");
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    fixture.log.clear();

    fixture.over.OnPointerLeave(popup.get(), fixture.mouse, { 0, 0 });

    EXPECT_TRUE(fixture.log.empty());
    EXPECT_EQ(fixture.PointerOverControls(), "outer inner");
}

TEST(PointerOverProcessor, ADetachedSubtreeLosesPointerOverWithoutExitEvents)
{
    OverFixture fixture;
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    fixture.log.clear();

    fixture.window->RemoveChild(fixture.outer);
    // Only the top of the removed subtree is reported, although the pointer was on inner, so
    // descendants must be cleared as well.
    fixture.over.OnElementDetached(*fixture.outer);
    EXPECT_EQ(fixture.PointerOverControls(), "");
    EXPECT_TRUE(fixture.log.empty()) << "no exit event";

    fixture.log.clear();
    fixture.MoveTo(fixture.mouse, fixture.sibling.get());
    // No "inner exited" appears here either: the detached element is no longer remembered as the
    // one to leave.
    EXPECT_EQ(fixture.log, std::vector<std::string> { "sibling entered" });
}

TEST(PointerOverProcessor, TheCursorFollowsTheNearestControlAndItsChanges)
{
    OverFixture fixture;
    fixture.outer->SetCursor(Cursor::FromStandard(3));
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    EXPECT_EQ(fixture.log.back(), "window cursor 3") << "the cursor property is inherited";
    fixture.log.clear();

    fixture.inner->SetCursor(Cursor::FromStandard(5));
    EXPECT_EQ(fixture.log, std::vector<std::string> { "window cursor 5" }) << "pushed without pointer motion";

    fixture.log.clear();
    fixture.window->failNextCursor = true;
    // The wrapper catches the exception so that the test goes on; its message is not compared.
    Testing::ExceptionMessageOf([&] { fixture.inner->SetCursor(Cursor::FromStandard(6)); });
    EXPECT_TRUE(fixture.log.empty());
    // Same element, same cursor: the push happens only if the refused 6 was not recorded as
    // already shown.
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    EXPECT_EQ(fixture.log, std::vector<std::string> { "window cursor 6" }) << "a refused cursor is pushed again";
}

TEST(PointerOverProcessor, RemovingThePrimaryPointerHandsTheCursorToAnotherOrTheArrow)
{
    OverFixture fixture;
    fixture.sibling->SetCursor(Cursor::FromStandard(4));
    fixture.MoveTo(fixture.pen, fixture.sibling.get());
    // The mouse moves last and becomes the primary pointer, although the pen is already over the
    // sibling.
    fixture.MoveTo(fixture.mouse, fixture.inner.get());
    ASSERT_EQ(fixture.over.GetPrimaryPointerKey(), fixture.mouse.GetKey());
    fixture.log.clear();

    fixture.over.OnPointerRemoved(fixture.mouse, { 5, 5 });
    // The cursor 4 belongs to the sibling, the element under the remaining pen.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner exited", "window cursor 4" }));
    EXPECT_EQ(fixture.over.GetPrimaryPointerKey(), fixture.pen.GetKey());

    fixture.log.clear();
    fixture.over.OnPointerRemoved(fixture.pen, { 5, 5 });
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "sibling exited", "window cursor 0" }));
    // With no records left, the primary key falls back to this mouse key instead of keeping the
    // removed pen's.
    EXPECT_EQ(fixture.over.GetPrimaryPointerKey(), PointerKey::FromRaw(1, nullptr, PointerType::Mouse, 1));
    EXPECT_EQ(fixture.over.GetRecordCount(), 0u);
    EXPECT_EQ(fixture.PointerOverControls(), "");
}

TEST(PointerOverProcessor, AHandlerThatStartsAnotherPointerOverOperationIsRefused)
{
    OverFixture fixture;
    std::string refusal;
    fixture.inner->AddHandler(Visual::PointerEnteredEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // The refusal is caught inside the handler, so the outer move is not disturbed and can
        // finish.
        refusal = Testing::ExceptionMessageOf<std::logic_error>(
            [&] { fixture.over.OnPointerLeave(fixture.window.get(), fixture.mouse, { 0, 0 }); });
    });

    fixture.MoveTo(fixture.mouse, fixture.inner.get());

    EXPECT_EQ(refusal, "PointerOverProcessor rejects synchronous re-entry.");
    EXPECT_EQ(fixture.PointerOverControls(), "outer inner");
    fixture.MoveTo(fixture.mouse, fixture.sibling.get());
    EXPECT_EQ(fixture.PointerOverControls(), "sibling") << "usable afterwards";
}

TEST(PointerOverProcessor, AFailingEnteredHandlerLeavesAConsistentState)
{
    OverFixture fixture;
    bool fail = true;
    fixture.inner->AddHandler(Visual::PointerEnteredEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // The exchange returns the old value and stores false, so only the first entry throws.
        if (std::exchange(fail, false))
            throw std::runtime_error("entered failed");
    });

    EXPECT_EQ(Testing::ExceptionMessageOf([&] { fixture.MoveTo(fixture.mouse, fixture.inner.get()); }),
        "entered failed");
    // The pseudo-class is in place although the event failed, so state and record agree for the
    // next move.
    EXPECT_EQ(fixture.PointerOverControls(), "outer inner");
    fixture.log.clear();
    fixture.MoveTo(fixture.mouse, fixture.outer.get());
    // The failed move never reached its cursor push, so the arrow is pushed by this one.
    EXPECT_EQ(fixture.log, (std::vector<std::string> { "inner exited", "outer entered", "window cursor 0" }));
}

} // namespace
} // namespace Tovalin
