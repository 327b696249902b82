/*
 * Checks how a MenuBar turns its items into entries, how it marks those entries, and how it leaves
 * menu mode. The plain tests use a bar on its own. The fixture puts one into a shown window,
 * because the focus and access key managers belong to the window. Its tests follow one path: focus
 * an element, enter menu mode with it as the element to return to, move the focus to the bar, and
 * then deactivate. What they check afterwards is the open state, the owner of menu mode and the
 * focused element.
 */
#include "tovalin/library/items/MenuBar.h"

#include "tests/library/items/SelectingItemsTestSupport.h"
#include "tests/support/MenuTestScene.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/items/ContainerPolicy.h"
#include "tovalin/library/items/MenuItem.h"
#include "tovalin/library/items/MenuSeparator.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/AccessKeyManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

TEST(MenuBar, AMenuItemIsItsOwnContainerAndAnythingElseGetsOne)
{
    struct Case {
        const char* name;
        ContentValue item;
        // True when the bar has to make a MenuItem around the item. Even a separator gets one
        // here; only a MenuItem stands for itself.
        bool generated;
    };
    const Case cases[] = {
        { "text", ContentValue::FromData(std::string("File")), true },
        { "menu item", ContentValue(std::make_shared<MenuItem>()), false },
        { "separator", ContentValue(std::make_shared<MenuSeparator>()), true },
        { "other element", ContentValue(std::make_shared<TextBlock>()), true },
        { "nothing", ContentValue {}, true },
    };
    auto bar = std::make_shared<MenuBar>();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a value that is wrong for both outcomes, so the check also proves that the
        // call writes the policy each time and resets it when no container is needed.
        ContainerPolicy policy { &typeid(int), 7 };
        EXPECT_EQ(bar->GetContainerTypeForItem(c.item, 0, policy), c.generated);
        EXPECT_EQ(policy, (c.generated ? ContainerPolicy { &typeid(MenuItem), 0 } : ContainerPolicy {}));
    }
}

// The bar lends its entries a class and a theme key while they are in it and takes both back when
// they leave. That holds for an entry made from text as well as for a MenuItem that was passed in.
TEST(MenuBar, EntriesCarryTheMenuBarClassWhileTheyStandInTheBar)
{
    EXPECT_EQ(MenuBarItem::StyleClass, "menubar-item");
    const Control::ControlThemeKey key = MenuBarItem::ThemeKey();
    EXPECT_EQ(key.GetKind(), ResourceKeyKind::Named);
    EXPECT_EQ(key.GetName(), StringInterner::Intern("Tovalin.MenuBarItem"));

    auto bar = std::make_shared<MenuBar>();
    auto edit = std::make_shared<MenuItem>();
    edit->SetHeaderText("Edit");
    bar->SetItems({ ContentValue::FromData(std::string("File")), ContentValue(edit) });
    // Containers have to be realised before ContainerFromIndex can return them.
    Testing::RealizeContainers(*bar);

    auto* file = dynamic_cast<MenuItem*>(bar->ContainerFromIndex(0).get());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetHeaderText(), "File");
    EXPECT_EQ(bar->ContainerFromIndex(1), edit);
    for (const Control* entry : { static_cast<const Control*>(file), static_cast<const Control*>(edit.get()) }) {
        EXPECT_TRUE(entry->HasClass("menubar-item"));
        EXPECT_EQ(entry->GetControlThemeKey(), key);
    }

    // The entries stand side by side (without a theme they have no size of their own).
    file->SetWidth(30);
    bar->Measure(Size { 200, 10000 });
    bar->Arrange(Rect { 0, 0, 200, 10000 });
    // The first entry is 30 wide, so a second one starting at x 30 shows that the bar lays its
    // entries out in a row.
    EXPECT_EQ(edit->GetLastArrangeSlot().x, 30.0);

    // Emptying the bar releases the entry, which the test still holds. It must fall back to the
    // key of its own type, or it would keep the bar's look elsewhere.
    bar->SetItems({});
    EXPECT_FALSE(edit->HasClass("menubar-item"));
    EXPECT_EQ(edit->GetControlThemeKey(), Control::ControlThemeKey::ForType(typeid(MenuItem)));
}

// An entry the application gave a theme of its own keeps it in the bar.
TEST(MenuBar, AnEntrysOwnThemeKeyOutranksTheBars)
{
    const Control::ControlThemeKey own("Tests.OwnEntry");
    auto bar = std::make_shared<MenuBar>();
    auto entry = std::make_shared<MenuItem>();
    // Set before the entry joins, so the bar meets a key that isn't its own. It may add its class,
    // but must neither replace the key nor clear it on removal.
    entry->SetControlThemeKey(own);
    bar->SetItems({ ContentValue(entry) });
    Testing::RealizeContainers(*bar);
    EXPECT_TRUE(entry->HasClass("menubar-item"));
    EXPECT_EQ(entry->GetControlThemeKey(), own);
    bar->SetItems({});
    EXPECT_EQ(entry->GetControlThemeKey(), own);
}

// A shown, active window holding a focusable button before a menu bar.
class MenuBarDeactivateTest : public ::testing::Test {
protected:
    MenuBarDeactivateTest()
    {
        button->SetIsFocusable(true);
            panel->AddChild(button);
        panel->AddChild(bar);
        bar->SetItems({ ContentValue::FromData(std::string("File")), ContentValue::FromData(std::string("Edit")) });
        window->SetContent(ContentValue(panel));
        // The window is shown and told that it has input focus before the layout, so that the
        // tests can move the focus between its controls.
        window->Show(true);
        Testing::WindowTestApplication::BackendOf(*window).SendInputState({ 1, WindowInputState::FocusInWindow });
        window->Measure({ 400, 300 });
        window->Arrange({ 0, 0, 400, 300 });
    }

    ~MenuBarDeactivateTest() override
    {
        // Closes the window and then runs the posted work while the fixture's members are still
        // alive, as they are destroyed only after this body.
        window->CloseNow(WindowCloseReason::Programmatic);
        app.RunPosted();
    }

    FocusManager& Focus() const { return *window->GetFocusManager(); }
    AccessKeyManager& AccessKeys() const { return *window->GetAccessKeyManager(); }

    // Declared first, so it exists before the window and controls are made and is destroyed after
    // them.
    Testing::WindowTestApplication app;
    std::shared_ptr<Window> window = std::make_shared<Window>();
    std::shared_ptr<StackPanel> panel = std::make_shared<StackPanel>();
    std::shared_ptr<Control> button = std::make_shared<Control>();
    std::shared_ptr<MenuBar> bar = std::make_shared<MenuBar>();
};

TEST_F(MenuBarDeactivateTest, EndsItsMenuModeAndGivesTheFocusBack)
{
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    // The second argument is the element that gets the focus back when menu mode ends.
    AccessKeys().EnterMenuMode(*bar, button.get());
    ASSERT_TRUE(Focus().Focus(bar.get(), NavigationMethod::Programmatic, KeyModifier::None));
    bar->Open();
    // Created after Open, so it counts only what Deactivate raises.
    Testing::MenuEventCounter closed(*bar, MenuBase::ClosedEvent());

    bar->Deactivate();
    EXPECT_FALSE(bar->GetIsOpen());
    EXPECT_EQ(closed.count, 1);
    EXPECT_FALSE(AccessKeys().IsInMenuMode(*bar));
    EXPECT_EQ(Focus().GetFocusedElement(), button.get());

    // Once menu mode has ended the focus stays where it is.
    ASSERT_TRUE(Focus().Focus(bar.get(), NavigationMethod::Programmatic, KeyModifier::None));
    // The bar is closed and no longer in menu mode, so a second call neither moves the focus nor
    // raises Closed again.
    bar->Deactivate();
    EXPECT_EQ(Focus().GetFocusedElement(), bar.get());
    EXPECT_EQ(closed.count, 1);
}

// Escape reaches Deactivate through the menu-bar rules of the interaction,
// but only while the bar is open.
TEST_F(MenuBarDeactivateTest, EscapeInAnOpenBarLeavesMenuMode)
{
    EXPECT_TRUE(bar->IsMenuBar());
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    AccessKeys().EnterMenuMode(*bar, button.get());
    ASSERT_TRUE(Focus().Focus(bar.get(), NavigationMethod::Programmatic, KeyModifier::None));

    // A closed bar has nothing to close and leaves Escape to others.
    EXPECT_FALSE(Testing::MenuTestScene::KeyDown(*bar, Key::Escape));
    // The refused key must leave everything as it was, so that the same press on the open bar
    // below starts from the same state.
    EXPECT_TRUE(AccessKeys().IsInMenuMode(*bar));
    EXPECT_EQ(Focus().GetFocusedElement(), bar.get());

    bar->Open();
    EXPECT_TRUE(Testing::MenuTestScene::KeyDown(*bar, Key::Escape));
    EXPECT_FALSE(bar->GetIsOpen());
    EXPECT_FALSE(AccessKeys().IsInMenuMode(*bar));
    EXPECT_EQ(Focus().GetFocusedElement(), button.get());
}

// Deactivate ends menu mode only if this bar owns it. Without that check, one bar would end the
// mode of another and pull the focus to an element it never recorded.
TEST_F(MenuBarDeactivateTest, LeavesMenuModeOfAnotherOwnerAlone)
{
    auto other = std::make_shared<MenuBar>();
    panel->AddChild(other);
    ASSERT_TRUE(Focus().Focus(button.get(), NavigationMethod::Programmatic, KeyModifier::None));
    AccessKeys().EnterMenuMode(*other, button.get());
    ASSERT_TRUE(Focus().Focus(bar.get(), NavigationMethod::Programmatic, KeyModifier::None));

    bar->Deactivate();
    EXPECT_TRUE(AccessKeys().IsInMenuMode(*other));
    EXPECT_EQ(Focus().GetFocusedElement(), bar.get());
}

// The element focused before menu mode may be gone or unable to take the
// focus by the time the bar lets go; menu mode still ends.
TEST_F(MenuBarDeactivateTest, DoesNotFocusAnElementThatCanNoLongerTakeIt)
{
    struct Case {
        const char* name;
        bool removeButton;
        bool disableButton;
    };
    const Case cases[] = {
        { "removed and destroyed", true, false },
        { "disabled", false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row brings its own element, because the row that removes it also destroys it.
        auto before = std::make_shared<Control>();
        before->SetIsFocusable(true);
        panel->AddChild(before);
        ASSERT_TRUE(Focus().Focus(before.get(), NavigationMethod::Programmatic, KeyModifier::None));
        AccessKeys().EnterMenuMode(*bar, before.get());
        ASSERT_TRUE(Focus().Focus(bar.get(), NavigationMethod::Programmatic, KeyModifier::None));
        if (c.removeButton) {
            panel->RemoveChild(*before);
            // Drops the test's own pointer after the panel has let go, so menu mode is left to
            // return to an element that is gone.
            before.reset();
        }
        if (c.disableButton)
            before->SetIsEnabled(false);

        bar->Deactivate();
        EXPECT_FALSE(AccessKeys().IsInMenuMode(*bar));
        // With nowhere to return to, the focus stays on the bar.
        EXPECT_EQ(Focus().GetFocusedElement(), bar.get());
        // The disabled element is still in the panel that the rows share, so it is taken out
        // before the next one.
        if (before != nullptr)
            panel->RemoveChild(*before);
    }
}

// Without a window there are no focus or access key managers to ask, so Deactivate has to manage
// without them and still close the bar.
TEST(MenuBar, DeactivatingADetachedBarOnlyClosesIt)
{
    auto bar = std::make_shared<MenuBar>();
    bar->Open();
    bar->Deactivate();
    EXPECT_FALSE(bar->GetIsOpen());
}

} // namespace
} // namespace Tovalin
