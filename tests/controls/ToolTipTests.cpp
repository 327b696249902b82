/*
 * Drives the tooltip service of one window through simulated pointer frames and focus changes, and
 * checks what the tooltip shows, where it sits and which control owns it. The fixture lays out two
 * controls with tips, replaces the service's timer with a manual clock and feeds input through the
 * window's presentation services, so a hover runs the same path from pointer frame to popup in
 * each test. A tip is armed by entering or focusing an owner, waits out its delay, opens in a
 * popup that is reused, and ends by timeout, exit, press, focus loss or another popup. Tests read
 * the result through Shown() and count the callbacks still pending on the clock.
 */
#include "tovalin/controls/ToolTip.h"
#include "tovalin/controls/ToolTipService.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/ManualDelayedCallbacks.h"
#include "tests/support/PlacementBoard.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Boxes a std::string rather than the raw character pointer, because Shown() unboxes the content
// as std::string.
ContentValue ToolTipText(const char* text)
{
    return ContentValue::FromData(std::string(text));
}

// A 640 x 480 window without a native window, so the tooltip opens in its
// popup layer, with two controls carrying tips: "first" at (100, 100, 80, 20)
// and "second" at (300, 100, 80, 20). Delays run on a manual clock.
class ToolTipServiceTest : public ::testing::Test {
protected:
    static constexpr Point InFirst { 120, 105 };
    static constexpr Point InSecond { 320, 105 };
    static constexpr Point Outside { 600, 400 };

    // The layout runs before any input, so that the pointer positions fall on the placed controls.
    // The manual scheduler is installed before the first hover, so the delays the tests start run
    // on the manual clock and not in real time.
    ToolTipServiceTest()
    {
        board->Place(first, Rect { 100, 100, 80, 20 });
        board->Place(second, Rect { 300, 100, 80, 20 });
        window->SetPresentedRoot(board);
        window->AddLogicalChild(board);
        Layout();
        // Unshown, the window's focus manager counts as inactive.
        window->GetFocusManager()->SetIsActive(true);
        Service().SetDelayedCallbackScheduler(clock.Scheduler());
        ToolTip::SetTip(*first, ToolTipText("first"));
        ToolTip::SetTip(*second, ToolTipText("second"));
    }

    // A test that places more controls on the board has to call this again before it points at
    // them. The window and the board are both given the full 640 x 480, so board coordinates and
    // window coordinates coincide.
    void Layout()
    {
        window->Measure(Size { 640, 480 });
        window->Arrange(Rect { 0, 0, 640, 480 });
        board->Measure(Size { 640, 480 });
        board->Arrange(Rect { 0, 0, 640, 480 });
    }

    ToolTipService& Service() { return *window->GetToolTipService(); }

    // Sends one event as a frame of a single point. The frame refers to the local point by
    // address, so it is valid only during this call. Any action other than Move names the left
    // button as changed, which includes Leave, and only a Press carries a click count.
    void Pointer(PointerAction action, Point at, std::int32_t pointerId, PointerType type)
    {
        PointerInputPoint point;
        point.action = action;
        point.position = at;
        point.changedButton = action == PointerAction::Move ? PointerButton::None : PointerButton::Left;
        point.clickCount = action == PointerAction::Press ? 1 : 0;
        point.pointerId = pointerId;
        point.pointerType = type;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        window->GetPresentationServices()->ProcessPointerFrame(frame);
    }
    void Move(Point at, std::int32_t pointerId = 1, PointerType type = PointerType::Mouse)
    {
        Pointer(PointerAction::Move, at, pointerId, type);
    }
    // Both halves use pointer 1, the default of Move(), so the click comes from the same mouse
    // that hovered before it.
    void Click(Point at)
    {
        Pointer(PointerAction::Press, at, 1, PointerType::Mouse);
        Pointer(PointerAction::Release, at, 1, PointerType::Mouse);
    }
    // The navigation method is passed on as a plain number. In these tests 3 and 4 make a focus
    // change show the tip, while 1 and 2 move the focus without showing one.
    bool Focus(Control& control, std::int32_t navigationMethod)
    {
        return window->GetFocusManager()->Focus(&control, navigationMethod, KeyModifiers { 0 });
    }

    // The text the open tooltip shows; empty when none is open.
    std::string Shown()
    {
        // Hiding clears the tooltip's content, so without this check there would be no string to
        // unbox.
        if (!Service().IsShown())
            return {};
        return Service().GetToolTip()->GetContent().GetData().Unbox<std::string>();
    }

    Testing::WindowTestApplication app;
    // Declared before the window, and so destroyed after it: the window's service is handed this
    // clock's scheduler and still cancels its callbacks there while the window goes away.
    Testing::ManualDelayedCallbacks clock;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Testing::PlacementBoard> board = std::make_shared<Testing::PlacementBoard>();
    std::shared_ptr<Control> first = std::make_shared<Control>();
    std::shared_ptr<Control> second = std::make_shared<Control>();
};

// ---- The attached properties and the tooltip control ----

TEST(ToolTip, PropertiesHaveTheirNamesDefaultsAndValidation)
{
    Control control;
    EXPECT_STREQ(ToolTip::TipProperty().QualifiedName(), "Tovalin::ToolTip.Tip");
    EXPECT_STREQ(ToolTip::ShowDurationProperty().QualifiedName(), "Tovalin::ToolTip.ShowDuration");
    EXPECT_TRUE(ToolTip::GetTip(control).IsEmpty());
    EXPECT_EQ(ToolTip::GetPlacement(control), PlacementMode::Top);
    EXPECT_EQ(ToolTip::GetInitialShowDelay(control), 500);
    EXPECT_EQ(ToolTip::GetShowDuration(control), 5000);

    // Writing the property directly goes through validation, so -1 throws. Zero is the lowest
    // accepted value for both times, and it has a meaning of its own: open at once, or stay open
    // without a timeout.
    for (const auto* property : { &ToolTip::InitialShowDelayProperty(), &ToolTip::ShowDurationProperty() }) {
        SCOPED_TRACE(property->QualifiedName());
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { control.SetValue<int>(*property, -1); }),
            "Property value failed validation.");
        EXPECT_NO_THROW(control.SetValue<int>(*property, 0));
    }
    // The loop above left the delay at 0. Setting 700 first makes sure that the 0 read afterwards
    // comes from clamping -20 and not from the earlier write.
    ToolTip::SetInitialShowDelay(control, 700);
    ToolTip::SetInitialShowDelay(control, -20);
    EXPECT_EQ(ToolTip::GetInitialShowDelay(control), 0) << "the setter clamps instead of throwing";

    EXPECT_EQ(ToolTip::QualifiedPropertyName("Tip"), "Tovalin::ToolTip.Tip");
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([] { ToolTip::QualifiedPropertyName(""); }),
        "Property registration requires a non-empty simple name.");
}

TEST(ToolTip, ItsPeerReportsATextRoleNamedToolTip)
{
    auto tip = std::make_shared<ToolTip>();
    const std::shared_ptr<AutomationPeer> peer = tip->GetAutomationPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Text);
    EXPECT_EQ(peer->GetClassName(), "ToolTip");
}

// The innermost element is a plain Visual, which shows that the search may start below any
// control. It begins with the element itself, as the last check finds the outer control from the
// outer control, and gives null when nothing on the way up has a tip.
TEST(ToolTip, FindTipOwnerWalksVisualAncestorsToTheNearestControlWithATip)
{
    auto outer = std::make_shared<Control>();
    auto middle = std::make_shared<Control>();
    auto inner = std::make_shared<Visual>();
    outer->AddChild(middle);
    middle->AddChild(inner);
    EXPECT_EQ(ToolTipService::FindTipOwner(inner.get()), nullptr);
    ToolTip::SetTip(*outer, ToolTipText("outer"));
    EXPECT_EQ(ToolTipService::FindTipOwner(inner.get()), outer.get());
    ToolTip::SetTip(*middle, ToolTipText("middle"));
    EXPECT_EQ(ToolTipService::FindTipOwner(inner.get()), middle.get());
    EXPECT_EQ(ToolTipService::FindTipOwner(outer.get()), outer.get());
}

// ---- Hover timing ----

TEST_F(ToolTipServiceTest, HoverShowsAfterTheDelayAndHidesAfterTheDuration)
{
    Move(InFirst);
    EXPECT_TRUE(Service().IsShowPending());
    EXPECT_EQ(Service().GetOwner(), first.get());
    // The default delay is 500 ms: at 499 nothing shows, and the one remaining millisecond opens
    // the tip.
    clock.AdvanceMilliseconds(499);
    EXPECT_EQ(Shown(), "");
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(Shown(), "first");
    EXPECT_EQ(Service().GetOwner(), first.get());
    EXPECT_FALSE(Service().IsShowPending());

    // Holding the popup here lets the test look at it again after the hide. The checks on it
    // describe a passive popup: it takes no focus, does not close by light dismissal and lets the
    // pointer through to what lies beneath.
    const std::shared_ptr<Popup> popup = Service().GetPopup();
    EXPECT_EQ(popup->GetRole(), PopupRole::ToolTip);
    EXPECT_EQ(popup->GetFocusPolicy(), Popup::FocusPolicyNone);
    EXPECT_FALSE(popup->IsLightDismissEnabled());
    EXPECT_FALSE(popup->GetIsHitTestVisible());
    EXPECT_EQ(popup->GetPlacementTarget(), first.get());
    EXPECT_EQ(popup->GetPlacementOffset(), (Point { 0, -4 })) << "Top by default";

    // The duration counts from the moment the tip opened, not from the entry: 4999 ms later it
    // still shows, and at 5000 it goes. The hide also drops the owner, the placement target and
    // the content, so the service keeps no hold on a control whose tip is gone.
    clock.AdvanceMilliseconds(4999);
    EXPECT_EQ(Shown(), "first");
    clock.AdvanceMilliseconds(1);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Service().GetOwner(), nullptr);
    EXPECT_EQ(popup->GetPlacementTarget(), nullptr);
    EXPECT_TRUE(Service().GetToolTip()->GetContent().IsEmpty());
    EXPECT_EQ(clock.PendingCount(), 0u);
}

// A zero delay opens the tip inside the pointer event itself, without scheduling anything, and a
// zero duration starts no hide timer. The pending count of 0 right after the entry shows both at
// once.
TEST_F(ToolTipServiceTest, ZeroDelayOpensWithinTheEntryAndZeroDurationStaysUntilExit)
{
    ToolTip::SetInitialShowDelay(*first, 0);
    first->SetValue<int>(ToolTip::ShowDurationProperty(), 0);
    Move(InFirst);
    EXPECT_EQ(Shown(), "first");
    EXPECT_EQ(clock.PendingCount(), 0u);
    clock.AdvanceMilliseconds(60'000);
    EXPECT_EQ(Shown(), "first");
    Move(Outside);
    EXPECT_EQ(Shown(), "");
}

// Leaving at 300 ms must cancel the callback itself, not merely ignore it when it fires, hence the
// check that nothing is pending before the clock moves on.
TEST_F(ToolTipServiceTest, ExitingBeforeTheDelayCancelsTheShow)
{
    Move(InFirst);
    clock.AdvanceMilliseconds(300);
    Move(Outside);
    EXPECT_FALSE(Service().IsShowPending());
    EXPECT_EQ(clock.PendingCount(), 0u);
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(Shown(), "");
}

// The child sits at x 40 inside a holder at (100, 200), so it covers x 140 to 180: the point at
// 110 hits the holder alone and the one at 150 hits the child. The child has no tip of its own, so
// both points lead to the same owner.
TEST_F(ToolTipServiceTest, MovingIntoAChildOfTheOwnerKeepsThePendingAndTheOpenTooltip)
{
    auto child = std::make_shared<Control>();
    auto holder = std::make_shared<Testing::PlacementBoard>();
    holder->Place(child, Rect { 40, 0, 40, 20 });
    board->Place(holder, Rect { 100, 200, 80, 20 });
    ToolTip::SetTip(*holder, ToolTipText("holder"));
    Layout();

    Move(Point { 110, 205 });
    clock.AdvanceMilliseconds(300);
    Move(Point { 150, 205 });
    EXPECT_TRUE(Service().IsShowPending()) << "the delay is not restarted";
    // 300 ms before the move and 200 after it make up the 500 ms delay. Had the move restarted the
    // delay, nothing would show yet.
    clock.AdvanceMilliseconds(200);
    EXPECT_EQ(Shown(), "holder");
    Move(Point { 110, 205 });
    Move(Point { 150, 205 });
    EXPECT_EQ(Shown(), "holder");
    EXPECT_EQ(Service().GetOwner(), holder.get());
}

// After a timeout the tip stays away while the pointer rests on its owner,
// also when the pointer leaves the window and returns at the same place; a
// real exit elsewhere, or another pointer device, arms it again.
TEST_F(ToolTipServiceTest, ATimedOutTipComesBackOnlyAfterARealExitOrForAnotherPointer)
{
    Move(InFirst);
    // One advance covers both timers: the show at 500 ms starts the 5000 ms duration, which then
    // runs out at 5500.
    clock.AdvanceMilliseconds(500 + 5000);
    ASSERT_EQ(Shown(), "");
    Move(Point { InFirst.x + 3, InFirst.y });
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(Shown(), "") << "moving within the owner";

    const Point resting { InFirst.x + 3, InFirst.y };
    // A Leave at the resting position followed by a Move to the same position does not count as a
    // real exit, so the timed-out tip stays away.
    Pointer(PointerAction::Leave, resting, 1, PointerType::Mouse);
    Move(resting);
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(Shown(), "") << "the pointer left the window and came back where it rested";

    Move(InFirst, 2, PointerType::Pen);
    EXPECT_TRUE(Service().IsShowPending()) << "a different pointer device";
    // Takes the pen out again so that its pending show is gone before the mouse makes its own exit
    // and return.
    Move(Outside, 2, PointerType::Pen);

    Move(Outside);
    Move(InFirst);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "first");
}

// ---- One tip per window ----

TEST_F(ToolTipServiceTest, OneTooltipAtATimeInOneReusedPopup)
{
    ToolTip::SetInitialShowDelay(*first, 0);
    ToolTip::SetInitialShowDelay(*second, 0);
    Move(InFirst);
    const std::shared_ptr<Popup> popup = Service().GetPopup();
    ASSERT_EQ(Shown(), "first");

    // Going straight from one owner to the other replaces the tip in a single move. The popup
    // object stays the same and only its target and content change, so the popup manager still
    // counts one open popup.
    Move(InSecond);
    EXPECT_EQ(Shown(), "second");
    EXPECT_EQ(Service().GetPopup(), popup);
    EXPECT_EQ(popup->GetPlacementTarget(), second.get());
    EXPECT_EQ(window->GetPresentationServices()->GetPopupManager().GetOpenPopups().size(), 1u);

    // Focus on the first arms its tip and takes the one tooltip from the second.
    first->SetIsFocusable(true);
    ASSERT_TRUE(Focus(*first, 3));
    EXPECT_EQ(Shown(), "first");
}

TEST_F(ToolTipServiceTest, OpeningAnotherPopupHidesTheTooltip)
{
    ToolTip::SetInitialShowDelay(*first, 0);
    Move(InFirst);
    ASSERT_EQ(Shown(), "first");
    auto other = std::make_shared<Popup>();
    other->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Control>())));
    // The new popup is anchored to the second control while the tip belongs to the first, so the
    // tip gives way even to a popup that has nothing to do with its owner.
    ASSERT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(other), second.get()));
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Service().GetOwner(), nullptr);
}

// A tip never covers its owner's own flyout: armed while the flyout is
// open it stays away, and tips of other controls are not held back. Once the
// flyout closes, the owner's tip comes back on the next entry.
TEST_F(ToolTipServiceTest, NoTipShowsWhileItsOwnersFlyoutIsOpen)
{
    // Without light dismissal the controls beside it stay under the pointer.
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    flyout->SetIsLightDismissEnabled(false);
    Move(InFirst);
    ASSERT_TRUE(Service().IsShowPending());
    ASSERT_TRUE(flyout->ShowAt(*first));
    EXPECT_FALSE(Service().IsShowPending()) << "opening the flyout hid the pending tip";

    Move(Outside);
    Move(InFirst);
    // The pseudo-class proves that the entry reached the control. Without this check an empty
    // result could also mean that the open flyout had kept the pointer away from it.
    EXPECT_TRUE(first->HasPseudoClass("pointerover"));
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(Shown(), "") << "entering again while the flyout is open";

    Move(InSecond);
    EXPECT_TRUE(second->HasPseudoClass("pointerover"));
    EXPECT_TRUE(Service().IsShowPending());
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Service().GetOwner(), second.get());
    EXPECT_EQ(Shown(), "second");

    // With the pointer still on the second control, moving to the first is a fresh entry, and with
    // the flyout closed it arms the tip in the usual way.
    ASSERT_TRUE(flyout->Hide(false));
    Move(InFirst);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "first");
}

// ---- Presses ----

TEST_F(ToolTipServiceTest, APressInsideSuppressesTheTipUntilThePointerLeaves)
{
    Move(InFirst);
    clock.AdvanceMilliseconds(500);
    ASSERT_EQ(Shown(), "first");
    // The press hides the tip, and neither the release nor a move of 10 within the owner brings it
    // back. Suppression ends with the exit below, after which the full delay applies again.
    Click(InFirst);
    EXPECT_EQ(Shown(), "");
    Move(Point { InFirst.x + 10, InFirst.y });
    clock.AdvanceMilliseconds(1000);
    EXPECT_EQ(Shown(), "") << "moving within the pressed owner";

    Move(Outside);
    Move(InFirst);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "first");
}

TEST_F(ToolTipServiceTest, APressElsewhereOnlyHides)
{
    // Zero delay and zero duration make the focus tip open at once and stay, so that only the
    // press can be what removes it.
    first->SetIsFocusable(true);
    ToolTip::SetInitialShowDelay(*first, 0);
    first->SetValue<int>(ToolTip::ShowDurationProperty(), 0);
    ASSERT_TRUE(Focus(*first, 3));
    Move(Outside);
    ASSERT_EQ(Shown(), "first") << "shown by focus, the pointer elsewhere";

    Click(Outside);
    EXPECT_EQ(Shown(), "");
    // Focus is still on the first control, which rules out focus loss as the reason for the hide.
    // The entry that follows shows the tip at once, because a press outside the owner leaves no
    // suppression behind.
    EXPECT_EQ(window->GetFocusManager()->GetFocusedElement(), first.get()) << "the press itself hid it";
    Move(InFirst);
    EXPECT_EQ(Shown(), "first") << "no suppression for the first";
}

// ---- Keyboard focus ----

TEST_F(ToolTipServiceTest, OnlyKeyboardNavigationFocusShowsTheTip)
{
    struct Case {
        std::int32_t navigationMethod;
        bool shows;
    };
    const Case cases[] = { { 1, false }, { 2, false }, { 3, true }, { 4, true } };
    first->SetIsFocusable(true);
    second->SetIsFocusable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.navigationMethod);
        // Moving the focus to the second control first makes the next call a real focus change in
        // each round. Method 1 keeps the second control's own tip from getting in the way.
        ASSERT_TRUE(Focus(*second, 1));
        ASSERT_TRUE(Focus(*first, c.navigationMethod));
        clock.AdvanceMilliseconds(500);
        EXPECT_EQ(Shown(), c.shows ? "first" : "");
        // Ends the round's tip, so a tip left from one case cannot be taken for the result of the
        // next.
        Service().Hide();
    }
}

// Above the owner a tip opened by keyboard focus would hide the control the
// focus just left: it goes below. A side the owner names otherwise stays.
TEST_F(ToolTipServiceTest, ATipOpenedByKeyboardFocusGoesBelowInsteadOfAbove)
{
    struct Case {
        PlacementMode asked;
        bool byKeyboard;
        PlacementMode placed;
    };
    // Only the pair of Top and keyboard is changed, to Bottom. Top by pointer, and Left or Bottom
    // by keyboard, keep the side that was asked for.
    const Case cases[] = {
        { PlacementMode::Top, true, PlacementMode::Bottom },
        { PlacementMode::Top, false, PlacementMode::Top },
        { PlacementMode::Left, true, PlacementMode::Left },
        { PlacementMode::Bottom, true, PlacementMode::Bottom },
    };
    first->SetIsFocusable(true);
    second->SetIsFocusable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.asked) << (c.byKeyboard ? " keyboard" : " pointer"));
        ToolTip::SetPlacement(*first, c.asked);
        if (c.byKeyboard) {
            ASSERT_TRUE(Focus(*second, 1));
            ASSERT_TRUE(Focus(*first, 3));
        } else {
            Move(InFirst);
        }
        clock.AdvanceMilliseconds(500);
        ASSERT_EQ(Shown(), "first");
        const std::shared_ptr<Popup> popup = Service().GetPopup();
        EXPECT_EQ(popup->GetPlacement(), c.placed);
        // The placement mode alone does not prove where the tip ended up, so its rectangle is
        // compared with the owner's in root coordinates: below means starting at or after the
        // owner's lower edge, above means ending at or before its upper edge.
        const Rect owner = first->TransformRectToRoot(first->GetLocalBounds());
        const Rect placed = popup->GetPlacementRect();
        if (c.placed == PlacementMode::Bottom) {
            EXPECT_GE(placed.y, owner.y + owner.height);
        } else if (c.placed == PlacementMode::Top) {
            EXPECT_LE(placed.y + placed.height, owner.y);
        }
        // The exit makes the next pointer case a new entry. The explicit Hide() is for tips opened
        // by focus, which an exit of the pointer need not close.
        Move(Outside);
        Service().Hide();
    }
}

TEST_F(ToolTipServiceTest, KeyboardFocusOverridesAPressSuppressionAndLosingFocusHides)
{
    first->SetIsFocusable(true);
    second->SetIsFocusable(true);
    ToolTip::SetInitialShowDelay(*first, 0);
    Move(InFirst);
    // Leaves the first control suppressed with the pointer still resting on it, so the focus
    // change that follows has to override that state.
    Click(InFirst);
    ASSERT_EQ(Shown(), "");

    ASSERT_TRUE(Focus(*second, 1));
    ASSERT_TRUE(Focus(*first, 3));
    EXPECT_EQ(Shown(), "first");
    ASSERT_TRUE(Focus(*second, 1));
    EXPECT_EQ(Shown(), "");

    // A tip shown by hover also goes when its owner loses focus.
    ASSERT_TRUE(Focus(*first, 1));
    // The press suppression may still hold for the resting pointer, so the pointer leaves and
    // enters again. Focus came by method 1, which shows nothing, so the tip is known to come from
    // the hover.
    Move(Outside);
    Move(InFirst);
    ASSERT_EQ(Shown(), "first");
    ASSERT_TRUE(Focus(*second, 1));
    EXPECT_EQ(Shown(), "");
}

// The opposite of the pointer's rule: FindTipOwner takes the nearest control with a tip, while
// keyboard focus takes the outermost one.
TEST_F(ToolTipServiceTest, OnKeyboardFocusTheOutermostTipOwnerWins)
{
    auto outer = std::make_shared<Testing::PlacementBoard>();
    auto middle = std::make_shared<Testing::PlacementBoard>();
    auto inner = std::make_shared<Control>();
    outer->Place(middle, Rect { 0, 0, 80, 40 });
    middle->Place(inner, Rect { 0, 0, 40, 20 });
    board->Place(outer, Rect { 100, 200, 80, 40 });
    Layout();
    ToolTip::SetTip(*outer, ToolTipText("outer"));
    ToolTip::SetTip(*middle, ToolTipText("middle"));
    ToolTip::SetTip(*inner, ToolTipText("inner"));
    // If the inner control or its delay were used, its tip would open at once. Instead the outer
    // control is recorded as owner and its default delay of 500 ms applies.
    ToolTip::SetInitialShowDelay(*inner, 0);
    inner->SetIsFocusable(true);

    ASSERT_TRUE(Focus(*inner, 3));
    EXPECT_EQ(Service().GetOwner(), outer.get());
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "outer");
}

// ---- Owners that change ----

TEST_F(ToolTipServiceTest, AnOwnerDisabledOrRemovedWhilePendingIsNotShown)
{
    Move(InFirst);
    // The owner is checked again when the delay ends: disabling it after it was armed is enough to
    // keep the tip away and to clear the owner.
    first->SetIsEnabled(false);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Service().GetOwner(), nullptr);

    first->SetIsEnabled(true);
    Move(Outside);
    Move(InSecond);
    // Removal from the tree while the show is pending has the same outcome as disabling: no tip,
    // and no owner kept.
    board->RemoveChild(second);
    clock.AdvanceMilliseconds(500);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Service().GetOwner(), nullptr);
}

// The popup manager closes the popup when its target leaves the window; the
// service follows, so the owner does not stay recorded behind a closed popup.
TEST_F(ToolTipServiceTest, RemovingTheShownOwnerLeavesTheServiceIdle)
{
    ToolTip::SetInitialShowDelay(*first, 0);
    Move(InFirst);
    ASSERT_EQ(Shown(), "first");
    board->RemoveChild(first);
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Service().GetOwner(), nullptr);
    EXPECT_EQ(Service().GetPopup()->GetPlacementTarget(), nullptr);
    EXPECT_EQ(clock.PendingCount(), 0u) << "the duration timer ended with the show";
}

TEST_F(ToolTipServiceTest, ChangingTheTipWhileShownWaitsForTheNextShow)
{
    ToolTip::SetInitialShowDelay(*first, 0);
    Move(InFirst);
    // The content is taken when the tip opens, so a new tip value leaves the open popup as it is
    // and appears with the next entry.
    ToolTip::SetTip(*first, ToolTipText("changed"));
    EXPECT_EQ(Shown(), "first");
    Move(Outside);
    Move(InFirst);
    EXPECT_EQ(Shown(), "changed");
}

// ---- Placement ----

TEST_F(ToolTipServiceTest, EachPlacementHasItsOffset)
{
    struct Case {
        PlacementMode mode;
        Point offset;
    };
    // The sides keep a gap of 4 from the owner, with the sign pointing away from it. Pointer
    // placement shifts by (12, 16) from the pointer, and Fill has no gap.
    const Case cases[] = {
        { PlacementMode::Pointer, { 12, 16 } },
        { PlacementMode::Bottom, { 0, 4 } },
        { PlacementMode::Top, { 0, -4 } },
        { PlacementMode::Right, { 4, 0 } },
        { PlacementMode::Left, { -4, 0 } },
        { PlacementMode::Fill, { 0, 0 } },
    };
    ToolTip::SetInitialShowDelay(*first, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        ToolTip::SetPlacement(*first, c.mode);
        Move(InFirst);
        ASSERT_EQ(Shown(), "first");
        EXPECT_EQ(Service().GetPopup()->GetPlacement(), c.mode);
        EXPECT_EQ(Service().GetPopup()->GetPlacementOffset(), c.offset);
        // Closes the tip so that the next round opens it anew, since the placement set there is
        // checked on a fresh show.
        Move(Outside);
    }
}

TEST_F(ToolTipServiceTest, APointerPlacedTipAnchorsWhereThePointerArmedIt)
{
    ToolTip::SetPlacement(*first, PlacementMode::Pointer);
    Move(InFirst);
    // Still inside the first control, which reaches to (180, 120), so the tip stays armed. The
    // anchor is the point of entry and not this later one: (120, 105) plus the offset (12, 16)
    // puts the tip at (132, 121).
    Move(Point { 170, 115 });
    clock.AdvanceMilliseconds(500);
    ASSERT_EQ(Shown(), "first");
    const std::shared_ptr<Popup> popup = Service().GetPopup();
    EXPECT_EQ(popup->GetPlacementPoint(), InFirst);
    const Rect placed = popup->GetPlacementRect();
    EXPECT_EQ((Point { placed.x, placed.y }), (Point { InFirst.x + 12, InFirst.y + 16 }));

    // Armed by keyboard there is no pointer: the tip goes below the owner.
    Move(Outside);
    first->SetIsFocusable(true);
    ASSERT_TRUE(Focus(*first, 3));
    clock.AdvanceMilliseconds(500);
    ASSERT_EQ(Shown(), "first");
    // The lower left corner of the owner: it starts at (100, 100) and is 20 high, which gives
    // (100, 120).
    EXPECT_EQ(popup->GetPlacementPoint(), (Point { 100, 120 }));
}

// ---- Lifetime ----

TEST_F(ToolTipServiceTest, NothingHappensOutsideAWindow)
{
    auto orphan = std::make_shared<Control>();
    ToolTip::SetTip(*orphan, ToolTipText("orphan"));
    orphan->SetIsFocusable(true);
    // The control belongs to no window, so no input would reach it. The events are raised on it by
    // hand, which runs the tooltip's handling without a service to find, and the fixture's own
    // service and clock must stay untouched.
    PointerEventArgs entered(Point { 1, 1 }, PointerButton::None);
    orphan->RaiseEvent(Visual::PointerEnteredEvent(), entered);
    FocusEventArgs focused(nullptr, orphan.get(), 3, KeyModifiers { 0 });
    orphan->RaiseEvent(Control::GotFocusEvent(), focused);
    EXPECT_EQ(clock.PendingCount(), 0u);
    EXPECT_EQ(Service().GetOwner(), nullptr);
}

TEST_F(ToolTipServiceTest, ClosingTheWindowLeavesNothingPending)
{
    ToolTip::SetInitialShowDelay(*second, 0);
    Move(InSecond);
    ASSERT_EQ(Shown(), "second");
    Move(InFirst);
    // The one pending callback is the show of the first control, which has the default delay. The
    // duration timer of the second tip ended when the pointer moved on.
    ASSERT_EQ(clock.PendingCount(), 1u);
    const std::shared_ptr<Popup> popup = Service().GetPopup();
    // The fixture gives up its window while a show is pending. The popup is held separately, so it
    // can still be asked whether it is open after the clock has run past the delay.
    window.reset();
    EXPECT_EQ(clock.PendingCount(), 0u);
    clock.AdvanceMilliseconds(10'000);
    EXPECT_FALSE(popup->GetIsOpen());
}

} // namespace
} // namespace Tovalin
