/*
 * Drives open menus with simulated pointer moves, presses and keys, and checks the highlight, the
 * open submenus, the events and whether the input was handled. Most tests build a MenuChain, open
 * its flyout in a MenuTestScene and only then reach for the presenters, since input goes to a
 * presenter or to an item inside it. Submenus are reached level by level: the owner's submenu is
 * opened first, then SubMenuOf realizes its presenter. Hover delays run on the scene's clock, so
 * time passes only when a test advances it.
 */
#include "tovalin/library/items/MenuInteractionController.h"

#include "tests/support/MenuTestScene.h"

#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/input/FocusManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::MenuEventCounter;
using Testing::MenuTestScene;

// Three levels: File > Recent > Last, beside a leaf and a disabled item.
struct MenuChain {
    // Built from the inside out, because MakeMenuItem takes finished sub-items. The order given to
    // SetItems matters as well: tests select by number, with Open at 0, the separator at 1, File
    // at 2 and Disabled at 3.
    MenuChain()
    {
        last = MakeMenuItem("Last");
        recent = MakeMenuItem("Recent", { last });
        file = MakeMenuItem("File", { recent });
        open = MakeMenuItem("Open");
        disabled = MakeMenuItem("Disabled");
        disabled->SetIsEnabled(false);
        flyout = std::make_shared<MenuFlyout>();
        flyout->SetItems({ MenuElement(open), MenuElement(std::make_shared<MenuSeparator>()), MenuElement(file),
            MenuElement(disabled) });
    }

    MenuFlyoutPresenter& Root() const { return *flyout->GetPresenter(); }
    // Realizes the submenu's presenter before returning it, so that its items can be pressed,
    // hovered or stepped through. Call it once the item's submenu has been opened.
    static MenuFlyoutPresenter& SubMenuOf(MenuItem& item)
    {
        MenuFlyoutPresenter& presenter = *item.GetSubMenuFlyout()->GetPresenter();
        MenuTestScene::Realize(presenter);
        return presenter;
    }

    // The fixture shares ownership of the items, so the raw pointers that tests compare with the
    // selected or open item stay valid for the whole test.
    std::shared_ptr<MenuItem> last;
    std::shared_ptr<MenuItem> recent;
    std::shared_ptr<MenuItem> file;
    std::shared_ptr<MenuItem> open;
    std::shared_ptr<MenuItem> disabled;
    std::shared_ptr<MenuFlyout> flyout;
};

TEST(MenuInteraction, HoveringAnItemOpensItsSubmenuAfterTheDelay)
{
    struct Case {
        const char* name;
        std::int32_t delay;
        std::int64_t waitMs;
        bool leaveEarly;
        bool expectOpen;
        std::size_t stillPending;
    };
    // The first two cases sit on either side of the limit: after 400 ms the submenu is open and
    // nothing is pending, after 399 ms it is closed with one open still waiting. Moving to a
    // sibling drops the waiting open, so the full 400 ms then changes nothing. A delay of 0
    // schedules nothing at all.
    const Case cases[] = {
        { "stays for the whole delay", 400, 400, false, true, 0 },
        { "not yet", 400, 399, false, false, 1 },
        { "leaves for a sibling first", 400, 400, true, false, 0 },
        { "no delay: opens during the move", 0, 0, false, true, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuTestScene scene;
        MenuChain menu;
        ASSERT_TRUE(scene.Open(*menu.flyout));
        menu.Root().SetSubMenuOpenDelay(c.delay);
        // The pseudo-class is set by hand along with the move, and cleared again before the move
        // to the sibling, so that File's state agrees with where the pointer is.
        menu.file->SetPseudoClass("pointerover", true);
        MenuTestScene::PointerMove(*menu.file);
        // The highlight follows the pointer at once; only the opening waits for the delay, and the
        // clock has not moved yet.
        EXPECT_EQ(menu.Root().GetSelectedMenuItem(), menu.file.get());
        if (c.leaveEarly) {
            menu.file->SetPseudoClass("pointerover", false);
            MenuTestScene::PointerMove(*menu.open);
        }
        scene.clock.AdvanceMilliseconds(c.waitMs);
        EXPECT_EQ(menu.file->IsSubMenuFlyoutOpen(), c.expectOpen);
        EXPECT_EQ(scene.clock.PendingCount(), c.stillPending) << "at most one delayed open, dropped when done";
    }
}

TEST(MenuInteraction, HoveringALeafClosesASiblingsSubmenuAtOnce)
{
    MenuTestScene scene;
    MenuChain menu;
    ASSERT_TRUE(scene.Open(*menu.flyout));
    menu.Root().SetSubMenuOpenDelay(0);
    MenuTestScene::PointerMove(*menu.file);
    ASSERT_TRUE(menu.file->IsSubMenuFlyoutOpen());
    EXPECT_EQ(menu.Root().GetOpenSubMenuItem(), menu.file.get());
    // The clock is not advanced between this move and the checks, so the closing cannot depend on
    // a timer.
    MenuTestScene::PointerMove(*menu.open);
    EXPECT_FALSE(menu.file->IsSubMenuFlyoutOpen());
    EXPECT_EQ(menu.Root().GetSelectedMenuItem(), menu.open.get());
}

TEST(MenuInteraction, ClickingALeafThreeLevelsDownClosesEveryMenuInnermostFirst)
{
    MenuTestScene scene;
    MenuChain menu;
    ASSERT_TRUE(scene.Open(*menu.flyout));
    // Each level has to be opened and realized before the item inside it can be pressed, so the
    // chain is walked from File to Recent and then to Last.
    ASSERT_TRUE(MenuTestScene::Press(*menu.file));
    MenuFlyoutPresenter& second = MenuChain::SubMenuOf(*menu.file);
    ASSERT_TRUE(MenuTestScene::Press(*menu.recent));
    MenuFlyoutPresenter& third = MenuChain::SubMenuOf(*menu.recent);
    ASSERT_TRUE(third.GetIsOpen());

    // The handlers write into this vector by reference. It is declared before the subscriptions,
    // so it outlives them when the test ends.
    std::vector<std::string> order;
    std::vector<Subscription> watching;
    for (auto [menuBase, name] : { std::pair<MenuBase*, const char*> { &menu.Root(), "root" },
             { &second, "second" }, { &third, "third" } }) {
        watching.push_back(menuBase->SubscribeHandler(
            MenuBase::ClosedEvent(),
            [&order, menuBase, name](LogicalObject&, RoutedEventArgs& args) {
                // The handler also listens on the bubbling route, so it could see the closing of
                // another menu. Comparing the source records a name only for the menu that itself
                // closed.
                if (args.GetSource() == menuBase)
                    order.push_back(name);
            },
            nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, true));
    }
    MenuEventCounter rootClosed(menu.Root(), MenuBase::ClosedEvent());
    MenuEventCounter fileSubmenuClosed(*menu.file, MenuItem::SubmenuClosedEvent());
    MenuEventCounter recentSubmenuClosed(*menu.recent, MenuItem::SubmenuClosedEvent());
    bool chainClosedBeforeClick = false;
    // Reads the menus' state at the moment Click arrives. The flag starts as false, so the test
    // also fails if Click is never raised.
    Subscription click = menu.last->SubscribeHandler(
        MenuItem::ClickEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { chainClosedBeforeClick = !menu.Root().GetIsOpen() && !third.GetIsOpen(); });

    EXPECT_TRUE(MenuTestScene::Press(*menu.last));

    EXPECT_TRUE(chainClosedBeforeClick) << "the chain closes before the Click handlers run";
    EXPECT_EQ(order, (std::vector<std::string> { "third", "second", "root" }));
    EXPECT_EQ(rootClosed.count, 1);
    EXPECT_EQ(fileSubmenuClosed.count, 1);
    EXPECT_EQ(recentSubmenuClosed.count, 1);
    EXPECT_FALSE(menu.flyout->GetIsOpen());
    EXPECT_FALSE(menu.file->GetIsSubMenuOpen());
    EXPECT_FALSE(menu.recent->GetIsSubMenuOpen());
}

TEST(MenuInteraction, RadioItemsAreExclusiveWithinOneMenuAndOneGroupName)
{
    struct Case {
        const char* name;
        const char* otherGroup;
        bool otherInSameMenu;
        bool otherStaysChecked;
    };
    // The other item starts checked, and each case says whether pressing the chosen one leaves it
    // so. Two items without a name form one group inside a menu, as the first case shows, but the
    // last case has the same empty names in two menus and the check survives.
    const Case cases[] = {
        { "both unnamed", "", true, false },
        { "same name", "g", true, false },
        { "different names", "h", true, true },
        { "another menu", "", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuTestScene scene;
        auto chosen = MakeMenuItem("Chosen");
        chosen->SetToggleType(MenuItemToggleType::Radio);
        // The chosen item has no name when the other has none, and otherwise it is in "g". A case
        // with "g" therefore gives a matching pair and a case with "h" gives a mismatch.
        chosen->SetGroupName(std::string(c.otherGroup) == "" ? "" : "g");
        auto other = MakeMenuItem("Other");
        other->SetToggleType(MenuItemToggleType::Radio);
        other->SetGroupName(c.otherGroup);
        other->SetIsChecked(true);
        auto flyout = std::make_shared<MenuFlyout>();
        auto elsewhere = std::make_shared<MenuFlyout>();
        flyout->SetItems({ MenuElement(chosen) });
        (c.otherInSameMenu ? flyout : elsewhere)->AddItem(MenuElement(other));
        ASSERT_TRUE(scene.Open(*flyout));

        EXPECT_TRUE(MenuTestScene::Press(*chosen));
        EXPECT_TRUE(chosen->GetIsChecked());
        EXPECT_EQ(other->GetIsChecked(), c.otherStaysChecked);
        // A radio item closes its menu when pressed, just as a plain leaf does.
        EXPECT_FALSE(flyout->GetIsOpen());
    }
}

TEST(MenuInteraction, AStaysOpenItemIsActivatedWithoutClosingItsMenu)
{
    MenuTestScene scene;
    MenuChain menu;
    // Set before the menu opens. The press still raises one Click; only the closing that normally
    // goes with it is left out.
    menu.open->SetStaysOpenOnClick(true);
    ASSERT_TRUE(scene.Open(*menu.flyout));
    MenuEventCounter clicks(*menu.open, MenuItem::ClickEvent());
    EXPECT_TRUE(MenuTestScene::Press(*menu.open));
    EXPECT_EQ(clicks.count, 1);
    EXPECT_TRUE(menu.flyout->GetIsOpen());
}

TEST(MenuInteraction, PressesOnTheBackgroundOrASeparatorAreLeftAlone)
{
    MenuTestScene scene;
    MenuChain menu;
    ASSERT_TRUE(scene.Open(*menu.flyout));
    // Press returns whether the press was handled. The background and the separator at index 1
    // leave it unhandled, while a disabled item consumes it; none of the three closes the menu.
    EXPECT_FALSE(MenuTestScene::Press(menu.Root()));
    EXPECT_FALSE(MenuTestScene::Press(*menu.Root().ContainerFromIndex(1)));
    EXPECT_TRUE(MenuTestScene::Press(*menu.disabled)) << "a disabled item takes the press and does nothing";
    EXPECT_TRUE(menu.flyout->GetIsOpen());
}

TEST(MenuInteraction, KeysMoveTheHighlightOverUsableItemsOnly)
{
    // A start of -1 means that nothing is highlighted. Down from File at 2 passes over the
    // disabled item at 3 and wraps round to 0; Up from 0 wraps to 3, passes over it as well and
    // stops at 2. Left in a root menu stays unhandled and keeps the highlight where it was.
    struct Case {
        const char* name;
        int start;
        Key key;
        int expected;
        bool handled;
    };
    // Items: Open (0), separator (1), File (2), Disabled (3).
    const Case cases[] = {
        { "Down from nothing", -1, Key::Down, 0, true },
        { "Down skips the separator", 0, Key::Down, 2, true },
        { "Down wraps past the disabled item", 2, Key::Down, 0, true },
        { "Up wraps to the last usable item", 0, Key::Up, 2, true },
        { "Up from nothing", -1, Key::Up, 2, true },
        { "Home", 2, Key::Home, 0, true },
        { "End", 0, Key::End, 2, true },
        { "Left in a root menu", 0, Key::Left, 0, false },
        { "another key", 0, Key::A, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuTestScene scene;
        MenuChain menu;
        ASSERT_TRUE(scene.Open(*menu.flyout));
        menu.Root().SetSelectedIndex(c.start);
        EXPECT_EQ(MenuTestScene::KeyDown(menu.Root(), c.key), c.handled);
        EXPECT_EQ(menu.Root().GetSelectedIndex(), c.expected);
    }
}

TEST(MenuInteraction, AMenuOfSeparatorsAndDisabledItemsSelectsNothing)
{
    MenuTestScene scene;
    auto disabled = MakeMenuItem("Off");
    disabled->SetIsEnabled(false);
    auto flyout = std::make_shared<MenuFlyout>();
    flyout->SetItems({ MenuElement(std::make_shared<MenuSeparator>()), MenuElement(disabled) });
    ASSERT_TRUE(scene.Open(*flyout));
    MenuFlyoutPresenter& presenter = *flyout->GetPresenter();
    // With no usable item each attempt returns false, instead of looping or settling on a
    // separator or disabled item, and the index stays at -1.
    EXPECT_FALSE(presenter.SelectFirst());
    EXPECT_FALSE(presenter.SelectLast());
    EXPECT_FALSE(presenter.MoveSelection(1, true));
    EXPECT_FALSE(presenter.MoveSelection(-1, false));
    EXPECT_EQ(presenter.GetSelectedIndex(), -1);
    // A negative delay is rejected before anything is stored, so the value of 400 that the
    // presenter had without being set is still there.
    EXPECT_THROW(presenter.SetSubMenuOpenDelay(-1), std::invalid_argument);
    EXPECT_EQ(presenter.GetSubMenuOpenDelay(), 400);
}

TEST(MenuInteraction, OpenAndCloseKeysFollowTheFlowDirection)
{
    // The two keys swap roles with the direction: Right opens and Left closes from left to right,
    // and the reverse from right to left.
    struct Case {
        FlowDirection direction;
        Key openKey;
        Key closeKey;
    };
    for (const Case& c : { Case { FlowDirection::LeftToRight, Key::Right, Key::Left },
             Case { FlowDirection::RightToLeft, Key::Left, Key::Right } }) {
        MenuTestScene scene;
        MenuChain menu;
        ASSERT_TRUE(scene.Open(*menu.flyout));
        menu.Root().SetFlowDirection(c.direction);
        menu.Root().SetSelectedIndex(2);
        EXPECT_TRUE(MenuTestScene::KeyDown(menu.Root(), c.openKey));
        ASSERT_TRUE(menu.file->IsSubMenuFlyoutOpen());
        MenuFlyoutPresenter& second = MenuChain::SubMenuOf(*menu.file);
        // The close key is sent to the submenu rather than to the root, so the submenu's presenter
        // is given the direction too.
        second.SetFlowDirection(c.direction);
        second.SelectFirst();
        EXPECT_EQ(second.GetSelectedMenuItem(), menu.recent.get()) << "its first item is highlighted";

        EXPECT_TRUE(MenuTestScene::KeyDown(second, c.closeKey));
        EXPECT_FALSE(menu.file->IsSubMenuFlyoutOpen());
        EXPECT_FALSE(second.GetIsOpen());
        EXPECT_EQ(menu.Root().GetSelectedMenuItem(), menu.file.get()) << "the highlight returns to the owner";
        EXPECT_TRUE(menu.flyout->GetIsOpen());
    }
}

TEST(MenuInteraction, EnterActivatesAndEscapeClosesOnlyItsMenu)
{
    MenuTestScene scene;
    MenuChain menu;
    ASSERT_TRUE(scene.Open(*menu.flyout));
    menu.Root().SetSelectedIndex(2);
    // On an item with sub-items Enter opens the submenu and highlights its first item; on a leaf,
    // as further down, it raises Click and closes the flyout.
    EXPECT_TRUE(MenuTestScene::KeyDown(menu.Root(), Key::Enter));
    MenuFlyoutPresenter& second = MenuChain::SubMenuOf(*menu.file);
    EXPECT_EQ(second.GetSelectedMenuItem(), menu.recent.get());
    // Escape goes to the inner menu and ends there: its owner's open state is reset, but the root
    // stays open for the second half of the test.
    EXPECT_TRUE(MenuTestScene::KeyDown(second, Key::Escape));
    EXPECT_FALSE(second.GetIsOpen());
    EXPECT_FALSE(menu.file->GetIsSubMenuOpen());
    EXPECT_TRUE(menu.Root().GetIsOpen());

    MenuEventCounter clicks(*menu.open, MenuItem::ClickEvent());
    menu.Root().SetSelectedIndex(0);
    EXPECT_TRUE(MenuTestScene::KeyDown(menu.Root(), Key::Enter));
    EXPECT_EQ(clicks.count, 1);
    EXPECT_FALSE(menu.flyout->GetIsOpen());
}

TEST(MenuInteraction, ASharedAccessKeyMovesTheHighlightAUniqueOneClicks)
{
    struct Case {
        bool multiple;
        int clicks;
        bool open;
    };
    for (const Case& c : { Case { true, 0, true }, Case { false, 1, false } }) {
        MenuTestScene scene;
        MenuChain menu;
        ASSERT_TRUE(scene.Open(*menu.flyout));
        MenuEventCounter clicks(*menu.open, MenuItem::ClickEvent());
        // The second argument says whether several elements share the key. If they do, the item is
        // only highlighted and the menu stays open; if not, it is clicked and the menu closes. The
        // event counts as handled either way.
        AccessKeyEventArgs args("o", c.multiple);
        menu.open->RaiseEvent(Control::AccessKeyEvent(), args);
        EXPECT_TRUE(args.IsHandled());
        EXPECT_EQ(clicks.count, c.clicks);
        EXPECT_EQ(menu.flyout->GetIsOpen(), c.open);
        if (c.open) {
            EXPECT_EQ(menu.Root().GetSelectedMenuItem(), menu.open.get());
        }
    }
}

TEST(MenuInteraction, TheHoverDelayIsInheritedBySubmenus)
{
    MenuTestScene scene;
    MenuChain menu;
    ASSERT_TRUE(scene.Open(*menu.flyout));
    // Set on the root alone and before the submenu opens; the submenu then reports 0 without
    // having been given a delay of its own.
    menu.Root().SetSubMenuOpenDelay(0);
    ASSERT_TRUE(menu.file->OpenSubMenu(false));
    MenuFlyoutPresenter& second = MenuChain::SubMenuOf(*menu.file);
    EXPECT_EQ(second.GetSubMenuOpenDelay(), 0);
    MenuTestScene::PointerMove(*menu.recent);
    EXPECT_TRUE(menu.recent->IsSubMenuFlyoutOpen()) << "no delay in the submenu either";
}

TEST(MenuInteraction, OpeningASecondSubmenuClosesTheFirst)
{
    MenuTestScene scene;
    auto first = MakeMenuItem("A", { MakeMenuItem("A1") });
    auto second = MakeMenuItem("B", { MakeMenuItem("B1") });
    auto flyout = std::make_shared<MenuFlyout>();
    flyout->SetItems({ MenuElement(first), MenuElement(second) });
    ASSERT_TRUE(scene.Open(*flyout));
    MenuEventCounter firstClosed(*first, MenuItem::SubmenuClosedEvent());
    ASSERT_TRUE(first->OpenSubMenu(false));
    EXPECT_EQ(flyout->GetPresenter()->GetOpenSubMenuItem(), first.get());
    // The presenter keeps track of one open submenu item at a time, so opening B closes A with a
    // single SubmenuClosed event and then takes A's place.
    ASSERT_TRUE(second->OpenSubMenu(false));
    EXPECT_FALSE(first->IsSubMenuFlyoutOpen());
    EXPECT_EQ(firstClosed.count, 1);
    EXPECT_EQ(flyout->GetPresenter()->GetOpenSubMenuItem(), second.get());
}

} // namespace
} // namespace Tovalin
