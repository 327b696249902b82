/*
 * Exercises how PopupManager closes popups in a window's popup layer when the user presses a
 * pointer button or a key. Most pointer tests send a whole frame through PresentationServices, so
 * that hit testing, the dismiss layer and the elements' own handlers take part; others call
 * HandlePointerPress to read its two answers, the return value and passThrough. Key tests call
 * HandleKeyDown directly. The presses list, filled by handlers on the two board elements, shows
 * where a press ended up. The board is arranged before a popup opens, because placement reads the
 * target's position.
 */
#include "tovalin/presentation/PopupManager.h"

#include "tests/support/PlacementBoard.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/presentation/LightDismissOverlayLayer.h"
#include "tovalin/presentation/OverlayPopupHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupLayer.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/controls/AccessKeyManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// A 960 x 640 window without a native window, so every popup opens in its
// popup layer: a target at (100, 100, 50, 20) and another element at
// (600, 400, 40, 40), both logging the presses they receive.
class PopupLightDismissTest : public ::testing::Test {
protected:
    // The board is measured and arranged directly at the window's size, so both elements have
    // their positions before the test body opens its first popup.
    PopupLightDismissTest()
    {
        board->Place(target, Rect { 100, 100, 50, 20 });
        board->Place(other, Rect { 600, 400, 40, 40 });
        window->SetPresentedRoot(board);
        window->AddLogicalChild(board);
        board->Measure(Size { 960, 640 });
        board->Arrange(Rect { 0, 0, 960, 640 });
        LogPresses(*target, "target");
        LogPresses(*other, "other");
    }

    void LogPresses(Control& element, std::string name)
    {
        // The name is captured by value, since the parameter is gone by the time a press arrives.
        element.AddHandler(Visual::PointerPressedEvent(),
            [this, name](LogicalObject&, RoutedEventArgs&) { presses.push_back(name); });
    }

    PopupManager& Popups() { return window->GetPresentationServices()->GetPopupManager(); }
    LightDismissOverlayLayer& DismissLayer()
    {
        return *window->GetPresentationServices()->GetLayerManager().GetLightDismissOverlayLayer();
    }

    // An 80 x 40 popup placed below the target, holding one element that
    // fills it.
    std::shared_ptr<Popup> OpenPopup(PopupRole role = PopupRole::Plain, Visual* placementTarget = nullptr,
        LogicalObject* owner = nullptr)
    {
        // A null placementTarget means the fixture's target. Passing an owner links the new popup
        // to the popup that holds the owner, which is how the tests build chains. Pass-through is
        // not set here, so a test that needs it must turn it on.
        auto popup = std::make_shared<Popup>();
        popup->SetRole(role);
        popup->SetWidth(80);
        popup->SetHeight(40);
        popup->SetPlacement(PlacementMode::Bottom);
        popup->SetPlacementTarget(placementTarget != nullptr ? placementTarget : target.get());
        // The cast hands the control over as a Visual. It fills the popup, so a press on the
        // popup's centre lands on real content.
        popup->SetContent(ContentValue(std::static_pointer_cast<Visual>(std::make_shared<Control>())));
        // The window gets its own copy of the pointer, so the returned popup stays valid for
        // checks after it has closed.
        EXPECT_TRUE(window->OpenPopup(std::shared_ptr<Popup>(popup), owner));
        return popup;
    }

    // Sends a press without a release. The frame only points to the local point, which therefore
    // has to live until ProcessPointerFrame returns.
    void Press(Point position, PointerButton button = PointerButton::Left)
    {
        PointerInputPoint point;
        point.action = PointerAction::Press;
        point.position = position;
        point.changedButton = button;
        point.clickCount = 1;
        point.pointerId = 1;
        point.isPrimary = true;
        PointerInputFrame frame;
        frame.points = &point;
        frame.count = 1;
        window->GetPresentationServices()->ProcessPointerFrame(frame);
    }

    // True only if the manager both reports the key as taken and marks the event handled. The
    // order matters: IsHandled has to be read after HandleKeyDown has run.
    bool PressEscape()
    {
        KeyboardEventArgs args(Key::Escape, PhysicalKey::Escape, KeyModifier::None);
        return Popups().HandleKeyDown(window.get(), args) && args.IsHandled();
    }

    // Gives the centre in root coordinates, the same space the press positions use: the target at
    // (100, 100, 50, 20) gives (125, 110).
    static Point CentreOf(const Visual& element)
    {
        const Rect bounds = element.TransformRectToRoot(element.GetLocalBounds());
        return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Testing::PlacementBoard> board = std::make_shared<Testing::PlacementBoard>();
    std::shared_ptr<Control> target = std::make_shared<Control>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    std::vector<std::string> presses;
};

TEST_F(PopupLightDismissTest, OverlayPopupsArePlacedInThePopupLayerBelowTheirTarget)
{
    const auto popup = OpenPopup();

    auto* host = dynamic_cast<OverlayPopupHost*>(popup->GetVisualParent());
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->GetVisualParent(), window->GetPresentationServices()->GetLayerManager().GetPopupLayer().get());
    EXPECT_EQ(host->GetPopupManager(), &Popups());
    // Directly below the target means y = 100 + 20 = 120 with the left edges aligned. The test
    // runs no layout pass of its own, so opening must already have arranged the popup, as the next
    // check shows.
    EXPECT_EQ(popup->GetPlacementRect(), (Rect { 100, 120, 80, 40 }));
    EXPECT_EQ(popup->TransformRectToRoot(popup->GetLocalBounds()), (Rect { 100, 120, 80, 40 }));
}

TEST_F(PopupLightDismissTest, APressOutsideClosesTheTopmostPopupAndGoesNoFurther)
{
    const auto popup = OpenPopup();
    EXPECT_TRUE(DismissLayer().GetIsVisible());

    // The other element lies far from the popup and has a handler, so an empty presses list means
    // that the press was swallowed and did not just miss.
    Press(CentreOf(*other));

    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_TRUE(presses.empty());
    EXPECT_FALSE(DismissLayer().GetIsVisible());
    // With nothing open, presses reach their element again.
    Press(CentreOf(*other));
    EXPECT_EQ(presses, std::vector<std::string> { "other" });
}

TEST_F(PopupLightDismissTest, APressInsideAnInWindowPopupLeavesItOpen)
{
    const auto popup = OpenPopup();

    // Starts as true so that the check below proves the call wrote false and did not simply leave
    // the variable alone.
    bool passThrough = true;
    EXPECT_FALSE(Popups().HandlePointerPress(window.get(), 1, CentreOf(*popup), passThrough));
    EXPECT_FALSE(passThrough);
    Press(CentreOf(*popup));
    EXPECT_TRUE(popup->GetIsOpen());
}

// Delivery and closing are separate matters: the press reaches the target in both cases, and the
// scope only decides whether the popup survives it.
TEST_F(PopupLightDismissTest, PassThroughDeliversThePressToTheElementBelow)
{
    struct Case {
        const char* name;
        PopupLightDismissScope scope;
        bool staysOpen;
    };
    const Case cases[] = {
        { "scope Self closes the popup", PopupLightDismissScope::PopupOnly, false },
        { "scope Chain keeps it open", PopupLightDismissScope::PopupAndScopeElement, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log belongs to the fixture and would otherwise carry entries over from the previous
        // case.
        presses.clear();
        const auto popup = OpenPopup();
        popup->SetOverlayDismissEventPassThrough(true);
        popup->SetLightDismissScope(c.scope);
        // No pass-through element was named, so the popup's placement target serves as one.
        EXPECT_EQ(DismissLayer().GetPassThroughTarget(), target.get());

        Press(CentreOf(*target));

        EXPECT_EQ(popup->GetIsOpen(), c.staysOpen);
        EXPECT_EQ(presses, std::vector<std::string> { "target" });
        // Closes the popup that the second scope keeps open, so that no case leaves one behind.
        Popups().ClosePopup(popup.get(), false);
    }
}

// The target lies outside both popups, so the press takes two hops: from the inner popup to the
// outer one's content, and from there to the outer one's target. The inner popup stays open only
// if both scopes allow it; one PopupOnly anywhere on the way closes it. The outer popup stays open
// in every case.
TEST_F(PopupLightDismissTest, APressPassesThroughAChainOfPopupsOnlyAsFarAsEachLetsItThrough)
{
    struct Case {
        const char* name;
        PopupLightDismissScope outerScope;
        PopupLightDismissScope innerScope;
        bool innerStaysOpen;
    };
    const Case cases[] = {
        { "every popup keeps itself open", PopupLightDismissScope::PopupAndScopeElement, PopupLightDismissScope::PopupAndScopeElement, true },
        { "the inner popup closes", PopupLightDismissScope::PopupAndScopeElement, PopupLightDismissScope::PopupOnly, false },
        { "the outer popup's scope closes the inner one", PopupLightDismissScope::PopupOnly, PopupLightDismissScope::PopupAndScopeElement,
            false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presses.clear();
        const auto outer = OpenPopup();
        outer->SetOverlayDismissEventPassThrough(true);
        outer->SetLightDismissScope(c.outerScope);
        // The inner popup lets presses through to the outer popup's content,
        // and from there they go on through the outer popup to its target.
        Visual* outerContent = outer->GetContentElement().get();
        // The outer content is both placement target and owner, and the owner is what makes the
        // two popups a chain. The raw pointer is good as long as the outer popup keeps its
        // content.
        const auto inner = OpenPopup(PopupRole::Plain, outerContent, outer->GetContentElement().get());
        inner->SetOverlayDismissEventPassThrough(true);
        inner->SetOverlayDismissPassThroughElement(outerContent);
        inner->SetLightDismissScope(c.innerScope);

        // Asked before the press, while both popups are still open, so that the prediction can be
        // compared with what the press then does.
        const PopupManager::PassThroughTarget found
            = Popups().FindPassThroughTarget(inner.get(), window.get(), CentreOf(*target));
        EXPECT_EQ(found.element, target.get());
        EXPECT_EQ(found.keepsChainOpen, c.innerStaysOpen);

        Press(CentreOf(*target));

        EXPECT_EQ(inner->GetIsOpen(), c.innerStaysOpen);
        EXPECT_TRUE(outer->GetIsOpen());
        EXPECT_EQ(presses, std::vector<std::string> { "target" });
        // The outer popup is open after each case and would otherwise join the next case's chain.
        Popups().CloseAllPopups(false);
    }
}

TEST_F(PopupLightDismissTest, ThePopupLayerHitsBesideALightDismissPopupOnlyWhatItLetsPressesThroughTo)
{
    const auto popup = OpenPopup();
    PopupLayer& layer = *window->GetPresentationServices()->GetLayerManager().GetPopupLayer();

    // The hit may be the popup's content and not the popup itself, so the check accepts anything
    // inside it.
    EXPECT_TRUE(Visual::IsVisualAncestorOrSelf(popup.get(), layer.HitTest(CentreOf(*popup))));
    EXPECT_EQ(layer.HitTest(CentreOf(*target)), nullptr);

    popup->SetOverlayDismissEventPassThrough(true);
    // The layer answers with an element that is not in the layer at all but on the board beneath.
    // Only the pass-through target gets this treatment; elsewhere the answer stays null.
    EXPECT_EQ(layer.HitTest(CentreOf(*target)), target.get());
    EXPECT_EQ(layer.HitTest(CentreOf(*other)), nullptr);
}

// The counterpart of the pass-through test: the press hits the same target, but with pass-through
// left off it is used up by closing the popup.
TEST_F(PopupLightDismissTest, WithoutPassThroughAPressOnTheTargetOnlyClosesThePopup)
{
    const auto popup = OpenPopup();

    Press(CentreOf(*target));

    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_TRUE(presses.empty());
}

TEST_F(PopupLightDismissTest, ASecondaryPressOutsideAMenuClosesItsChainAndStillReachesTheElementBeneath)
{
    const auto menu = OpenPopup(PopupRole::MenuFlyout);
    // A submenu opened for an item of the menu, placed against it.
    auto submenuOwner = std::static_pointer_cast<Control>(menu->GetContentElement());
    const auto submenu = OpenPopup(PopupRole::MenuFlyout, submenuOwner.get(), submenuOwner.get());
    // Checks the link first: if the submenu did not lead back to the menu, the closing below would
    // say nothing about chains.
    ASSERT_EQ(Popups().GetOutermostMenuPopup(submenu.get()), menu.get());

    // One press closes both levels, not just the topmost, and is then delivered as well, although
    // neither popup has pass-through turned on.
    Press(CentreOf(*other), PointerButton::Right);

    EXPECT_FALSE(submenu->GetIsOpen());
    EXPECT_FALSE(menu->GetIsOpen());
    EXPECT_EQ(presses, std::vector<std::string> { "other" });
}

// Only a secondary press outside a menu goes on to what lies beneath (it
// may open the next context menu); every other press outside is consumed.
TEST_F(PopupLightDismissTest, APressOutsideIsConsumedUnlessItIsASecondaryPressOutsideAMenu)
{
    struct Case {
        const char* name;
        PopupRole role;
        PointerButton button;
    };
    const Case cases[] = {
        { "primary press outside a menu", PopupRole::MenuFlyout, PointerButton::Left },
        { "secondary press outside a plain popup", PopupRole::Plain, PointerButton::Right },
        { "secondary press outside a flyout", PopupRole::Flyout, PointerButton::Right },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        const auto popup = OpenPopup(row.role);

        // Set to true beforehand, so the false expected below has to come from the call. Every row
        // closes its popup, which leaves nothing open for the next one.
        bool passThrough = true;
        EXPECT_TRUE(Popups().HandlePointerPress(
            window.get(), static_cast<std::int32_t>(row.button), CentreOf(*other), passThrough));
        EXPECT_FALSE(passThrough);
        EXPECT_FALSE(popup->GetIsOpen());
    }
}

TEST_F(PopupLightDismissTest, ACancelledCloseKeepsThePopupOpenAndConsumesThePress)
{
    const auto popup = OpenPopup();
    // With pass-through on, a press on the target would normally be delivered. The cancelled close
    // overrides that, so the user's press neither closes the popup nor acts on what lies beneath
    // it.
    popup->SetOverlayDismissEventPassThrough(true);
    const Subscription keepOpen = popup->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = true; });

    bool passThrough = true;
    EXPECT_TRUE(Popups().HandlePointerPress(window.get(), 1, CentreOf(*target), passThrough));
    EXPECT_FALSE(passThrough);
    EXPECT_TRUE(popup->GetIsOpen());
}

TEST_F(PopupLightDismissTest, APopupWithoutLightDismissIsLeftAloneAndKeepsTheLayerOff)
{
    const auto popup = OpenPopup();
    // Turned off after opening, to show that the dismiss layer follows the setting of an open
    // popup at once.
    popup->SetIsLightDismissEnabled(false);
    EXPECT_FALSE(DismissLayer().GetIsVisible());

    Press(CentreOf(*other));
    // The press above went to an element in the window; this call covers presses outside the
    // window, which must not close the popup either.
    Popups().OnOutsidePointerPress(window.get());

    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(presses, std::vector<std::string> { "other" });
}

TEST_F(PopupLightDismissTest, APressOutsideTheWindowClosesItsTopmostPopupOnly)
{
    const auto older = OpenPopup();
    const auto newer = OpenPopup(PopupRole::Plain, other.get());
    auto elsewhere = std::make_shared<Window>();

    // The argument selects whose popups are concerned, so a press reported for a window without
    // popups closes nothing here.
    Popups().OnOutsidePointerPress(elsewhere.get());
    EXPECT_TRUE(newer->GetIsOpen());

    // One press closes one popup, the newest. The older one is not in a chain with it and would
    // need a press of its own.
    Popups().OnOutsidePointerPress(window.get());
    EXPECT_FALSE(newer->GetIsOpen());
    EXPECT_TRUE(older->GetIsOpen());
}

TEST_F(PopupLightDismissTest, APostedCloseRequestRunsAfterTheCurrentCallAndOnlyForAnOpenPopup)
{
    const auto popup = OpenPopup();

    // The request only goes into the dispatcher's queue, so the popup is still open on the next
    // line and closes when the queue is processed.
    Popups().PostCloseRequest(popup.get());
    EXPECT_TRUE(popup->GetIsOpen());
    window->GetDispatcher().ProcessQueue();
    EXPECT_FALSE(popup->GetIsOpen());

    // A request for a popup that closed before the request runs does nothing.
    const auto reopened = OpenPopup();
    Popups().PostCloseRequest(reopened.get());
    Popups().ClosePopup(reopened.get(), false);
    // Opened while the outdated request is still queued, to show that the request is tied to its
    // own popup and does not fall on whichever one is open when it runs.
    const auto survivor = OpenPopup();
    window->GetDispatcher().ProcessQueue();
    EXPECT_TRUE(survivor->GetIsOpen());
}

TEST_F(PopupLightDismissTest, EscapeClosesTheTopmostPopupOnly)
{
    const auto older = OpenPopup();
    const auto newer = OpenPopup(PopupRole::Plain, other.get());
    // A tooltip opened last does not shield the popup beneath it.
    const auto toolTip = OpenPopup(PopupRole::ToolTip, other.get());
    // The tooltip was opened last, yet it is passed over when the topmost popup is looked up, and
    // Escape follows the same choice.
    ASSERT_EQ(Popups().GetTopmostPopup(), newer.get());

    EXPECT_TRUE(PressEscape());
    EXPECT_FALSE(newer->GetIsOpen());
    EXPECT_TRUE(older->GetIsOpen());
    EXPECT_TRUE(toolTip->GetIsOpen());

    EXPECT_TRUE(PressEscape());
    EXPECT_FALSE(older->GetIsOpen());
    // Only the tooltip is left: Escape is not the popups' business any more.
    EXPECT_FALSE(PressEscape());
    EXPECT_TRUE(toolTip->GetIsOpen());
}

TEST_F(PopupLightDismissTest, LettersGoToTheMenusAccessKeysUnlessACommandModifierIsHeld)
{
    struct Case {
        Key key;
        KeyModifiers modifiers;
        std::string text;
        bool handled;
    };
    // The access key comes from the event's text or, where that is empty, from the key, so Key::S
    // with no text works. The lower-case "s" matches the registered "S". Shift is allowed, while
    // Control, Alt and Super each block the lookup. T is a letter but is not registered, and F5
    // has no access text, so both stay unhandled.
    const Case cases[] = {
        { Key::S, KeyModifier::None, "", true },
        { Key::S, KeyModifier::Shift, "S", true },
        { Key::None, KeyModifier::None, "s", true },
        { Key::S, KeyModifier::Control, "", false },
        { Key::S, KeyModifier::Alt, "", false },
        { Key::S, KeyModifier::Super, "", false },
        { Key::T, KeyModifier::None, "", false },
        { Key::F5, KeyModifier::None, "", false },
    };
    // One menu serves all rows, so activating the item must not close it by itself; otherwise the
    // later S rows would find no menu.
    const auto menu = OpenPopup(PopupRole::MenuFlyout);
    auto* item = static_cast<Control*>(menu->GetContentElement().get());
    window->GetPresentationServices()->GetDomain()->GetAccessKeyManager().Register("S", *item);
    int activations = 0;
    item->AddHandler(Control::AccessKeyEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        ++activations;
        args.SetHandled();
    });

    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key) * 100 + c.modifiers);
        // Reset for each row, so the count below shows exactly one activation or none for this key
        // alone.
        activations = 0;
        KeyboardEventArgs args(c.key, PhysicalKey::None, c.modifiers, false, c.text);
        EXPECT_EQ(Popups().HandleKeyDown(window.get(), args), c.handled);
        EXPECT_EQ(args.IsHandled(), c.handled);
        EXPECT_EQ(activations, c.handled ? 1 : 0);
    }
}

TEST_F(PopupLightDismissTest, AnEventAlreadyHandledGoesNoFurtherButEscapeStillCloses)
{
    const auto menu = OpenPopup(PopupRole::MenuFlyout);
    auto* item = static_cast<Control*>(menu->GetContentElement().get());
    window->GetPresentationServices()->GetDomain()->GetAccessKeyManager().Register("S", *item);

    // The item is registered for this letter, so only the handled flag can be the reason for
    // refusing it. The false result means that this call did not take the key, although the event
    // still reads as handled.
    KeyboardEventArgs letter(Key::S, PhysicalKey::KeyS, KeyModifier::None);
    letter.SetHandled();
    EXPECT_FALSE(Popups().HandleKeyDown(window.get(), letter));

    KeyboardEventArgs escape(Key::Escape, PhysicalKey::Escape, KeyModifier::None);
    escape.SetHandled();
    EXPECT_TRUE(Popups().HandleKeyDown(window.get(), escape));
    EXPECT_FALSE(menu->GetIsOpen());
}

TEST_F(PopupLightDismissTest, ClosingFromInsideAKeyHandlerLeavesTheManagerConsistent)
{
    const auto menu = OpenPopup(PopupRole::MenuFlyout);
    auto* item = static_cast<Control*>(menu->GetContentElement().get());
    window->GetPresentationServices()->GetDomain()->GetAccessKeyManager().Register("S", *item);
    // The chosen item closes its menu and opens another popup while the key
    // is still being handled.
    std::shared_ptr<Popup> followUp;
    // This handler runs inside HandleKeyDown, so the list of open popups changes twice while the
    // manager is still working: the menu leaves it and the new popup enters. The manager must not
    // go on with a popup it looked up before the handler ran.
    item->AddHandler(Control::AccessKeyEvent(), [&](LogicalObject&, RoutedEventArgs& args) {
        window->ClosePopup(*menu, true);
        followUp = OpenPopup(PopupRole::Plain, other.get());
        args.SetHandled();
    });

    KeyboardEventArgs args(Key::S, PhysicalKey::KeyS, KeyModifier::None);
    EXPECT_TRUE(Popups().HandleKeyDown(window.get(), args));

    EXPECT_FALSE(menu->GetIsOpen());
    ASSERT_NE(followUp, nullptr);
    // Exactly one entry: the menu is gone, and the new popup was not lost or listed twice.
    EXPECT_EQ(Popups().GetOpenPopups(), std::vector<std::shared_ptr<Popup>> { followUp });
    EXPECT_EQ(Popups().GetTopmostPopup(), followUp.get());
    EXPECT_TRUE(DismissLayer().GetIsVisible());
    // A second key press goes through the manager again, to show that the popup opened during the
    // first one closes normally and that the dismiss layer goes off with it.
    EXPECT_TRUE(PressEscape());
    EXPECT_TRUE(Popups().HasNoOpenPopups());
    EXPECT_FALSE(DismissLayer().GetIsVisible());
    EXPECT_FALSE(PressEscape());
}

// Needs no window, since AccessTextOfKey works from the key alone. The rows take both ends of the
// letters, the digit row and the numeric pad digits, so a range that is off by one shows up. Keys
// that are neither letter nor digit give an empty text, NumpadAdd among them.
TEST(PopupLightDismissKeys, AccessTextOfLettersAndDigits)
{
    struct Case {
        Key key;
        const char* text;
    };
    const Case cases[] = {
        { Key::A, "A" },
        { Key::Z, "Z" },
        { Key::D0, "0" },
        { Key::D9, "9" },
        { Key::Numpad0, "0" },
        { Key::Numpad9, "9" },
        { Key::Escape, "" },
        { Key::F1, "" },
        { Key::NumpadAdd, "" },
        { Key::None, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopupManager::AccessTextOfKey(c.key), c.text) << static_cast<int>(c.key);
}

} // namespace
} // namespace Tovalin
