#include "tovalin/controls/Flyout.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/MenuFlyout.h"
#include "tovalin/controls/MenuFlyoutPresenter.h"
#include "tovalin/controls/MenuItem.h"
#include "tovalin/presentation/Popup.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"

#include <gtest/gtest.h>

#include <memory>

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
    Subscription veto = flyout->GetPopup()->SubscribeClosing([](Popup&, bool& cancel) { cancel = true; });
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

} // namespace
} // namespace Tovalin
