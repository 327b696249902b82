/*
 * Drives PopupManager through a real Window that has no backend, covering how popups open, close,
 * take focus and follow their owner and target. The fixture logs each Opened and Closed event by
 * popup name, so most tests compare that log for order and then check that the manager's list, the
 * popup layer and the focus scopes agree. Closing with true first raises a close request that
 * handlers can cancel; closing with false goes ahead without one. Several tests call back into the
 * manager from inside such handlers, where a popup is only half opened or half closed.
 */
#include "tovalin/presentation/PopupManager.h"

#include "tests/support/ExceptionMessage.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupLayer.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

using PopupLog = std::vector<std::string>;

class NamedPopup final : public Popup {
public:
    explicit NamedPopup(std::string popupName) : name(std::move(popupName)) {}
    std::string name;
};

// Gives "?" for a popup that is not a NamedPopup, so a stray event shows up in the log instead of
// being lost.
std::string PopupNameOf(const LogicalObject& element)
{
    const auto* named = dynamic_cast<const NamedPopup*>(&element);
    return named != nullptr ? named->name : "?";
}

// A window that can report its activation without a platform session.
class ActivationTestWindow final : public Window {
public:
    // Emits the window's activation signal directly, so listeners react as they would to a real
    // change of activation.
    void ReportActivated(bool active) { m_activated.Emit(*this, active); }
};

// A window without a backend, so popups open in its popup layer, with a
// panel of elements inside its content.
class PopupManagerTest : public ::testing::Test {
public:
    PopupManagerTest()
    {
        // The panel becomes both the presented root and a logical child, while the buttons are
        // joined to it only visually. Through the panel they reach the window as their visual
        // root, which a popup's owner must be able to do.
        window->SetPresentedRoot(panel);
        panel->AddVisualChild(button);
        panel->AddVisualChild(other);
        window->AddLogicalChild(panel);
    }

    PopupManager& Popups() const { return window->GetPresentationServices()->GetPopupManager(); }
    FocusManager& Focus() const { return *window->GetFocusManager(); }

    // A focusPolicy of 1 makes the popup a focus scope while it is open; the default 0 leaves
    // focus alone. The popup is only prepared here, so a test can still set its target, content or
    // handlers before opening it.
    std::shared_ptr<NamedPopup> Make(const std::string& name, std::int32_t focusPolicy = 0,
        PopupRole role = PopupRole::Plain)
    {
        auto popup = std::make_shared<NamedPopup>(name);
        popup->SetFocusPolicy(focusPolicy);
        popup->SetRole(role);
        for (const RoutedEventBase* event : { Popup::OpenedEvent(), Popup::ClosedEvent() }) {
            subscriptions.push_back(popup->SubscribeHandler(event, [this](LogicalObject& sender, RoutedEventArgs&) {
                const auto& changed = static_cast<const Popup&>(sender);
                // The word comes from GetIsOpen and not from the event that fired, so each entry
                // also proves that the state had already changed when handlers ran.
                log.push_back((changed.GetIsOpen() ? "opened " : "closed ") + PopupNameOf(changed));
            }));
        }
        return popup;
    }

    bool Open(const std::shared_ptr<Popup>& popup, LogicalObject* owner)
    {
        // Passes a copy of the pointer, so the caller keeps its own reference and can inspect the
        // popup after a close or a refusal.
        return Popups().OpenPopup(std::shared_ptr<Popup>(popup), owner);
    }

    std::shared_ptr<NamedPopup> OpenNamed(const std::string& name, LogicalObject* owner, std::int32_t focusPolicy = 0,
        PopupRole role = PopupRole::Plain)
    {
        auto popup = Make(name, focusPolicy, role);
        // EXPECT and not ASSERT, because the ASSERT macros can only be used in functions that
        // return void. A failed open is reported, but the test carries on with a closed popup.
        EXPECT_TRUE(Open(popup, owner));
        return popup;
    }

    // Owners and placement targets are handed over as raw pointers, so an element outside the
    // window's tree needs this list to keep it alive until the test ends.
    Visual* Keep(std::shared_ptr<Visual> element)
    {
        kept.push_back(element);
        return element.get();
    }

    bool InPopupLayer(const Popup& popup) const { return window->GetLayers()->GetPopupLayer()->ContainsPopup(popup); }

    std::shared_ptr<ActivationTestWindow> window = std::make_shared<ActivationTestWindow>();
    std::shared_ptr<Control> panel = std::make_shared<Control>();
    std::shared_ptr<Control> button = std::make_shared<Control>();
    std::shared_ptr<Control> other = std::make_shared<Control>();
    PopupLog log;
    // Declared after log and so destroyed before it, since the handlers behind these subscriptions
    // write to log.
    std::vector<Subscription> subscriptions;
    std::vector<std::shared_ptr<Visual>> kept;
};

TEST_F(PopupManagerTest, OpensIntoThePopupLayerUnderItsOwnerAndClosesBack)
{
    ASSERT_EQ(button->GetVisualRoot(), static_cast<IVisualRoot*>(window.get()));
    auto menu = Make("menu");

    EXPECT_TRUE(Open(menu, button.get()));

    EXPECT_EQ(log, (PopupLog { "opened menu" }));
    EXPECT_TRUE(menu->GetIsOpen());
    EXPECT_EQ(menu->GetHost(), static_cast<IOverlayHost*>(window.get()));
    EXPECT_EQ(menu->GetOwner(), button.get());
    EXPECT_EQ(menu->GetLogicalParent(), button.get());
    EXPECT_TRUE(InPopupLayer(*menu));
    EXPECT_EQ(Popups().GetHostWindow(menu.get()), window.get());
    EXPECT_FALSE(Popups().HasNoOpenPopups());

    Popups().ClosePopup(menu.get(), false);

    EXPECT_EQ(log, (PopupLog { "opened menu", "closed menu" }));
    EXPECT_FALSE(menu->GetIsOpen());
    EXPECT_EQ(menu->GetHost(), nullptr);
    // Closing undoes the logical and visual parents and the host but leaves the owner recorded.
    // Only a failed open or the owner's detachment clears it, as later tests check.
    EXPECT_EQ(menu->GetOwner(), button.get());
    EXPECT_EQ(menu->GetLogicalParent(), nullptr);
    EXPECT_EQ(menu->GetVisualParent(), nullptr);
    EXPECT_TRUE(Popups().HasNoOpenPopups());
}

TEST_F(PopupManagerTest, APopupWithoutOwnerBelongsToItsLogicalParentThenTemplatedParentThenTargetThenTheWindow)
{
    struct Case {
        const char* name;
        void (*arrange)(PopupManagerTest& test, Popup& popup);
        Visual* (*expectedOwner)(PopupManagerTest& test);
    };
    // Each case sets up a single source, leaving the others empty, and opens with a null owner so
    // that the manager has to find one. With no source at all the owner is the window itself.
    const Case cases[] = {
        { "logical parent", [](PopupManagerTest& test, Popup& popup) { test.button->AddLogicalChild(popup.shared_from_this()); },
            [](PopupManagerTest& test) -> Visual* { return test.button.get(); } },
        { "templated parent", [](PopupManagerTest& test, Popup& popup) { popup.SetTemplatedParent(test.other.get()); },
            [](PopupManagerTest& test) -> Visual* { return test.other.get(); } },
        { "placement target", [](PopupManagerTest& test, Popup& popup) { popup.SetPlacementTarget(test.button.get()); },
            [](PopupManagerTest& test) -> Visual* { return test.button.get(); } },
        { "nothing", [](PopupManagerTest&, Popup&) {},
            [](PopupManagerTest& test) -> Visual* { return test.window.get(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto popup = Make(c.name);
        c.arrange(*this, *popup);
        EXPECT_TRUE(Open(popup, nullptr));
        EXPECT_EQ(popup->GetOwner(), c.expectedOwner(*this));
        Popups().ClosePopup(popup.get(), false);
        popup->SetTemplatedParent(nullptr);
    }
}

TEST_F(PopupManagerTest, RefusesWhatCannotOpenHereAndChangesNothing)
{
    struct Case {
        const char* name;
        // Arranges the refusal; answers the owner to open for.
        Visual* (*arrange)(PopupManagerTest& test, Popup& popup);
    };
    // These refusals come back as false and not as an exception. Elements kept outside the
    // window's tree have no root in common with it, and a second Window brings presentation
    // services of its own.
    const Case cases[] = {
        { "already has a visual parent",
            [](PopupManagerTest& test, Popup& popup) -> Visual* {
                test.other->AddVisualChild(std::static_pointer_cast<Visual>(popup.shared_from_this()));
                return test.button.get();
            } },
        { "owner outside any window",
            [](PopupManagerTest& test, Popup&) -> Visual* { return test.Keep(std::make_shared<Control>()); } },
        { "logical parent other than the owner",
            [](PopupManagerTest& test, Popup& popup) -> Visual* {
                test.other->AddLogicalChild(popup.shared_from_this());
                return test.button.get();
            } },
        { "placement target in another root",
            [](PopupManagerTest& test, Popup& popup) -> Visual* {
                popup.SetPlacementTarget(test.Keep(std::make_shared<Control>()));
                return test.button.get();
            } },
        { "owner of another presentation domain",
            [](PopupManagerTest& test, Popup&) -> Visual* { return test.Keep(std::make_shared<Window>()); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A focus policy of 1 matters here: if a refused open had already pushed its focus scope,
        // the GetTopFocusScope check below would find it.
        auto popup = Make(c.name, 1);
        Visual* owner = c.arrange(*this, *popup);
        const Visual* parentBefore = popup->GetVisualParent();
        const LogicalObject* logicalBefore = popup->GetLogicalParent();

        EXPECT_FALSE(Open(popup, owner));

        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(popup->GetIsOpen());
        EXPECT_EQ(popup->GetOwner(), nullptr);
        EXPECT_EQ(popup->GetVisualParent(), parentBefore);
        EXPECT_EQ(popup->GetLogicalParent(), logicalBefore);
        EXPECT_TRUE(Popups().HasNoOpenPopups());
        EXPECT_EQ(Popups().GetTopFocusScope(), nullptr);
    }
}

TEST_F(PopupManagerTest, ReopeningForTheSameOwnerKeepsThePopupAndAnotherOwnerIsRefused)
{
    auto menu = OpenNamed("menu", button.get());

    // Opening again for the same owner succeeds as a no-op: it returns true but raises no second
    // Opened event and adds no second list entry.
    EXPECT_TRUE(Open(menu, button.get()));
    EXPECT_FALSE(Open(menu, other.get()));

    EXPECT_EQ(log, (PopupLog { "opened menu" }));
    EXPECT_EQ(menu->GetOwner(), button.get());
    EXPECT_EQ(Popups().GetOpenPopups().size(), 1u);
}

TEST_F(PopupManagerTest, HostRequirementsThatCannotBeMetThrowAndUndoTheOpen)
{
    struct Case {
        const char* name;
        PlacementMode placement;
        std::string message;
    };
    // NativeOnly rules out the popup layer. Fill needs that layer, and the other case needs a
    // native surface that a window without a backend cannot create, so each fails with its own
    // message.
    const Case cases[] = {
        { "fill", PlacementMode::Fill, "Fill placement requires an overlay popup host." },
        { "no popup surface", PlacementMode::Bottom, "The active backend cannot create a native popup surface." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto popup = Make(c.name, 1);
        popup->SetHostKind(PopupHostKind::NativeOnly);
        popup->SetPlacement(c.placement);
        popup->SetPlacementTarget(button.get());
        IFocusScope* scopeBefore = Focus().GetActiveScope();

        // Stays empty when nothing is thrown, so a missing exception fails the comparison below
        // just as a wrong message does.
        std::string message;
        try {
            Open(popup, button.get());
        } catch (const std::exception& error) {
            message = error.what();
        }

        EXPECT_EQ(message, c.message);
        EXPECT_FALSE(popup->GetIsOpen());
        EXPECT_EQ(popup->GetOwner(), nullptr);
        EXPECT_EQ(popup->GetLogicalParent(), nullptr);
        EXPECT_TRUE(Popups().HasNoOpenPopups());
        // The failure comes after some of the opening work may be done, so the owner, parent, open
        // list, focus scope and the observers on the target must all be back as they were. No
        // Opened or Closed event may have been raised either.
        EXPECT_EQ(Focus().GetActiveScope(), scopeBefore);
        EXPECT_EQ(button->GetPopupGeometryObserverCount(), 0u);
        EXPECT_TRUE(log.empty());
    }
    // Without a native popup surface an ordinary popup falls back to the layer.
    auto fallback = Make("fallback");
    fallback->SetPlacement(PlacementMode::Bottom);
    EXPECT_TRUE(Open(fallback, button.get()));
    EXPECT_TRUE(InPopupLayer(*fallback));
}

TEST_F(PopupManagerTest, ClosingAllGoesNewestFirstAndClosingAPopupFirstClosesItsDependents)
{
    auto menu = OpenNamed("menu", button.get());
    auto item = std::make_shared<Control>();
    menu->AddVisualChild(item);
    // The submenu depends on the menu because its owner, item, sits inside the menu's content. The
    // tooltip has the same owner but its role keeps it out of the dependents.
    auto subMenu = OpenNamed("submenu", item.get());
    auto tip = OpenNamed("tip", item.get(), 0, PopupRole::ToolTip);
    auto unrelated = OpenNamed("unrelated", other.get());
    log.clear();
    // Dependents close without being asked, so none can refuse.
    int subMenuAsked = 0;
    const Subscription refuses = subMenu->SubscribeCloseRequested([&subMenuAsked](Popup&, PopupCloseRequestedEventArgs& args) {
        ++subMenuAsked;
        args.Cancel = true;
    });

    // The request made by true goes only to the menu. The submenu's cancelling handler is not
    // consulted, as otherwise a dependent could stay open after the menu that contains its owner
    // has gone.
    Popups().ClosePopup(menu.get(), true);
    EXPECT_EQ(subMenuAsked, 0);
    // The tooltip is no dependent; it closes only when its owner leaves the
    // window with the menu.
    EXPECT_EQ(log, (PopupLog { "closed submenu", "closed tip", "closed menu" }));
    EXPECT_FALSE(tip->GetIsOpen());

    log.clear();
    auto last = OpenNamed("last", button.get());
    // Drops the "opened last" entry, so that only the closes are compared. The popup opened last
    // goes first, then the older one.
    log.clear();
    Popups().CloseAllPopups(false);
    EXPECT_EQ(log, (PopupLog { "closed last", "closed unrelated" }));
    EXPECT_TRUE(Popups().HasNoOpenPopups());
}

TEST_F(PopupManagerTest, ClosingManyAttemptsEveryCloseAndRethrowsTheFirstFailure)
{
    auto first = OpenNamed("first", button.get());
    auto second = OpenNamed("second", other.get());
    // Make subscribed the logging handler before this one, so "closed second" is recorded before
    // the exception leaves the event.
    const Subscription failing = second->SubscribeHandler(Popup::ClosedEvent(),
        [](LogicalObject&, RoutedEventArgs&) { throw std::runtime_error("closed handler failed"); });
    auto elsewhere = std::make_shared<Window>();
    log.clear();

    // No popup is hosted by this other window, so the call must close nothing.
    Popups().ClosePopupsHostedBy(elsewhere.get(), false);
    EXPECT_TRUE(log.empty());

    // The newest popup closes first and its handler throws. The manager holds that exception,
    // still closes "first", and only then rethrows, so one bad handler cannot leave other popups
    // open.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { Popups().ClosePopupsHostedBy(window.get(), false); }),
        "closed handler failed");
    EXPECT_EQ(log, (PopupLog { "closed second", "closed first" }));
    EXPECT_TRUE(Popups().HasNoOpenPopups());
    // The closing mark must be cleared even when a handler throws; left set, it would make later
    // closes of this popup do nothing.
    EXPECT_FALSE(second->IsClosing());
}

TEST_F(PopupManagerTest, ClosingHandlersCanRefuseAndASecondCloseDuringTheCloseDoesNothing)
{
    auto menu = OpenNamed("menu", button.get(), 1);
    log.clear();
    bool refuse = true;
    int closingCalls = 0;
    const Subscription closing = menu->SubscribeCloseRequested([&](Popup& popup, PopupCloseRequestedEventArgs& args) {
        ++closingCalls;
        // The popup is already closing at this point, so this nested call returns at once. Without
        // that guard it would raise the request again and recurse without end; the count of 2
        // below is one call for each outer close.
        Popups().ClosePopup(&popup, true);
        args.Cancel = refuse;
    });

    Popups().ClosePopup(menu.get(), true);
    EXPECT_TRUE(menu->GetIsOpen());
    EXPECT_FALSE(menu->IsClosing());
    // A refused close has to leave the popup as it was, including its place as the top focus
    // scope.
    EXPECT_EQ(Popups().GetTopFocusScope(), static_cast<IFocusScope*>(menu.get()));

    refuse = false;
    Popups().ClosePopup(menu.get(), true);
    EXPECT_EQ(closingCalls, 2);
    EXPECT_EQ(log, (PopupLog { "closed menu" }));
    EXPECT_EQ(Popups().GetTopFocusScope(), nullptr);
}

// Handlers that close or open popups while the manager is mid-way through an
// open or a close leave every list, layer and scope consistent.
TEST_F(PopupManagerTest, StaysConsistentWhenHandlersCloseAndOpenPopups)
{
    auto closesAtOnce = Make("brief", 1);
    const Subscription opened = closesAtOnce->SubscribeHandler(Popup::OpenedEvent(),
        [&](LogicalObject& sender, RoutedEventArgs&) { Popups().ClosePopup(static_cast<Popup*>(&sender), false); });
    // The popup is already closed again when the open finishes, so the result is false although
    // both events were raised.
    EXPECT_FALSE(Open(closesAtOnce, button.get()));
    EXPECT_EQ(log, (PopupLog { "opened brief", "closed brief" }));
    EXPECT_TRUE(Popups().HasNoOpenPopups());
    EXPECT_EQ(Popups().GetTopFocusScope(), nullptr);
    EXPECT_FALSE(InPopupLayer(*closesAtOnce));
    EXPECT_EQ(closesAtOnce->GetLogicalParent(), nullptr);

    // A Closed handler reopening the popup and closing it again from within.
    log.clear();
    auto reopens = OpenNamed("reopens", button.get());
    int reopenings = 0;
    const Subscription closed = reopens->SubscribeHandler(Popup::ClosedEvent(), [&](LogicalObject&, RoutedEventArgs&) {
        // Only the first Closed event reopens the popup; the counter keeps a further one from
        // starting an endless cycle.
        if (reopenings++ == 0) {
            EXPECT_TRUE(Open(reopens, button.get()));
        }
        // The outer close is still running its handlers, so this call does nothing and the
        // reopened popup survives. The checks after the outer call prove it: one open popup, still
        // in the layer.
        Popups().ClosePopup(reopens.get(), false);
    });
    Popups().ClosePopup(reopens.get(), false);
    EXPECT_TRUE(reopens->GetIsOpen());
    EXPECT_EQ(Popups().GetOpenPopups().size(), 1u);
    EXPECT_TRUE(InPopupLayer(*reopens));
}

// A submenu's closing handler that closes its parent menu: the parent's walk
// over its dependents meets the submenu mid-close and must not wait for it.
TEST_F(PopupManagerTest, ClosingTheParentFromTheDependentsClosingHandlerEnds)
{
    auto menu = OpenNamed("menu", button.get());
    auto item = std::make_shared<Control>();
    menu->AddVisualChild(item);
    auto subMenu = OpenNamed("submenu", item.get());
    log.clear();
    // Runs while the submenu is marked as closing but is not yet closed. Closing the menu passes
    // over it and finishes first, then the submenu's own close resumes, which gives the order
    // menu, submenu in the log.
    const Subscription closing = subMenu->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs&) { Popups().ClosePopup(menu.get(), false); });

    Popups().ClosePopup(subMenu.get(), true);

    EXPECT_EQ(log, (PopupLog { "closed menu", "closed submenu" }));
    EXPECT_TRUE(Popups().HasNoOpenPopups());
}

TEST_F(PopupManagerTest, AFocusTakingPopupOutranksAModalOverlayUntilItCloses)
{
    auto dialog = std::make_shared<Overlay>();
    ASSERT_TRUE(window->GetPresentationServices()->GetOverlayManager().OpenOverlay(
        std::shared_ptr<Overlay>(dialog), nullptr));
    // The overlay's scope is active before the menu opens, so the checks below show the menu's
    // scope going on top of it and then handing focus back to it, not to the window.
    EXPECT_EQ(Focus().GetActiveScope(), &dialog->GetFocusScope());

    auto menu = OpenNamed("menu", button.get(), 1);
    EXPECT_EQ(Focus().GetActiveScope(), static_cast<IFocusScope*>(menu.get()));
    EXPECT_EQ(window->GetPresentationServices()->GetActiveFocusScope(), static_cast<IFocusScope*>(menu.get()));

    Popups().ClosePopup(menu.get(), false);
    EXPECT_EQ(Focus().GetActiveScope(), &dialog->GetFocusScope());
}

TEST_F(PopupManagerTest, ClosingAFocusTakingPopupReturnsFocusOnlyWhenFocusWasInside)
{
    enum class FocusAtClose { Inside, Outside, OutsideNoLongerFocusable };
    struct Case {
        const char* name;
        FocusAtClose focusAtClose;
        Control* (*expectedFocus)(PopupManagerTest& test);
    };
    // The button holds focus when the menu opens, so it is the remembered element. Closing
    // restores it when focus is still inside the menu, or when the element focused outside may no
    // longer hold focus; otherwise the user's newer choice is kept.
    const Case cases[] = {
        { "focus inside returns to the remembered element", FocusAtClose::Inside,
            [](PopupManagerTest& test) -> Control* { return test.button.get(); } },
        { "focus outside stays where it is", FocusAtClose::Outside,
            [](PopupManagerTest& test) -> Control* { return test.other.get(); } },
        { "focus outside on an element that can no longer take it returns to the remembered element",
            FocusAtClose::OutsideNoLongerFocusable, [](PopupManagerTest& test) -> Control* { return test.button.get(); } },
    };
    // As while the window is the active one.
    Focus().SetIsActive(true);
    button->SetIsFocusable(true);
    other->SetIsFocusable(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Focus().Focus(button.get(), 1, KeyModifiers {}));
        auto menu = Make("menu", 1);
        auto field = std::make_shared<Control>();
        // Has to be set before the popup opens, because opening moves focus to the first element
        // that can take it, as the assertion after the open checks.
        field->SetIsFocusable(true);
        menu->SetContent(ContentValue(std::static_pointer_cast<Visual>(field)));
        ASSERT_TRUE(Open(menu, button.get()));
        ASSERT_EQ(Focus().GetFocusedElement(), field.get());
        if (c.focusAtClose != FocusAtClose::Inside) {
            ASSERT_TRUE(Focus().Focus(other.get(), 1, KeyModifiers {}));
        }
        // Still focused, but no longer an element focus may stay on.
        if (c.focusAtClose == FocusAtClose::OutsideNoLongerFocusable) {
            other->SetIsFocusable(false);
            ASSERT_EQ(Focus().GetFocusedElement(), other.get());
        }

        Popups().ClosePopup(menu.get(), false);

        EXPECT_EQ(Focus().GetFocusedElement(), c.expectedFocus(*this));
        // The last case makes this element unfocusable; setting it back keeps the cases
        // independent of their order.
        other->SetIsFocusable(true);
    }
}

TEST_F(PopupManagerTest, WatchesThePlacementTargetAndItsAncestorsWhileOpen)
{
    auto menu = Make("menu");
    menu->SetPlacementTarget(button.get());
    ASSERT_TRUE(Open(menu, button.get()));
    EXPECT_EQ(button->GetPopupGeometryObserverCount(), 1u);
    EXPECT_EQ(panel->GetPopupGeometryObserverCount(), 1u);

    menu->SetPlacementTarget(other.get());
    // Changing the target of an open popup moves the observers. The panel is an ancestor of both
    // targets, so its count must stay at 1: 2 would mean the old registration was left behind, 0
    // that the new one was missed.
    EXPECT_EQ(button->GetPopupGeometryObserverCount(), 0u);
    EXPECT_EQ(other->GetPopupGeometryObserverCount(), 1u);
    EXPECT_EQ(panel->GetPopupGeometryObserverCount(), 1u);

    Popups().ClosePopup(menu.get(), false);
    EXPECT_EQ(other->GetPopupGeometryObserverCount(), 0u);
    EXPECT_EQ(panel->GetPopupGeometryObserverCount(), 0u);
}

TEST_F(PopupManagerTest, ALayerPopupIsPlacedAgainWhenItsPlacementOrItsTargetsGeometryChanges)
{
    auto menu = Make("menu");
    menu->SetPlacement(PlacementMode::Bottom);
    menu->SetPlacementTarget(button.get());
    ASSERT_TRUE(Open(menu, button.get()));
    Visual* host = menu->GetVisualParent();
    ASSERT_NE(host, nullptr);
    // The popup layer arranges each host over the whole client area.
    const auto arrangeHost = [&] { host->Arrange(Rect { 0, 0, 960, 640 }); };
    // An invalid arrangement is the sign that the popup will be placed again, so the host has to
    // be made valid before each step that is expected to invalidate it.
    arrangeHost();
    ASSERT_TRUE(host->IsArrangeValid());

    menu->SetPlacementOffset(Point { 4, 4 });
    EXPECT_FALSE(host->IsArrangeValid());

    arrangeHost();
    // The target is not under this element, so nothing needs placing again. The panel does contain
    // the target, and revalidating under it must invalidate the host.
    Popups().RevalidatePopupsUnder(*other);
    EXPECT_TRUE(host->IsArrangeValid());
    Popups().RevalidatePopupsUnder(*panel);
    EXPECT_FALSE(host->IsArrangeValid());
}

TEST_F(PopupManagerTest, DetachingTheOwnerOrTargetClosesThePopupAndForgetsThem)
{
    auto owned = OpenNamed("owned", button.get());
    auto targeted = Make("targeted");
    targeted->SetPlacementTarget(button.get());
    ASSERT_TRUE(Open(targeted, other.get()));
    auto elsewhere = OpenNamed("elsewhere", other.get());
    log.clear();

    // The fixture still holds the button, so it is leaving the tree, not destruction, that closes
    // the popups. One popup has the button as owner and one as target; each forgets only that
    // link, so the second keeps its other owner.
    panel->RemoveVisualChild(button);

    EXPECT_FALSE(owned->GetIsOpen());
    EXPECT_EQ(owned->GetOwner(), nullptr);
    EXPECT_FALSE(targeted->GetIsOpen());
    EXPECT_EQ(targeted->GetPlacementTarget(), nullptr);
    EXPECT_EQ(targeted->GetOwner(), other.get());
    EXPECT_TRUE(elsewhere->GetIsOpen());
    EXPECT_EQ(Popups().GetOpenPopups().size(), 1u);
}

TEST_F(PopupManagerTest, TheWindowBecomingInactiveClosesEveryPopupWithoutAsking)
{
    auto menu = OpenNamed("menu", button.get());
    // Cancels any request it receives, so the popup can only close below if deactivation skips
    // asking.
    const Subscription closing = menu->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = true; });
    window->ReportActivated(true);
    EXPECT_TRUE(menu->GetIsOpen());

    window->ReportActivated(false);

    EXPECT_FALSE(menu->GetIsOpen());
    EXPECT_TRUE(Popups().HasNoOpenPopups());
}

TEST_F(PopupManagerTest, OpeningFromAnotherThreadIsRefused)
{
    auto menu = Make("menu");
    std::string message;
    // The exception is caught inside the thread, since one that escaped would end the process. The
    // message is read only after join, so the two threads never touch it at the same time.
    std::thread worker([&] {
        try {
            Open(menu, button.get());
        } catch (const std::exception& error) {
            message = error.what();
        }
    });
    worker.join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    EXPECT_FALSE(menu->GetIsOpen());
}

// The popup's own key handler and its IsOpen getter, against a real window.
TEST_F(PopupManagerTest, EscapeBubblingToAnOpenPopupAsksToCloseIt)
{
    struct Case {
        const char* name;
        bool open;
        Key key;
        bool refuse;
        bool handledBelow;
        bool closed;
        bool handled;
    };
    // A refused close still marks the key handled, because the popup has dealt with it. A closed
    // popup ignores Escape, and a key already handled below the popup must not close it.
    const Case cases[] = {
        { "escape closes", true, Key::Escape, false, false, true, true },
        { "refused close is still handled", true, Key::Escape, true, false, false, true },
        { "other key", true, Key::Tab, false, false, false, false },
        { "popup not open", false, Key::Escape, false, false, false, false },
        { "handled below", true, Key::Escape, false, true, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto popup = Make("popup");
        auto field = std::make_shared<Control>();
        // Joined both visually and logically, so a key event raised on the field has a route up to
        // the popup's own handler.
        popup->AddVisualChild(field);
        popup->AddLogicalChild(field);
        if (c.open) {
            ASSERT_TRUE(Open(popup, button.get()));
        }
        const Subscription closing = popup->SubscribeCloseRequested([&](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = c.refuse; });
        const Subscription below = field->SubscribeHandler(Control::KeyDownEvent(),
            [&](LogicalObject&, RoutedEventArgs& args) { args.SetHandled(c.handledBelow || args.IsHandled()); });
        log.clear();

        KeyboardEventArgs args(c.key, PhysicalKey::None, KeyModifiers {});
        field->RaiseEvent(Control::KeyDownEvent(), args);

        EXPECT_EQ(args.IsHandled(), c.handled);
        EXPECT_EQ(log, c.closed ? PopupLog { "closed popup" } : PopupLog {});
        EXPECT_EQ(popup->GetIsOpen(), c.open && !c.closed);
        // Reads the state through the registered property as well, whose getter must agree with
        // GetIsOpen.
        const ValueBox isOpen = Popup::IsOpenProperty().GetDirectValue(*popup);
        EXPECT_EQ(*isOpen.TryUnbox<bool>(), c.open && !c.closed);
        // Cases that leave the popup open are cleaned up here. Passing false matters for the
        // refusing case, whose handler is still subscribed and would cancel a request.
        Popups().CloseAllPopups(false);
    }
}

TEST_F(PopupManagerTest, AClosingHandlerThatThrowsOnEscapeLeavesThePopupOpenAndTheKeyUnhandled)
{
    auto popup = OpenNamed("popup", button.get());
    const Subscription closing
        = popup->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs&) { throw std::runtime_error("closing handler failed"); });
    KeyboardEventArgs args(Key::Escape, PhysicalKey::None, KeyModifiers {});

    // The exception passes through the close and the event to whoever raised the key. The key is
    // marked handled only after the request returns, so it stays unhandled, and the closing mark
    // is cleared so that a later close can still work.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::runtime_error>([&] { popup->RaiseEvent(Control::KeyDownEvent(), args); }),
        "closing handler failed");

    EXPECT_FALSE(args.IsHandled());
    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_FALSE(popup->IsClosing());
}

} // namespace
} // namespace Tovalin
