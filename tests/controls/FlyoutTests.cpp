#include "tovalin/controls/Flyout.h"

#include "tests/support/FakeOverlayHost.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/controls/MenuFlyoutPresenter.h"
#include "tovalin/controls/MenuItem.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/presentation/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {
namespace {

class FlyoutTest : public ::testing::Test {
protected:
    FlyoutTest()
    {
        window->SetPresentedRoot(target);
        window->AddLogicalChild(target);
        window->Measure(Size { 400, 300 });
        window->Arrange(Rect { 0, 0, 400, 300 });
    }

    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<Control> target = std::make_shared<Control>();
};

TEST_F(FlyoutTest, ShowsItsContentAtThePointAndFollowsItsPopupClosing)
{
    auto flyout = std::make_shared<Flyout>();
    auto first = std::make_shared<Control>();
    flyout->SetContent(first);
    ASSERT_TRUE(flyout->ShowAt(*target, Point { 30, 40 }));
    ASSERT_TRUE(flyout->GetIsOpen());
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
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(flyout->TryHide());

    // Reopening reuses the popup.
    ASSERT_TRUE(flyout->ShowAt(*target, Point { 1, 2 }));
    EXPECT_EQ(flyout->GetPopup(), popup);
    EXPECT_TRUE(flyout->TryHide());
    EXPECT_FALSE(popup->GetIsOpen());
}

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
    Subscription veto = flyout->GetPopup()->SubscribeCloseRequested([](Popup&, PopupCloseRequestedEventArgs& args) { args.Cancel = true; });
    EXPECT_FALSE(flyout->TryHide());
    EXPECT_TRUE(flyout->GetIsOpen());
}

TEST_F(FlyoutTest, ADestroyedOpenFlyoutClosesItsPopup)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    ASSERT_TRUE(flyout->ShowAt(*target, Point {}));
    const std::shared_ptr<Popup> popup = flyout->GetPopup();
    flyout.reset();
    EXPECT_FALSE(popup->GetIsOpen());
}

TEST_F(FlyoutTest, AMenuFlyoutClosesWithItsPresenter)
{
    auto menu = std::make_shared<MenuFlyout>();
    auto item = std::make_shared<MenuItem>();
    menu->SetItems({ ContentValue(std::static_pointer_cast<Visual>(item)) });
    ASSERT_TRUE(menu->ShowAt(*target, Point { 5, 5 }));
    auto presenter = std::dynamic_pointer_cast<MenuFlyoutPresenter>(menu->GetPopup()->GetContent().GetElement());
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->GetItems().size(), 1u);
    presenter->Close();
    EXPECT_FALSE(menu->GetIsOpen());
}

// The base's signals and properties around one show and one close.
TEST_F(FlyoutTest, AShowAndACloseRaiseTheSignalsAndPropertyChangesInOrder)
{
    auto flyout = std::make_shared<Flyout>();
    flyout->SetContent(std::make_shared<Control>());
    std::vector<std::string> log;
    Subscription changes = flyout->SubscribePropertyChanged([&](const PropertyChangedEventArgs& args) {
        const bool isOpen = args.property == &FlyoutBase::IsOpenProperty();
        const bool set = isOpen ? args.newValue.Unbox<bool>() : args.newValue.Unbox<Visual*>() != nullptr;
        log.push_back(std::string(isOpen ? "IsOpen " : "Target ") + (set ? "" : "cleared"));
    });
    Subscription opening = flyout->Opening.Connect([&](FlyoutBase&, FlyoutOpeningEventArgs&) { log.push_back("opening"); });
    Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });
    Subscription closing = flyout->Closing.Connect([&](FlyoutBase&, FlyoutClosingEventArgs&) { log.push_back("closing"); });
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { log.push_back("closed"); });

    ASSERT_TRUE(flyout->ShowAt(*target));
    EXPECT_EQ(flyout->GetTarget(), target.get());
    EXPECT_EQ(flyout->GetPopup()->GetPlacementTarget(), target.get());
    EXPECT_EQ(flyout->GetPopup()->GetPlacement(), PlacementMode::Bottom);
    ASSERT_TRUE(flyout->TryHide());
    EXPECT_EQ(flyout->GetTarget(), nullptr);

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
    EXPECT_EQ(flyout->GetTarget(), nullptr);

    opening.Reset();
    ASSERT_TRUE(flyout->ShowAt(*target));
    Subscription closing
        = flyout->Closing.Connect([](FlyoutBase&, FlyoutClosingEventArgs& args) { args.Cancel = true; });
    EXPECT_FALSE(flyout->TryHide());
    EXPECT_FALSE(flyout->Hide(true));
    // Light dismiss and Escape ask the same handlers through the popup.
    window->ClosePopup(*flyout->GetPopup(), true);
    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_TRUE(flyout->Hide(false));
    EXPECT_FALSE(flyout->GetIsOpen());
}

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
    EXPECT_FALSE(static_cast<IContextFlyout&>(*flyout).Hide(true));

    EXPECT_EQ(signals, 0);
    EXPECT_FALSE(flyout->GetIsOpen());
}

// The least flyout: open while told so, for any target, in any host.
class BareFlyout : public FlyoutBase {
public:
    using FlyoutBase::SetTarget;
    using FlyoutBase::ShowAt;
    bool Hide(bool) override { return Close(); }
    bool TryHide() override { return Close(); }
    bool ShowAt(IOverlayHost&, Visual* target, Point) override { return Open(target); }
    bool ShowAt(IOverlayHost&, Visual* target) override { return Open(target); }
    bool IsPopupOpen() const override { return m_open; }

private:
    bool Open(Visual* target)
    {
        SetTarget(target);
        m_open = true;
        PublishIsOpenChanged(false, true);
        return true;
    }
    bool Close()
    {
        if (!m_open)
            return false;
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
    flyout->SetTarget(element.get());
    EXPECT_EQ(published, (std::vector<Visual*> { element.get() }));

    element.reset();
    EXPECT_TRUE(flyout->GetIsOpen());
    EXPECT_EQ(flyout->GetTarget(), nullptr);
    EXPECT_EQ(static_cast<IContextFlyout&>(*flyout).GetTarget(), nullptr);
    // Closing publishes nothing more: the dead target already reads as null.
    EXPECT_TRUE(flyout->TryHide());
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
    window->SetPresentedRoot(panel);
    window->AddLogicalChild(panel);
    ASSERT_TRUE(flyout->ShowAt(*placed));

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
    std::vector<std::string> log;
    Subscription closing = flyout->Closing.Connect([&](FlyoutBase&, FlyoutClosingEventArgs&) { log.push_back("closing"); });
    Subscription closed = flyout->SubscribeClosed([&](FlyoutBase&) { log.push_back("closed"); });
    Subscription opened = flyout->SubscribeOpened([&](FlyoutBase&) { log.push_back("opened"); });
    int targetChanges = 0;
    Subscription changes = flyout->SubscribePropertyChanged(FlyoutBase::TargetProperty(),
        [&](const PropertyChangedEventArgs&) { ++targetChanges; });

    EXPECT_FALSE(flyout->ShowAt(*panel));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(targetChanges, 0);

    ASSERT_TRUE(flyout->ShowAt(*other));
    EXPECT_EQ(log, (std::vector<std::string> { "closed", "opened" }));
    EXPECT_EQ(flyout->GetTarget(), other.get());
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
        EXPECT_FALSE(flyout->TryHide());
    }
    EXPECT_EQ(calls, 2);

    closed.Reset();
    ASSERT_TRUE(flyout->ShowAt(*target));
    ASSERT_TRUE(flyout->TryHide());
    EXPECT_EQ(calls, 2);
}

TEST_F(FlyoutTest, ItsPropertiesAreReadOnlyAndOwnerThreadOnly)
{
    auto flyout = std::make_shared<Flyout>();
    EXPECT_THROW(flyout->SetValue(FlyoutBase::IsOpenProperty(), ValueBox::Box(true), ValueSource::Local,
                     ValueKind::Constant, {}),
        std::exception);
    std::string message;
    std::thread([&] {
        try {
            flyout->GetIsOpen();
        } catch (const std::runtime_error& error) {
            message = error.what();
        }
    }).join();
    EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
}

} // namespace
} // namespace Tovalin
