/*
 * Checks flyouts from showing to closing: which signals and property changes appear, in what
 * order, and who may refuse. A flyout drives a popup that it keeps between shows, so many tests
 * compare the flyout's state with that of its popup. A show publishes the target, asks Opening,
 * publishes IsOpen and raises Opened; a close that asks goes through Closing, then publishes
 * IsOpen and the target and raises Closed. Placement, dismissal and content settings are followed
 * from the flyout to the popup, both while it is open and across the next show.
 */
#include "tovalin/controls/Flyout.h"

#include "tests/support/ExceptionMessage.h"
#include "tests/support/FakeOverlayHost.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Tovalin {
namespace {

// Gives each test a window of 400 by 300 that has been laid out, with one control as its presented
// root. That control serves as the usual target.
class FlyoutTest : public ::testing::Test {
protected:
    FlyoutTest()
    {
        // The target is made both the presented root and a logical child, so it belongs to the
        // window when a flyout looks for one.
        window->SetPresentedRoot(target);
        window->AddLogicalChild(target);
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Control> target = std::make_shared<Control>();
};

// What a flyout reports, in order: its signals and its two properties.
class FlyoutLog {
public:
    // The handlers capture this object, so it has to stay where it was created while they are
    // connected. With both flags left false it refuses nothing.
    explicit FlyoutLog(FlyoutBase& flyout, bool cancelOpening = false, bool cancelClosing = false)
    {
        m_subscriptions.push_back(flyout.SubscribePropertyChanged([this](const PropertyChangedEventArgs& args) {
            // Just these two properties are logged. Changes to content or placement pass without
            // an entry, so the expected lists stay short.
            if (args.property == &FlyoutBase::IsOpenProperty())
                entries.push_back(args.newValue.Unbox<bool>() ? "IsOpen true" : "IsOpen false");
            else if (args.property == &FlyoutBase::TargetProperty())
                entries.push_back(args.newValue.Unbox<Visual*>() != nullptr ? "Target set" : "Target null");
        }));
        m_subscriptions.push_back(flyout.Opening.Connect([this, cancelOpening](FlyoutBase&, FlyoutOpeningEventArgs& args) {
            entries.push_back("Opening");
            // Written on each call, so a log with the flag off also overwrites a refusal set by a
            // handler that ran before it.
            args.Cancel = cancelOpening;
        }));
        m_subscriptions.push_back(flyout.SubscribeOpened([this](FlyoutBase&) { entries.push_back("Opened"); }));
        m_subscriptions.push_back(flyout.Closing.Connect([this, cancelClosing](FlyoutBase&, FlyoutClosingEventArgs& args) {
            entries.push_back("Closing");
            args.Cancel = cancelClosing;
        }));
        m_subscriptions.push_back(flyout.SubscribeClosed([this](FlyoutBase&) { entries.push_back("Closed"); }));
    }

    std::vector<std::string> entries;

private:
    std::vector<Subscription> m_subscriptions;
};

using Entries = std::vector<std::string>;

// Lets a test send a pointer press straight to the window's popup manager.
PopupManager& PopupsOf(Window& window) { return window.GetPresentationServices()->GetPopupManager(); }

// Follows one popup through a show, a content change, a close from outside and a second show. The
// flyout must keep up with a popup it did not close itself.
TEST_F(FlyoutTest, ShowsItsContentAtThePointAndFollowsItsPopupClosing)
{
    auto flyout = std::make_shared<Flyout>();
    auto first = std::make_shared<Control>();
    flyout->SetContent(first);
    ASSERT_TRUE(flyout->ShowAt(*target, Point { 30, 40 }));
    ASSERT_TRUE(flyout->GetIsOpen());
    // Kept so that the second show can be checked to use the same popup object.
    const std::shared_ptr<Popup> popup = flyout->GetPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetPlacementPoint(), (Point { 30, 40 }));
    EXPECT_EQ(popup->GetContent().GetElement(), first);

    // New content reaches the open popup at once.
    auto second = std::make_shared<Control>();
    flyout->SetContent(second);
    EXPECT_EQ(popup->GetContent().GetElement(), second);

    // Closed from outside (light dismiss, the window): the flyout knows.
    window->ClosePopup(*popup, false);
    // The flyout has noticed the close, so there is nothing left to hide and TryHide says so.
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(flyout->TryHide());

    // Reopening reuses the popup.
    ASSERT_TRUE(flyout->ShowAt(*target, Point { 1, 2 }));
    EXPECT_EQ(flyout->GetPopup(), popup);
    EXPECT_TRUE(flyout->TryHide());
    EXPECT_FALSE(popup->GetIsOpen());
}

// A control that belongs to no window offers no place to open, and the show reports that by
// returning false instead of throwing.
TEST_F(FlyoutTest, NothingOpensOutsideAWindow)
{
    auto flyout = std::make_shared<Flyout>();
    Control orphan;
    EXPECT_FALSE(flyout->ShowAt(orphan, Point {}));
    EXPECT_FALSE(flyout->GetIsOpen());
}

TEST_F(FlyoutTest, AClosingSubscriberCanKeepItOpen)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    ASSERT_TRUE(flyout->ShowAt(*target, Point {}));
    // The refusal is made at the popup's own request signal, not at the flyout's Closing. TryHide
    // has to respect it there too.
    Subscription veto = flyout->GetPopup()->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = true; });
    EXPECT_FALSE(flyout->TryHide());
    EXPECT_TRUE(flyout->GetIsOpen());
}

// Destroying an open flyout closes its popup silently: the popup ends up closed, but observers of
// the flyout hear nothing.
TEST_F(FlyoutTest, ADestroyedOpenFlyoutClosesItsPopup)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    ASSERT_TRUE(flyout->ShowAt(*target, Point {}));
    // Held separately, because the popup must outlive the flyout for its state to be read
    // afterwards.
    const std::shared_ptr<Popup> popup = flyout->GetPopup();
    auto log = std::make_unique<FlyoutLog>(*flyout);
    flyout.reset();
    EXPECT_FALSE(popup->GetIsOpen());
    // Its handlers went first: nothing is published or raised on the way out.
    EXPECT_TRUE(log->entries.empty());
}

// The menu's presenter can close too, and the flyout has to follow it. The presenter is reached
// through the popup's content, where showing the menu has put it.
TEST_F(FlyoutTest, AMenuFlyoutClosesWithItsPresenter)
{
    auto menu = std::make_shared<MenuFlyout>();
    auto item = std::make_shared<MenuItem>();
    menu->SetItems({ ContentValue(std::static_pointer_cast<Visual>(item)) });
    ASSERT_TRUE(menu->ShowAt(*target, Point { 5, 5 }));
    auto presenter = std::dynamic_pointer_cast<MenuFlyoutPresenter>(menu->GetPopup()->GetContent().GetElement());
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetItemCount(), 1u);
    // Closes from the inside, without a call on the flyout.
    presenter->Close();
    EXPECT_FALSE(menu->GetIsOpen());
}

// The base's signals and properties around one show and one close.
TEST_F(FlyoutTest, AShowAndACloseRaiseTheSignalsAndPropertyChangesInOrder)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    std::vector<std::string> log;
    // A property other than IsOpen is read here as the target. That is why the content is set
    // before this subscription starts.
    Subscription changes = flyout->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        const bool isOpen = args.property == &FlyoutBase::IsOpenProperty();
        const bool set = isOpen ? args.newValue.Unbox<bool>() : args.newValue.Unbox<Visual*>() != nullptr;
        log.push_back(std::string(isOpen ? "IsOpen " : "Target ") + (set ? "" : "cleared"));
    });
    Subscription opening = flyout->Opening.Connect([&](FlyoutBase&, FlyoutOpeningEventArgs&) { log.push_back("opening"); });
    Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });
    Subscription closing = flyout->Closing.Connect([&](FlyoutBase&, FlyoutClosingEventArgs&) { log.push_back("closing"); });
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { log.push_back("closed"); });

    // Shown without a point, so the popup is placed against the target, below it by default.
    ASSERT_TRUE(flyout->ShowAt(*target));
    EXPECT_EQ(flyout->GetTarget(), target.get());
    EXPECT_EQ(flyout->GetPopup()->GetPlacementTarget(), target.get());
    EXPECT_EQ(flyout->GetPopup()->GetPlacement(), PlacementMode::Bottom);
    ASSERT_TRUE(flyout->TryHide());
    EXPECT_EQ(flyout->GetTarget(), nullptr);

    // The target is published before Opening, so a handler can already read it. On the way out
    // IsOpen changes first, then the target is cleared, and Closed comes last, when both already
    // read as closed. An entry that ends in a space stands for a value being set.
    const std::vector<std::string> expected { "Target ", "opening", "IsOpen ", "opened", "closing", "IsOpen cleared",
        "Target cleared", "closed" };
    EXPECT_EQ(log, expected);
}

// Refused by an Opening or a Closing handler, a show or a close changes
// nothing; a close without a request cannot be refused.
TEST_F(FlyoutTest, CancelledOpeningOrClosingChangesNothing)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    Subscription opening
        = flyout->Opening.Connect([](FlyoutBase&, FlyoutOpeningEventArgs& args) { args.Cancel = true; });
    EXPECT_FALSE(flyout->ShowAt(*target));
    EXPECT_FALSE(flyout->GetIsOpen());
    // The target was set for the show and has to be taken back when the show is refused.
    EXPECT_EQ(flyout->GetTarget(), nullptr);

    // Removes the refusal, so that the next show can succeed and the closing side can be tried.
    opening.Reset();
    ASSERT_TRUE(flyout->ShowAt(*target));
    Subscription closing
        = flyout->Closing.Connect([](FlyoutBase&, FlyoutClosingEventArgs& args) { args.Cancel = true; });
    EXPECT_FALSE(flyout->TryHide());
    // Hide with true asks in the same way as TryHide, and so meets the same refusal.
    EXPECT_FALSE(flyout->Hide(true));
    // Light dismiss and Escape ask the same handlers through the popup.
    window->ClosePopup(*flyout->GetPopup(), true);
    EXPECT_TRUE(flyout->GetIsOpen());
    // With false nobody is asked, and the flyout closes although the refusing handler is still
    // connected.
    EXPECT_TRUE(flyout->Hide(false));
    EXPECT_FALSE(flyout->GetIsOpen());
}

// Without a window the attempt ends before the target is published, so neither a property change
// nor Opening is seen. Both kinds of show and both kinds of hide return false.
TEST_F(FlyoutTest, OutsideAWindowAShowRaisesNothing)
{
    auto flyout = std::make_shared<Flyout>();
    auto orphan = std::make_shared<Control>();
    int signals = 0;
    Subscription opening = flyout->Opening.Connect([&](FlyoutBase&, FlyoutOpeningEventArgs&) { ++signals; });
    Subscription changes = flyout->SubscribePropertyChanged([&](const PropertyChangedEventArgs&) { ++signals; });

    EXPECT_FALSE(flyout->ShowAt(*orphan));
    EXPECT_FALSE(flyout->ShowAt(*orphan, Point { 1, 1 }));
    EXPECT_FALSE(flyout->Hide(false));
    // Called through the context flyout interface, which has to give the same answer as the class
    // itself.
    EXPECT_FALSE(static_cast<IContextFlyout&>(*flyout).Hide(true));

    EXPECT_EQ(signals, 0);
    EXPECT_FALSE(flyout->GetIsOpen());
}

// The least flyout: open while told so, for any target, in any host.
class BareFlyout : public FlyoutBase {
public:
    using FlyoutBase::SetTarget;
    using FlyoutBase::ShowAt;
    // The argument is ignored: with no popup and no handlers to ask, both ways of hiding end in
    // the same close.
    bool Hide(bool) override { return Close(); }
    bool TryHide() override { return Close(); }
    bool ShowAt(IOverlayHost&, Visual* target, Point) override { return Open(target); }
    bool ShowAt(IOverlayHost&, Visual* target) override { return Open(target); }
    bool IsPopupOpen() const override { return m_open; }

private:
    bool Open(Visual* target)
    {
        // The target is set before the open state is published, so whoever hears of the opening
        // can already read it.
        SetTarget(target);
        m_open = true;
        PublishIsOpenChanged(false, true);
        return true;
    }
    bool Close()
    {
        // A second close reports false and publishes nothing.
        if (!m_open)
            return false;
        // Changed before it is published, so a handler that asks back sees the new state. The
        // target goes last, as it does when a real flyout closes.
        m_open = false;
        PublishIsOpenChanged(true, false);
        SetTarget(nullptr);
        return true;
    }
    bool m_open = false;
};

// The target is held weakly: it reads null once destroyed, even while the
// flyout is open, and setting the same one again publishes nothing.
TEST(FlyoutBaseTest, TheTargetIsHeldWeaklyAndPublishedOncePerChange)
{
    auto flyout = std::make_shared<BareFlyout>();
    auto element = std::make_shared<Control>();
    std::vector<Visual*> published;
    Subscription changes = flyout->SubscribePropertyChanged(FlyoutBase::TargetProperty(),
        [&](const PropertyChangedEventArgs& args) { published.push_back(args.newValue.Unbox<Visual*>()); });
    Testing::FakeOverlayHost host;
    ASSERT_TRUE(flyout->ShowAt(host, element.get()));
    // The same element again is no change, so the list below still has one entry.
    flyout->SetTarget(element.get());
    EXPECT_EQ(published, (std::vector<Visual*> { element.get() }));

    // Drops the last owner and so destroys the element. The list keeps the old address as a bare
    // pointer, which is why just its size is read from here on.
    element.reset();
    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_EQ(flyout->GetTarget(), nullptr);
    EXPECT_EQ(static_cast<IContextFlyout&>(*flyout).GetTarget(), nullptr);
    // Closing publishes nothing more: the dead target already reads as null.
    EXPECT_TRUE(flyout->TryHide());
    // The close sets the target to null, but it read as null before, so there is no change to
    // publish.
    EXPECT_EQ(published.size(), 1u);
}

// A target leaving the window closes the popup placed against it.
TEST_F(FlyoutTest, ATargetLeavingTheWindowClosesTheFlyout)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    int closedCalls = 0;
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { ++closedCalls; });
    auto panel = std::make_shared<StackPanel>();
    auto placed = std::make_shared<Control>();
    panel->AddChild(placed);
    // Puts a panel in place of the fixture's target, so that the flyout's target can be taken out
    // of a tree that stays in the window.
    window->SetPresentedRoot(panel);
    window->AddLogicalChild(panel);
    ASSERT_TRUE(flyout->ShowAt(*placed));

    // Takes the element out of the window, and the next line drops the last reference to it. The
    // flyout has to cope with both and still raise Closed just once.
    panel->RemoveChild(*placed);
    placed.reset();

    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_EQ(flyout->GetTarget(), nullptr);
    EXPECT_EQ(closedCalls, 1);
}

// An open flyout shown for another element closes first (without asking)
// and opens again; for the same element it stays as it is.
TEST_F(FlyoutTest, ShowingForAnotherTargetMovesTheOpenFlyout)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    auto panel = std::make_shared<StackPanel>();
    auto other = std::make_shared<Control>();
    panel->AddChild(other);
    window->SetPresentedRoot(panel);
    window->AddLogicalChild(panel);
    ASSERT_TRUE(flyout->ShowAt(*panel));
    // Logging starts after the first show, so the entries describe the second and third one.
    std::vector<std::string> log;
    Subscription closing = flyout->Closing.Connect([&](FlyoutBase&, FlyoutClosingEventArgs&) { log.push_back("closing"); });
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { log.push_back("closed"); });
    Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });
    int targetChanges = 0;
    Subscription changes = flyout->SubscribePropertyChanged(FlyoutBase::TargetProperty(),
        [&](const PropertyChangedEventArgs&) { ++targetChanges; });

    // Nothing is opened for the same target, so the call returns false, yet the flyout stays open
    // and no signal is raised.
    EXPECT_FALSE(flyout->ShowAt(*panel));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(targetChanges, 0);

    ASSERT_TRUE(flyout->ShowAt(*other));
    // There is no closing entry, because a move to another target does not ask whether it may
    // close.
    EXPECT_EQ(log, (std::vector<std::string> { "closed", "opened" }));
    EXPECT_EQ(flyout->GetTarget(), other.get());
    // Two steps: from the panel to null when the flyout closes, then from null to the other
    // element.
    EXPECT_EQ(targetChanges, 2);
}

TEST_F(FlyoutTest, AClosedSubscriptionRunsOncePerCloseUntilReset)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    int calls = 0;
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { ++calls; });
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(flyout->ShowAt(*target));
        ASSERT_TRUE(flyout->TryHide());
        // Hiding a flyout that is already closed returns false and must not raise Closed again, or
        // the count after two rounds would be above 2.
        EXPECT_FALSE(flyout->TryHide());
    }
    EXPECT_EQ(calls, 2);

    closed.Reset();
    ASSERT_TRUE(flyout->ShowAt(*target));
    ASSERT_TRUE(flyout->TryHide());
    // The third close happens after the subscription has ended, so the count stays where it was.
    EXPECT_EQ(calls, 2);
}

TEST_F(FlyoutTest, ItsPropertiesAreReadOnlyAndOwnerThreadOnly)
{
    auto flyout = std::make_shared<Flyout>();
    // The general way to write a property is refused for IsOpen, so outside code cannot fake the
    // open state.
    EXPECT_THROW(flyout->SetValue(FlyoutBase::IsOpenProperty(), ValueBox::Box(true), ValueSource::Local,
                     ValueKind::Constant, {}),
        std::exception);
    std::string message;
    // The error is caught inside the thread, since an exception that leaves a thread function ends
    // the program. The join comes straight after, so the message can be read without a lock.
    std::thread([&] {
        try {
            flyout->GetIsOpen();
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}


// Every close that asks (TryHide, Escape in the popup, a press outside it)
// goes through Closing, which can keep the flyout open; Hide without a
// request cannot be refused.
TEST_F(FlyoutTest, EachCloseRouteAsksClosingUnlessItForcesTheClose)
{
    enum class Route { TryHide, Escape, LightDismiss, HideWithoutRequest };
    struct Case {
        const char* name;
        Route route;
        bool cancel;
        Entries expected;
        bool openAfter;
    };
    // The tail shared by all successful closes. Routes that ask put Closing in front of it.
    const Entries closes { "IsOpen false", "Target null", "Closed" };
    const Entries asksThenCloses { "Closing", "IsOpen false", "Target null", "Closed" };
    // Three routes that ask are tried with and without a refusal. The forced route runs with the
    // refusing handler connected, which shows that it is not consulted.
    const Case cases[] = {
        { "TryHide", Route::TryHide, false, asksThenCloses, false },
        { "TryHide, cancelled", Route::TryHide, true, { "Closing" }, true },
        { "Escape", Route::Escape, false, asksThenCloses, false },
        { "Escape, cancelled", Route::Escape, true, { "Closing" }, true },
        { "light dismiss", Route::LightDismiss, false, asksThenCloses, false },
        { "light dismiss, cancelled", Route::LightDismiss, true, { "Closing" }, true },
        { "Hide without request", Route::HideWithoutRequest, true, closes, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused close leaves the flyout open, but it is destroyed at the end of its round, and
        // that closes its popup. The next row starts without it.
        auto flyout = std::make_shared<Flyout>();
        flyout->SetContent(std::make_shared<Control>());
        ASSERT_TRUE(flyout->ShowAt(*target, Point { 10, 10 }));
        // Connected after the show, so the entries start with the close.
        FlyoutLog log(*flyout, false, c.cancel);
        Popup& popup = *flyout->GetPopup();
        switch (c.route) {
        case Route::TryHide:
            // The return value says whether the flyout closed, so a refusal gives false.
            EXPECT_EQ(flyout->TryHide(), !c.cancel);
            break;
        case Route::Escape: {
            // The key is raised on the popup itself. It counts as handled even when the close is
            // refused, so a refused Escape does not travel on.
            KeyboardEventArgs key(Key::Escape, PhysicalKey::None, KeyModifiers {});
            popup.RaiseEvent(Control::KeyDownEvent(), key);
            EXPECT_TRUE(key.IsHandled());
            break;
        }
        case Route::LightDismiss: {
            // Starts as true, so the false expected below must have been set by the call.
            bool passThrough = true;
            // The press at 300, 250 lies well away from the point 10, 10 where the flyout was
            // shown. It is taken by the popup manager whether or not the close is refused.
            EXPECT_TRUE(PopupsOf(*window).HandlePointerPress(window.get(), 1, Point { 300, 250 }, passThrough));
            EXPECT_FALSE(passThrough);
            break;
        }
        case Route::HideWithoutRequest:
            EXPECT_TRUE(flyout->Hide(false));
            break;
        }
        EXPECT_EQ(log.entries, c.expected);
        EXPECT_EQ(flyout->GetIsOpen(), c.openAfter);
        EXPECT_EQ(popup.GetIsOpen(), c.openAfter);
        // The target follows the open state: kept after a refusal, cleared after a close.
        EXPECT_EQ(flyout->GetTarget(), c.openAfter ? target.get() : nullptr);
    }
}

// A refused show is not silent. The target is published before Opening is asked and published
// again as null afterwards, while IsOpen and Opened do not appear.
TEST_F(FlyoutTest, ACancelledOpeningPublishesTheTargetAndTakesItBack)
{
    auto flyout = std::make_shared<Flyout>();
    FlyoutLog log(*flyout, true);
    EXPECT_FALSE(flyout->ShowAt(*target));
    EXPECT_EQ(log.entries, (Entries { "Target set", "Opening", "Target null" }));
    EXPECT_FALSE(flyout->GetPopup()->GetIsOpen());
    // The popup's own placement target must be cleared as well, not just the flyout's.
    EXPECT_EQ(flyout->GetPopup()->GetPlacementTarget(), nullptr);
    EXPECT_EQ(flyout->GetTarget(), nullptr);
}

// An Opened handler that closes the flyout again makes the show fail, with
// the popup closed and the flyout's state cleaned up.
TEST_F(FlyoutTest, AShowUndoneByAnOpenedHandlerReportsFailure)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    FlyoutLog log(*flyout);
    // Connected after the log, so Opened is noted before the undo adds its entries. Hiding with
    // false skips the question, which is why the list has no Closing.
    Subscription undo = flyout->SubscribeOpened([](FlyoutBase& self) { self.Hide(false); });
    // The popup did open, but the answer describes the state at the end of the call, and by then
    // it is closed again.
    EXPECT_FALSE(flyout->ShowAt(*target));
    EXPECT_EQ(log.entries,
        (Entries { "Target set", "Opening", "IsOpen true", "Opened", "IsOpen false", "Target null", "Closed" }));
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_EQ(flyout->GetPopup()->GetPlacementTarget(), nullptr);
}

// Shown at a point, the popup is anchored there whatever the flyout's
// placement says; placed against the target, it takes the flyout's settings.
TEST_F(FlyoutTest, APointShowIgnoresThePlacementSettingsATargetShowCopiesThem)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetPlacement(PlacementMode::Left);
    flyout->SetPlacementAlignment(PopupPlacementAlignment::Center);
    flyout->SetPlacementOffset(Point { 6, 0 });
    // The popup is there before the first show, and the same object is used for both shows below.
    const Popup& popup = *flyout->GetPopup();

    ASSERT_TRUE(flyout->ShowAt(*target, Point { 30, 40 }));
    // Left and the offset of 6, 0 are set on the flyout, yet the point show uses Pointer placement
    // and no offset.
    EXPECT_EQ(popup.GetPlacement(), PlacementMode::Pointer);
    EXPECT_EQ(popup.GetPlacementOffset(), (Point { 0, 0 }));
    EXPECT_EQ(popup.GetPlacementPoint(), (Point { 30, 40 }));
    EXPECT_EQ(popup.GetPlacementTarget(), target.get());
    // The popup has a target, so later changes reach it all the same.
    flyout->SetPlacement(PlacementMode::Top);
    EXPECT_EQ(popup.GetPlacement(), PlacementMode::Top);
    ASSERT_TRUE(flyout->TryHide());

    ASSERT_TRUE(flyout->ShowAt(*target));
    // Top has replaced Left in the flyout's own setting, and this show copies it together with the
    // alignment and the offset.
    EXPECT_EQ(popup.GetPlacement(), PlacementMode::Top);
    EXPECT_EQ(popup.GetPlacementAlignment(), PopupPlacementAlignment::Center);
    EXPECT_EQ(popup.GetPlacementOffset(), (Point { 6, 0 }));
}

// Without a target the popup belongs to the host's window and has nothing to
// be placed against, so placement changes wait for the next show; the
// light-dismiss settings are passed on at once.
TEST_F(FlyoutTest, ANullTargetShowIsOwnedByTheWindowAndKeepsItsPlacement)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    // A normal show and close come first, so the popup has had a target before. The null show must
    // not pick that target up again.
    ASSERT_TRUE(flyout->ShowAt(*target));
    ASSERT_TRUE(flyout->TryHide());
    FlyoutLog log(*flyout);

    // The cast chooses the overload that takes a host, which is the way to show a flyout without a
    // target.
    ASSERT_TRUE(flyout->ShowAt(static_cast<IOverlayHost&>(*window), nullptr));
    const Popup& popup = *flyout->GetPopup();
    // The target is null before and after, so no target entry appears.
    EXPECT_EQ(log.entries, (Entries { "Opening", "IsOpen true", "Opened" }));
    EXPECT_EQ(popup.GetOwner(), window.get());
    EXPECT_EQ(popup.GetPlacementTarget(), nullptr);
    EXPECT_EQ(flyout->GetTarget(), nullptr);

    flyout->SetPlacement(PlacementMode::Right);
    flyout->SetPlacementOffset(Point { 1, 2 });
    flyout->SetIsLightDismissEnabled(false);
    // The popup still has the settings it was shown with, although the flyout has moved on to
    // Right and an offset of 1, 2.
    EXPECT_EQ(popup.GetPlacement(), PlacementMode::Bottom);
    EXPECT_EQ(popup.GetPlacementOffset(), (Point { 0, 0 }));
    EXPECT_FALSE(popup.IsLightDismissEnabled());
}

// Each setting reaches an open popup at once, and a closed one at its next show.
TEST_F(FlyoutTest, SettingsReachTheOpenPopupAtOnceAndAClosedOneAtTheNextShow)
{
    // Each row pairs one setter with a check on the popup, so the same steps can be run for each
    // setting.
    struct Case {
        const char* name;
        std::function<void(PopupFlyoutBase&)> change;
        std::function<bool(const Popup&)> applied;
    };
    const Case cases[] = {
        { "Placement", [](PopupFlyoutBase& f) { f.SetPlacement(PlacementMode::Top); },
            [](const Popup& p) { return p.GetPlacement() == PlacementMode::Top; } },
        { "PlacementAlignment", [](PopupFlyoutBase& f) { f.SetPlacementAlignment(PopupPlacementAlignment::End); },
            [](const Popup& p) { return p.GetPlacementAlignment() == PopupPlacementAlignment::End; } },
        { "PlacementOffset", [](PopupFlyoutBase& f) { f.SetPlacementOffset(Point { 0, -6 }); },
            [](const Popup& p) { return p.GetPlacementOffset() == Point { 0, -6 }; } },
        { "LightDismissScope",
            [](PopupFlyoutBase& f) { f.SetLightDismissScope(PopupLightDismissScope::PopupAndScopeElement); },
            [](const Popup& p) { return p.GetLightDismissScope() == PopupLightDismissScope::PopupAndScopeElement; } },
        { "IsLightDismissEnabled", [](PopupFlyoutBase& f) { f.SetIsLightDismissEnabled(false); },
            [](const Popup& p) { return !p.IsLightDismissEnabled(); } },
        { "IsOverlayDismissEventPassThroughEnabled",
            [](PopupFlyoutBase& f) { f.SetIsOverlayDismissEventPassThroughEnabled(true); },
            [](const Popup& p) { return p.GetOverlayDismissEventPassThrough(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto open = std::make_shared<Flyout>();
        ASSERT_TRUE(open->ShowAt(*target));
        // The popup must not fit the check beforehand, or the row would pass without the setter
        // having done anything.
        EXPECT_FALSE(c.applied(*open->GetPopup()));
        c.change(*open);
        EXPECT_TRUE(c.applied(*open->GetPopup()));
        // The setting changes in place; the popup is not closed and opened again for it.
        EXPECT_TRUE(open->GetIsOpen());

        auto closed = std::make_shared<Flyout>();
        ASSERT_TRUE(closed->ShowAt(*target));
        ASSERT_TRUE(closed->TryHide());
        c.change(*closed);
        // While closed, the popup keeps its old value. The flyout alone holds the new one until
        // the show below copies it over.
        EXPECT_FALSE(c.applied(*closed->GetPopup()));
        ASSERT_TRUE(closed->ShowAt(*target));
        EXPECT_TRUE(c.applied(*closed->GetPopup()));
    }
}

TEST_F(FlyoutTest, OutOfRangeSettingsAreRefusedByValidation)
{
    auto flyout = std::make_shared<Flyout>();
    // The values 3 and 2 are made by casts and are not accepted for these enums. Both writes are
    // refused with the same general message.
    const std::function<void()> writes[] = {
        [&] { flyout->SetPlacementAlignment(static_cast<PopupPlacementAlignment>(3)); },
        [&] { flyout->SetLightDismissScope(static_cast<PopupLightDismissScope>(2)); },
    };
    for (const auto& write : writes)
        EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(write), "Property value failed validation.");
    // A refused write leaves the value that was there, here still the default.
    EXPECT_EQ(flyout->GetPlacementAlignment(), PopupPlacementAlignment::Start);
    EXPECT_EQ(flyout->GetLightDismissScope(), PopupLightDismissScope::PopupOnly);
    // Any placement is stored; the popup host judges it when it places the popup.
    flyout->SetPlacement(static_cast<PlacementMode>(9));
    EXPECT_EQ(flyout->GetPlacement(), static_cast<PlacementMode>(9));
}

// The popup shows whatever Content is now: replaced, emptied or absent, the
// open popup stays open; the same visual again leaves the popup alone.
TEST_F(FlyoutTest, ContentChangesReachTheOpenPopupWithoutClosingIt)
{
    auto flyout = std::make_shared<Flyout>();
    const Popup& popup = *flyout->GetPopup();
    // A flyout without content can be opened too; its popup is then simply empty.
    ASSERT_TRUE(flyout->ShowAt(*target));
    EXPECT_TRUE(popup.GetContent().IsEmpty());

    auto content = std::make_shared<Control>();
    flyout->SetContent(content);
    EXPECT_EQ(popup.GetContent().GetElement(), content);
    // Counts from after the first content was set, so the expected values are 0 for repeats and 1
    // for the removal.
    int popupContentChanges = 0;
    Subscription changes = flyout->GetPopup()->SubscribePropertyChanged(
        ContentControl::ContentProperty(), [&](const PropertyChangedEventArgs&) { ++popupContentChanges; });
    flyout->SetContent(content);
    // Closing and showing again with the same content must not write it to the popup a second
    // time.
    ASSERT_TRUE(flyout->TryHide());
    ASSERT_TRUE(flyout->ShowAt(*target));
    EXPECT_EQ(popupContentChanges, 0);

    flyout->SetContent(nullptr);
    EXPECT_TRUE(popup.GetContent().IsEmpty());
    EXPECT_EQ(popupContentChanges, 1);
    EXPECT_TRUE(flyout->GetIsOpen());
}

TEST_F(FlyoutTest, EachKindOfFlyoutGivesItsPopupItsRole)
{
    EXPECT_EQ(std::make_shared<Flyout>()->GetPopup()->GetRole(), PopupRole::Flyout);
    auto menu = std::make_shared<MenuFlyout>();
    EXPECT_EQ(menu->GetPopup()->GetRole(), PopupRole::MenuFlyout);
    // Read before the menu has been shown, when no side has been chosen yet.
    EXPECT_EQ(menu->GetActualPlacement(), PlacementMode::Pointer);
}

// A placement target inside the popup is refused there; the show cleans up
// and the error reaches the caller.
TEST_F(FlyoutTest, ATargetInsideThePopupFailsTheShowAndLeavesItClosed)
{
    auto flyout = std::make_shared<Flyout>();
    auto content = std::make_shared<Control>();
    flyout->SetContent(content);
    // Puts the content under the popup's presenter by hand, so it is already a descendant of the
    // popup when it is offered as the target.
    flyout->GetPopup()->GetPresenter()->AddVisualChild(content);
    FlyoutLog log(*flyout);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>(
                  [&] { flyout->ShowAt(static_cast<IOverlayHost&>(*window), content.get()); }),
        "Popup placement target cannot be the popup or one of its descendants.");
    // The refusal comes after Opening and before the flyout counts as open, so IsOpen is missing.
    // The target is taken back even though an exception is on its way out.
    EXPECT_EQ(log.entries, (Entries { "Target set", "Opening", "Target null" }));
    EXPECT_FALSE(flyout->GetIsOpen());
    // Takes away the link made by hand above.
    flyout->GetPopup()->GetPresenter()->RemoveVisualChild(content);
}

// Placed below a target near the bottom of the window, the popup goes above
// it, its offset turned round; the flyout reports the side actually used.
TEST_F(FlyoutTest, TheActualPlacementIsTheSideTheHostChose)
{
    // The spacer pushes the target down to 560 to 580 in a window 640 high. Below it the popup
    // would end at 580 + 6 + 200 = 786, past the window's edge. Above it there is room, from 354
    // to 554.
    auto panel = std::make_shared<StackPanel>();
    auto spacer = std::make_shared<Control>();
    spacer->SetHeight(560);
    auto low = std::make_shared<Control>();
    low->SetHeight(20);
    panel->AddChild(spacer);
    panel->AddChild(low);
    window->SetPresentedRoot(panel);
    window->AddLogicalChild(panel);
    // Lays the window out again, because the fixture did so with another root and a lower height.
    window->Measure(Size { 400, 640 });
    window->Arrange(Rect { 0, 0, 400, 640 });
    auto flyout = std::make_shared<Flyout>();
    auto content = std::make_shared<Control>();
    content->SetWidth(50);
    content->SetHeight(200);
    flyout->SetContent(content);
    flyout->SetPlacementOffset(Point { 0, 6 });
    // No side has been chosen before the first show, so the value is Pointer and not the requested
    // one.
    EXPECT_EQ(flyout->GetActualPlacement(), PlacementMode::Pointer);

    ASSERT_TRUE(flyout->ShowAt(*low));
    EXPECT_EQ(flyout->GetActualPlacement(), PlacementMode::Top);
    const Rect placed = flyout->GetPopup()->GetPlacementRect();
    // The lower edge ends up at 554. The offset of 6 that would have moved the popup down now
    // keeps it 6 above the target.
    EXPECT_EQ(placed.y + placed.height, 560 - 6);
}

TEST_F(FlyoutTest, AFlyoutShownAgainFromItsClosedSignalKeepsReachingTheWindowDispatcher)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    // Held by the test, so it can be asked about its dispatcher after each step.
    const auto state = flyout->GetExpressionTargetState().lock();
    ASSERT_NE(state, nullptr);
    bool reshow = true;
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase& closedFlyout) {
        // The flag is cleared before the show, so the handler reopens the flyout once. Without
        // that, the last close of the test would open it again too.
        if (std::exchange(reshow, false)) {
            EXPECT_TRUE(closedFlyout.ShowAt(*target));
        }
    });

    ASSERT_TRUE(flyout->ShowAt(*target));
    EXPECT_TRUE(state->HasDispatcher());
    // The close did happen, but the Closed handler has shown the flyout again, so it is not hidden
    // when the call returns.
    ASSERT_FALSE(flyout->TryHide());
    EXPECT_TRUE(flyout->GetIsOpen());
    // The close that was still finishing must not take away the dispatcher that the new show
    // relies on.
    EXPECT_TRUE(state->HasDispatcher());

    ASSERT_TRUE(flyout->TryHide());
    // Once the flyout stays closed, its link to the window's dispatcher is gone as well.
    EXPECT_FALSE(state->HasDispatcher());
}

} // namespace
} // namespace Tovalin
