/*
 * Opens menu flyouts in a test scene and checks that flyout, popup and menu presenter stay in
 * step. Items set on the flyout are passed on to the presenter, which is the popup's content.
 * Closing can start in the menu, when an item is activated, or outside it, when the window closes
 * the popup. Both ways must raise the menu's closed event once.
 */
#include "tovalin/controls/MenuFlyout.h"

#include "tests/support/MenuTestScene.h"

#include "tovalin/controls/Popup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::MenuEventCounter;
using Testing::MenuTestScene;

TEST(MenuFlyout, ItsPresenterIsThePopupsMenuAndGetsEveryItemListWhole)
{
    MenuTestScene scene;
    auto flyout = std::make_shared<MenuFlyout>();
    EXPECT_EQ(flyout->GetPopup()->GetRole(), PopupRole::MenuFlyout);
    EXPECT_EQ(flyout->GetPopup()->GetContent().GetElement(), flyout->GetPresenter());
    flyout->SetItems({ ContentValue::FromData(std::string("Text")) });
    ASSERT_TRUE(scene.Open(*flyout));
    MenuFlyoutPresenter& presenter = *flyout->GetPresenter();
    EXPECT_TRUE(presenter.GetIsOpen());
    // The item was plain data, so the presenter had to generate a MenuItem for it, with the text
    // as its header.
    auto generated = std::dynamic_pointer_cast<MenuItem>(presenter.ContainerFromIndex(0));
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->GetHeaderText(), "Text");

    flyout->AddItem(MenuElement(MakeMenuItem("Added")));
    EXPECT_EQ(presenter.GetItemCount(), 2u) << "the open menu shows the new item";
    // Setting an empty list replaces both earlier items, in the flyout and in the open presenter.
    flyout->SetItems({});
    EXPECT_EQ(presenter.GetItemCount(), 0u);
    EXPECT_TRUE(flyout->GetItems().empty());
}

TEST(MenuFlyout, AnActivatedItemHidesTheFlyoutUnlessItsClosingIsCancelled)
{
    for (const bool cancel : { false, true }) {
        SCOPED_TRACE(cancel ? "cancelled" : "closes");
        MenuTestScene scene;
        auto item = MakeMenuItem("Go");
        auto flyout = std::make_shared<MenuFlyout>();
        flyout->SetItems({ MenuElement(item) });
        // Cancelling applies to the flyout's own closing. The menu has closed by then, so only the
        // flyout and its popup stay open.
        Subscription closing
            = flyout->Closing.Connect([cancel](FlyoutBase&, FlyoutClosingEventArgs& args) { args.Cancel = cancel; });
        ASSERT_TRUE(scene.Open(*flyout));
        // The counter is attached after opening, so it counts just what the activation causes.
        MenuEventCounter closed(*flyout->GetPresenter(), MenuBase::ClosedEvent());

        EXPECT_TRUE(MenuTestScene::Press(*item));

        EXPECT_FALSE(flyout->GetPresenter()->GetIsOpen()) << "the menu closed either way";
        EXPECT_EQ(flyout->GetIsOpen(), cancel);
        EXPECT_EQ(flyout->GetPopup()->GetIsOpen(), cancel);
        EXPECT_EQ(closed.count, 1);
    }
}

TEST(MenuFlyout, ClosingFromOutsideClosesTheMenuOnce)
{
    MenuTestScene scene;
    auto flyout = std::make_shared<MenuFlyout>();
    flyout->SetItems({ MenuElement(MakeMenuItem("Item")) });
    ASSERT_TRUE(scene.Open(*flyout));
    MenuEventCounter closed(*flyout->GetPresenter(), MenuBase::ClosedEvent());
    // The popup is closed through the window, bypassing the flyout, which must still update itself
    // and its menu.
    scene.window->ClosePopup(*flyout->GetPopup(), false);
    EXPECT_FALSE(flyout->GetIsOpen());
    EXPECT_FALSE(flyout->GetPresenter()->GetIsOpen());
    EXPECT_EQ(closed.count, 1);
    // Hiding a flyout that is already closed returns false and raises no second closed event.
    EXPECT_FALSE(flyout->TryHide());
    EXPECT_EQ(closed.count, 1);

    // Closing from outside must leave no state behind that blocks a second opening.
    ASSERT_TRUE(scene.Open(*flyout));
    EXPECT_TRUE(flyout->GetPresenter()->GetIsOpen()) << "the menu opens again with its flyout";
}

} // namespace
} // namespace Tovalin
