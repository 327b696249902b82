/*
 * Checks how a flyout presenter turns items into containers, resets a reused container, reports
 * opening and closing, and measures its width, along with the separator shown between items. One
 * test opens a MenuFlyout in a MenuTestScene and reads the containers back by index; the others
 * work on bare objects and call layout or container preparation by hand. OpenMenuPresenter exists
 * for that: the recycling test asks it for the container type, then has it refill a used item.
 */
#include "tovalin/library/items/MenuFlyoutPresenter.h"

#include "tests/support/MenuTestScene.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/input/ICommand.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace Tovalin {
namespace {

using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::MenuEventCounter;
using Testing::MenuTestScene;

// Refuses every execution and returns an empty subscription, so it never announces a change. An
// item holding it stays disabled until the command is removed, which the recycling test relies on.
class MenuNeverCommand final : public ICommand {
public:
    bool CanExecute(const CommandParameter&, LogicalObject*) override { return false; }
    void Execute(const CommandParameter&, LogicalObject*) override {}
    Subscription SubscribeCanExecuteChanged(std::function<void()>) override { return {}; }
};

// A presenter that lets the test reach its container generation.
class OpenMenuPresenter final : public MenuFlyoutPresenter {
public:
    using MenuFlyoutPresenter::GetContainerTypeForItem;
    using MenuFlyoutPresenter::PrepareContainerForItem;
};

// A one-unit line without any theme; its margins and colour come from its theme.
TEST(MenuSeparator, IsOneUnitHighNeverFocusableAndNamesItselfASeparator)
{
    auto separator = std::make_shared<MenuSeparator>();
    EXPECT_EQ(separator->GetHeight(), 1.0);
    EXPECT_EQ(separator->GetMinHeight(), 1.0);
    separator->Measure(Size { 200, 100 });
    EXPECT_EQ(separator->GetDesiredSize().height, 1.0);
    EXPECT_FALSE(separator->GetIsFocusable());
    EXPECT_FALSE(KeyboardNavigation::GetIsTabStop(*separator));
    const std::shared_ptr<AutomationPeer> peer = separator->GetAutomationPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::Separator);
    EXPECT_EQ(peer->GetClassName(), "MenuSeparator");
}

TEST(MenuFlyoutPresenter, MenuItemsAndSeparatorsAreTheirOwnContainersAnythingElseGetsAnItem)
{
    MenuTestScene scene;
    auto flyout = std::make_shared<MenuFlyout>();
    auto separator = std::make_shared<MenuSeparator>();
    auto item = MakeMenuItem("Own");
    // Plain data sits at index 0 and ready-made elements at 1 and 2. Only the first should get a
    // new MenuItem, headed by its text; the others must come back as the same objects.
    flyout->SetItems({ ContentValue::FromData(std::string("Text")), MenuElement(separator), MenuElement(item) });
    ASSERT_TRUE(scene.Open(*flyout));
    MenuFlyoutPresenter& presenter = *flyout->GetPresenter();

    auto generated = std::dynamic_pointer_cast<MenuItem>(presenter.ContainerFromIndex(0));
    ASSERT_NE(generated, nullptr);
    EXPECT_EQ(generated->GetHeaderText(), "Text");
    EXPECT_EQ(presenter.ContainerFromIndex(1), separator);
    EXPECT_EQ(presenter.ContainerFromIndex(2), item);
    EXPECT_EQ(item->GetHeaderText(), "Own");
}

TEST(MenuFlyoutPresenter, APreparedContainerShowsNothingOfItsFormerItem)
{
    OpenMenuPresenter presenter;
    ContainerPolicy policy;
    // True means the value needs a container made for it; the policy is filled in by the call and
    // names MenuItem as the type to make.
    EXPECT_TRUE(presenter.GetContainerTypeForItem(ContentValue::FromData(1), 0, policy));
    EXPECT_EQ(policy, (ContainerPolicy { &typeid(MenuItem), 0 }));

    // Each setting differs from the value expected after preparation, so a forgotten reset shows
    // up. The item is disabled twice over, by its own flag and by the command, and both must go
    // before it counts as enabled again.
    auto recycled = std::make_shared<MenuItem>();
    recycled->SetToggleType(MenuItemToggleType::Radio);
    recycled->SetIsChecked(true);
    recycled->SetIsEnabled(false);
    recycled->SetCommand(std::make_shared<MenuNeverCommand>());
    recycled->SetGroupName("old");
    recycled->SetStaysOpenOnClick(true);
    recycled->SetInputGesture(KeyGesture(Key::A, KeyModifier::Control));
    recycled->SetIcon(MenuElement(std::make_shared<Control>()));
    ASSERT_FALSE(recycled->ComputeIsEffectivelyEnabled());

    presenter.PrepareContainerForItem(*recycled, ContentValue::FromData(std::string("New")), 0);

    EXPECT_TRUE(recycled->ComputeIsEffectivelyEnabled());
    EXPECT_EQ(recycled->GetCommand(), nullptr);
    EXPECT_EQ(recycled->GetToggleType(), MenuItemToggleType::None);
    EXPECT_FALSE(recycled->GetIsChecked());
    EXPECT_EQ(recycled->GetGroupName(), "");
    EXPECT_FALSE(recycled->GetStaysOpenOnClick());
    EXPECT_TRUE(recycled->GetInputGesture().IsEmpty());
    EXPECT_TRUE(recycled->GetIcon().IsEmpty());
    EXPECT_EQ(recycled->GetHeaderText(), "New");
}

TEST(MenuFlyoutPresenter, OpenAndCloseRaiseOnceButTheCloseSignalComesEveryTime)
{
    auto presenter = std::make_shared<MenuFlyoutPresenter>();
    MenuEventCounter opened(*presenter, MenuBase::OpenedEvent());
    MenuEventCounter closed(*presenter, MenuBase::ClosedEvent());
    int signals = 0;
    Subscription closing = presenter->SubscribeClosed([&signals] { ++signals; });
    EXPECT_TRUE(presenter->SubscribeClosed({}).IsEmpty());

    // Closing a presenter that was never opened changes no state, so the Closed event stays at 0,
    // yet the SubscribeClosed callback still runs.
    presenter->Close();
    EXPECT_EQ(signals, 1) << "also when it was closed";
    EXPECT_EQ(closed.count, 0);
    presenter->Open();
    presenter->Open();
    EXPECT_TRUE(presenter->GetIsOpen());
    EXPECT_EQ(opened.count, 1);
    EXPECT_EQ(presenter->GetSelectedIndex(), -1);
    presenter->Close();
    EXPECT_FALSE(presenter->GetIsOpen());
    EXPECT_EQ(closed.count, 1);
    EXPECT_EQ(signals, 2);
}

TEST(MenuFlyoutPresenter, IsAsWideAsItsWidestItemButNoWiderThanTheRoomGiven)
{
    auto presenter = std::make_shared<MenuFlyoutPresenter>();
    auto wide = std::make_shared<MenuItem>();
    wide->SetWidth(300);
    wide->SetHeight(20);
    presenter->SetItems({ MenuElement(wide) });
    MenuTestScene::Realize(*presenter);
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    struct Case {
        double available;
        double expectedAtMost;
        double expectedAtLeast;
    };
    // With 150 units offered both bounds are 150, so the 300-wide item is cut to exactly that.
    // With unlimited room only the lower bound matters, and the menu must reach at least 300.
    for (const Case& c : { Case { 150, 150, 150 }, Case { unlimited, unlimited, 300 } }) {
        // Both cases share one presenter, so the earlier measure is dropped before the next width
        // is tried.
        presenter->InvalidateMeasure();
        presenter->Measure(Size { c.available, 500 });
        EXPECT_LE(presenter->GetDesiredSize().width, c.expectedAtMost);
        EXPECT_GE(presenter->GetDesiredSize().width, c.expectedAtLeast);
    }
}

} // namespace
} // namespace Tovalin
