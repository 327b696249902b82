/*
 * Checks a single menu item: toggling, commands, template parts, gesture text, access keys, hot
 * keys and its submenu state. Many tests need no window and call Invoke or the setters directly;
 * those that depend on being in a window put the item into a MenuTestScene, and replacing the
 * scene's content shows what detaching undoes. MenuSwitchCommand supplies a command whose answer
 * can change during a test and records how it was asked. MenuItemPart gives an item without a look
 * the parts it updates, so that their visibility and state can be read.
 */
#include "tovalin/library/items/MenuItem.h"

#include "tests/support/MenuTestScene.h"

#include "tovalin/controls/AutomationControlType.h"
#include "tovalin/automation/AutomationPeer.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/controls/HotKeyManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::MakeMenuItem;
using Testing::MenuElement;
using Testing::MenuEventCounter;
using Testing::MenuTestScene;

// A command whose answer the test sets, telling its subscribers.
class MenuSwitchCommand final : public ICommand {
public:
    // Records the target and counts the query before answering, so a test can tell that the item
    // asked again and on whose behalf.
    bool CanExecute(const CommandParameter&, LogicalObject* target) override
    {
        lastTarget = target;
        ++queries;
        return allowed;
    }
    void Execute(const CommandParameter&, LogicalObject*) override { ++executions; }
    Subscription SubscribeCanExecuteChanged(std::function<void()> callback) override
    {
        return changed.Connect(std::move(callback));
    }
    // Stores the answer before signalling, because a subscriber may ask CanExecute from inside the
    // callback and must get the new value.
    void Allow(bool value)
    {
        allowed = value;
        changed.Emit();
    }

    // Writing this field directly changes the answer without telling anyone, which suits a command
    // that no item holds yet; afterwards use Allow.
    bool allowed = true;
    int queries = 0;
    int executions = 0;
    // Not owned and only compared with another pointer, never dereferenced, so it may outlive the
    // target it names.
    LogicalObject* lastTarget = nullptr;
    Signal<> changed;
};

// Without a theme an item has no look; one that has none yet gets a row of
// every part an item looks for.
std::shared_ptr<Control> MenuItemPart(MenuItem& item, const char* name)
{
    // The parts are created only on the first call for an item. Later calls find the same objects,
    // which lets a test hold on to a part while it changes the item.
    if (item.GetTemplate() == nullptr) {
        Testing::ApplyPartsTemplate(item,
            { Testing::MakeCodeTemplatePart<Control>("PART_CheckGlyph"),
                Testing::MakeCodeTemplatePart<Control>("PART_RadioGlyph"),
                Testing::MakeCodeTemplatePart<Control>("PART_IconPresenter"),
                Testing::MakeCodeTemplatePart<TextBlock>("PART_InputGestureText"),
                Testing::MakeCodeTemplatePart<Control>("PART_SubMenuGlyph") });
    }
    item.ApplyTemplate();
    // Gives null when no part has this name or the part is not a Control.
    return std::dynamic_pointer_cast<Control>(item.FindTemplateElement(name));
}

TEST(MenuItem, ActivationTogglesCheckItemsAndRaisesOneEventPerChange)
{
    struct Case {
        const char* name;
        MenuItemToggleType toggle;
        bool initially;
        bool subItems;
        std::vector<bool> afterEachActivation;
        int checkedEvents;
        int uncheckedEvents;
    };
    // Each case activates the item twice. A check item goes from false to true and back, raising
    // one event each way; a radio item goes to true and stays there, so the second activation
    // raises nothing. A toggle value outside the enumeration is treated as none, and an item with
    // sub-items keeps its state even as a check item.
    const Case cases[] = {
        { "check twice", MenuItemToggleType::Check, false, false, { true, false }, 1, 1 },
        { "radio already checked", MenuItemToggleType::Radio, true, false, { true, true }, 0, 0 },
        { "radio unchecked", MenuItemToggleType::Radio, false, false, { true, true }, 1, 0 },
        { "none", MenuItemToggleType::None, false, false, { false, false }, 0, 0 },
        { "unknown value behaves like none", static_cast<MenuItemToggleType>(7), false, false, { false, false }, 0, 0 },
        { "check with sub-items is never toggled", MenuItemToggleType::Check, false, true, { false, false }, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto item = MakeMenuItem("Item");
        item->SetToggleType(c.toggle);
        // The starting state is set before the counters are attached, so it does not add to the
        // expected events.
        item->SetIsChecked(c.initially);
        if (c.subItems)
            item->AddItem(MenuElement(MakeMenuItem("Sub")));
        MenuEventCounter checked(*item, MenuItem::CheckedEvent());
        MenuEventCounter unchecked(*item, MenuItem::UncheckedEvent());
        MenuEventCounter clicks(*item, MenuItem::ClickEvent());
        for (bool expected : c.afterEachActivation) {
            EXPECT_TRUE(item->Invoke());
            EXPECT_EQ(item->GetIsChecked(), expected);
        }
        EXPECT_EQ(checked.count, c.checkedEvents);
        EXPECT_EQ(unchecked.count, c.uncheckedEvents);
        // Click comes once for each activation, whether or not the checked state changed.
        EXPECT_EQ(clicks.count, 2);
    }
}

TEST(MenuItem, SettingIsCheckedToItsValueRaisesNothing)
{
    auto item = MakeMenuItem("Item");
    MenuEventCounter checked(*item, MenuItem::CheckedEvent());
    item->SetIsChecked(false);
    EXPECT_EQ(checked.count, 0);
    item->SetIsChecked(true);
    item->SetIsChecked(true);
    EXPECT_EQ(checked.count, 1);
    EXPECT_TRUE(item->HasPseudoClass("checked"));
}

TEST(MenuItem, ACommandThatCannotExecuteDisablesTheItemUnlessItOpensASubmenu)
{
    auto command = std::make_shared<MenuSwitchCommand>();
    // The item has not subscribed yet, so no signal is needed; it asks the command when it
    // receives it.
    command->allowed = false;
    auto item = MakeMenuItem("Item");
    item->SetCommand(command);
    EXPECT_FALSE(item->ComputeIsEffectivelyEnabled());
    EXPECT_TRUE(item->HasPseudoClass("disabled"));
    // The disabled state is passed on to the template's parts as well as being set on the item
    // itself.
    EXPECT_TRUE(MenuItemPart(*item, "PART_SubMenuGlyph")->HasPseudoClass("disabled"));
    MenuEventCounter clicks(*item, MenuItem::ClickEvent());
    EXPECT_FALSE(item->Invoke());
    EXPECT_EQ(clicks.count, 0) << "a disabled item raises nothing";

    command->Allow(true);
    EXPECT_TRUE(item->ComputeIsEffectivelyEnabled()) << "the notification re-asks the command";
    EXPECT_FALSE(MenuItemPart(*item, "PART_SubMenuGlyph")->HasPseudoClass("disabled"));

    // The command refuses again here and keeps refusing. The item is enabled afterwards only
    // because it now has a sub-item, and opening a submenu does not need the command.
    command->Allow(false);
    item->AddItem(MenuElement(MakeMenuItem("Sub")));
    EXPECT_TRUE(item->ComputeIsEffectivelyEnabled()) << "sub-items enable it again";

    // Changing the target or the parameter must make the item ask again, as the answer can depend
    // on both. The counts are compared with greater-than, so the number of queries per change is
    // left open.
    const int queries = command->queries;
    auto target = std::make_shared<Control>();
    item->SetCommandTarget(target.get());
    EXPECT_GT(command->queries, queries);
    EXPECT_EQ(command->lastTarget, target.get());
    const int afterTarget = command->queries;
    item->SetCommandParameter(std::make_shared<const std::any>(5));
    EXPECT_GT(command->queries, afterTarget);
}

TEST(MenuItem, KeepsItsCommandTargetWeakly)
{
    auto command = std::make_shared<MenuSwitchCommand>();
    auto item = MakeMenuItem("Item");
    item->SetCommand(command);
    auto target = std::make_shared<Control>();
    item->SetCommandTarget(target.get());
    EXPECT_EQ(item->GetCommandTarget(), target.get());
    // The test held the only owning reference. The getter turns to null instead of returning a
    // dangling pointer, so the item neither keeps its target alive nor points at a dead one.
    target.reset();
    EXPECT_EQ(item->GetCommandTarget(), nullptr);
    // The command itself would still allow execution; the lost target alone stops it, and the item
    // does not fall back to running without one.
    EXPECT_FALSE(item->Invoke()) << "a target that died runs nothing";
    EXPECT_EQ(command->executions, 0);
}

TEST(MenuItem, GlyphPartsFollowTheToggleTypeAndCheckState)
{
    struct Case {
        MenuItemToggleType toggle;
        bool checked;
        bool checkVisible;
        bool radioVisible;
    };
    const Case cases[] = {
        { MenuItemToggleType::Check, true, true, false },
        { MenuItemToggleType::Radio, true, false, true },
        { MenuItemToggleType::None, true, false, false },
        { MenuItemToggleType::Check, false, false, false },
    };
    // One item goes through all the cases, so each step also shows that the glyph of the step
    // before is hidden. From the first to the second case it stays checked and only the type
    // changes, which swaps the check glyph for the radio glyph.
    auto item = MakeMenuItem("Item");
    for (const Case& c : cases) {
        item->SetToggleType(c.toggle);
        item->SetIsChecked(c.checked);
        EXPECT_EQ(MenuItemPart(*item, "PART_CheckGlyph")->GetIsVisible(), c.checkVisible);
        EXPECT_EQ(MenuItemPart(*item, "PART_RadioGlyph")->GetIsVisible(), c.radioVisible);
        EXPECT_EQ(item->HasPseudoClass("toggle"), c.toggle == MenuItemToggleType::Check);
        EXPECT_EQ(item->HasPseudoClass("radio"), c.toggle == MenuItemToggleType::Radio);
    }
    EXPECT_FALSE(MenuItemPart(*item, "PART_IconPresenter")->GetIsVisible());
    item->SetIcon(MenuElement(std::make_shared<Control>()));
    EXPECT_TRUE(MenuItemPart(*item, "PART_IconPresenter")->GetIsVisible());
    EXPECT_TRUE(item->HasPseudoClass("icon"));
}

TEST(MenuItem, TheGestureTextShowsTheInputGestureElseTheHotKey)
{
    auto item = MakeMenuItem("Item");
    // Fetched before any gesture is set, so the checks below show an existing part being updated
    // rather than one filled in when the template is applied.
    auto text = std::dynamic_pointer_cast<TextBlock>(MenuItemPart(*item, "PART_InputGestureText"));
    ASSERT_NE(text, nullptr);
    EXPECT_FALSE(text->GetIsVisible());

    const KeyGesture hotKey(Key::H, KeyModifier::Control);
    HotKeyManager::SetHotKey(*item, hotKey);
    EXPECT_TRUE(text->GetIsVisible());
    EXPECT_EQ(text->GetText(), hotKey.ToString());

    const KeyGesture input(Key::I, KeyModifier::Control | KeyModifier::Shift);
    // The hot key is still set at this point, so the new text shows that the input gesture takes
    // precedence.
    item->SetInputGesture(input);
    EXPECT_EQ(text->GetText(), input.ToString());

    // Both sources have to be cleared before the text hides, since either one alone would supply
    // something to show.
    item->ClearInputGesture();
    HotKeyManager::ClearHotKey(*item);
    EXPECT_FALSE(text->GetIsVisible());
}

TEST(MenuItem, OutsideAMenuAPrimaryPressOrEnterOrSpaceInvokesIt)
{
    struct Case {
        const char* name;
        std::function<bool(MenuItem&)> input;
        int clicks;
        bool handled;
    };
    // A secondary press is taken by the item but does not click it, while an unrelated key is left
    // for others to handle.
    const Case cases[] = {
        { "primary press", [](MenuItem& item) { return MenuTestScene::Press(item); }, 1, true },
        { "secondary press", [](MenuItem& item) { return MenuTestScene::Press(item, PointerButton::Right); }, 0, true },
        { "Enter", [](MenuItem& item) { return MenuTestScene::KeyDown(item, Key::Enter); }, 1, true },
        { "Space", [](MenuItem& item) { return MenuTestScene::KeyDown(item, Key::Space); }, 1, true },
        { "another key", [](MenuItem& item) { return MenuTestScene::KeyDown(item, Key::A); }, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuTestScene scene;
        // The sub-item is there on purpose: without a surrounding menu, activation raises Click
        // and must not open the submenu.
        auto item = MakeMenuItem("Item", { MakeMenuItem("Sub") });
        scene.Present(item);
        MenuEventCounter clicks(*item, MenuItem::ClickEvent());
        EXPECT_EQ(c.input(*item), c.handled);
        EXPECT_EQ(clicks.count, c.clicks) << "an item with sub-items invoked directly still clicks";
        EXPECT_FALSE(item->GetIsSubMenuOpen());
    }
}

TEST(MenuItem, IsSubMenuOpenWithoutSubItemsStaysFalseAndReportsOneClose)
{
    MenuTestScene scene;
    auto item = MakeMenuItem("Leaf");
    scene.Present(item);
    MenuEventCounter opened(*item, MenuItem::SubmenuOpenedEvent());
    MenuEventCounter closed(*item, MenuItem::SubmenuClosedEvent());
    // Written through the property itself, as a binding or style would do it. With nothing to
    // open, the value falls back to false, and one SubmenuClosed is reported without any
    // SubmenuOpened before it.
    item->SetValue(MenuItem::IsSubMenuOpenProperty(), true);
    EXPECT_FALSE(item->GetIsSubMenuOpen());
    EXPECT_EQ(opened.count, 0);
    EXPECT_EQ(closed.count, 1);
}

TEST(MenuItem, IsSubMenuOpenSetFromOutsideOpensAndClosesTheSubmenu)
{
    MenuTestScene scene;
    auto item = MakeMenuItem("Parent", { MakeMenuItem("Child") });
    scene.Present(item);
    scene.Layout();
    MenuEventCounter opened(*item, MenuItem::SubmenuOpenedEvent());
    MenuEventCounter closed(*item, MenuItem::SubmenuClosedEvent());

    item->SetValue(MenuItem::IsSubMenuOpenProperty(), true);
    ASSERT_TRUE(item->IsSubMenuFlyoutOpen());
    EXPECT_TRUE(item->HasPseudoClass("open"));
    EXPECT_EQ(item->GetSubMenuFlyout()->GetPresenter()->GetItemCount(), 1u);
    EXPECT_EQ(opened.count, 1);

    item->SetValue(MenuItem::IsSubMenuOpenProperty(), false);
    EXPECT_FALSE(item->IsSubMenuFlyoutOpen());
    EXPECT_FALSE(item->HasPseudoClass("open"));
    EXPECT_EQ(closed.count, 1);

    item->SetIsSubMenuOpen(true);
    EXPECT_TRUE(item->GetIsSubMenuOpen());
    EXPECT_EQ(opened.count, 2);
    // Presenting something else takes the item out of the window while its submenu is open; both
    // the flyout and the property must end up closed.
    scene.Present(std::make_shared<Control>());
    EXPECT_FALSE(item->IsSubMenuFlyoutOpen()) << "leaving the tree closes the submenu";
    EXPECT_FALSE(item->GetIsSubMenuOpen());
}

TEST(MenuItem, RegistersTheAccessKeyOfItsHeaderWhileInAWindow)
{
    MenuTestScene scene;
    auto item = MakeMenuItem("_Open");
    EXPECT_EQ(item->GetAccessKey(), "") << "no window, no access-key manager";
    scene.Present(item);
    EXPECT_EQ(item->GetAccessKey(), "O");
    item->SetHeaderText("_Close");
    EXPECT_EQ(item->GetAccessKey(), "C");
    item->SetHeader(MenuElement(std::make_shared<Control>()));
    EXPECT_EQ(item->GetAccessKey(), "") << "a header that is not text has no key";
    // A doubled underscore stands for a literal one and marks no key, so this header has none.
    item->SetHeaderText("Save __As");
    EXPECT_EQ(item->GetAccessKey(), "");
    // Gives the item a key again, so that detaching has something to remove.
    item->SetHeaderText("_Save");
    scene.Present(std::make_shared<Control>());
    EXPECT_EQ(item->GetAccessKey(), "") << "detaching unregisters";
}

TEST(MenuItem, ASubItemsHotKeyInvokesItWhileItsSubmenuIsClosed)
{
    MenuTestScene scene;
    auto sub = MakeMenuItem("Sub");
    auto command = std::make_shared<MenuSwitchCommand>();
    sub->SetCommand(command);
    HotKeyManager::SetHotKey(*sub, KeyGesture(Key::F5, KeyModifier::None));
    auto top = MakeMenuItem("Top", { sub });
    // The registration count is shared by the whole process, so it is compared with this starting
    // value. The hot key was set earlier, and the count rises by one only when the owner enters
    // the window.
    const std::size_t before = HotKeyManager::GetRegistrationCount();
    // Hot keys are bound on the window's content.
    scene.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(top)));
    scene.Layout();
    EXPECT_EQ(HotKeyManager::GetRegistrationCount(), before + 1);
    auto text = std::dynamic_pointer_cast<TextBlock>(MenuItemPart(*sub, "PART_InputGestureText"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->GetIsVisible()) << "the sub-item shows its hot key";

    // A sub-item bound through its owner runs its command.
    KeyboardEventArgs f5(Key::F5, PhysicalKey::None, KeyModifier::None);
    // The event is sent to the owner, whose submenu was never opened, and still reaches the
    // sub-item's command.
    EXPECT_TRUE(InvokeKeyBindings(f5, top.get()));
    EXPECT_EQ(command->executions, 1);
    EXPECT_FALSE(top->IsSubMenuFlyoutOpen());

    // Emptying the window must also remove the binding made for the sub-item, which brings the
    // count back to where it started.
    scene.window->SetContent(ContentValue {});
    EXPECT_EQ(HotKeyManager::GetRegistrationCount(), before);
}

TEST(MenuItem, CreatesAnInvokablePeer)
{
    auto item = MakeMenuItem("Item");
    // The peer is available without a window or a template.
    const std::shared_ptr<AutomationPeer> peer = item->GetAutomationPeer();
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(peer->GetAutomationControlType(), AutomationControlType::MenuItem);
}

} // namespace
} // namespace Tovalin
