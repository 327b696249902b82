/*
 * Puts hot keys on controls under a fake window and checks what a key press then does. A gesture
 * is set on a control, the control joins the tree, and registration adds a key binding to the
 * window's content control. A press runs the key-binding pass from a chosen element, and the tests
 * read back clicks, command runs and whether the key was handled. The registration count is
 * static, so it outlives a single fixture, while the binding count belongs to one content control.
 */
#include "tovalin/controls/HotKeyManager.h"

#include "tests/tree/KeysTestSupport.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Tovalin {
namespace {

using namespace KeysTesting;

const KeyGesture kCtrlS(Key::S, KeyModifier::Control);

// A window whose content control receives the hot-key bindings.
class HotKeyWindow : public ::testing::Test {
protected:
    HotKeyWindow()
    {
        // The content has to be in the window before any control registers, because registration
        // puts its bindings on the window's content control.
        window->SetContent(content);
    }

    // Registers the control's hot key as its attach hook would.
    template <class T>
    std::shared_ptr<T> AddWithHotKey(const KeyGesture& gesture)
    {
        auto control = std::make_shared<T>();
        // The gesture is set before the control joins the tree and registers, since registering
        // with an empty gesture installs nothing.
        HotKeyManager::SetHotKey(*control, gesture);
        content->AddChild(control);
        // Registration comes after AddChild because a control that is in no window gets no
        // binding.
        HotKeyManager::RegisterControl(*control);
        return control;
    }

    // Runs the key-binding pass of an unhandled key press on the element.
    bool Press(const KeyGesture& gesture, LogicalObject* focused)
    {
        // The physical key stays None, so a binding can match by the logical key and the modifiers
        // alone.
        KeyboardEventArgs args(gesture.GetKey(), PhysicalKey::None, gesture.GetModifiers());
        InvokeKeyBindings(args, focused);
        return args.IsHandled();
    }

    // This dereferences content, so it must not be called once a test has reset that pointer.
    std::size_t BindingCount() const { return content->GetKeyBindings().size(); }

    std::shared_ptr<FakeTopLevel> window = FakeTopLevel::Create();
    std::shared_ptr<Control> content = std::make_shared<Control>();
};

TEST_F(HotKeyWindow, PressingTheGestureClicksTheControl)
{
    auto button = AddWithHotKey<TestButton>(kCtrlS);

    EXPECT_EQ(BindingCount(), 1u);
    EXPECT_TRUE(Press(kCtrlS, content.get()));
    EXPECT_EQ(button->clicks, 1);
    // The same key with another modifier is left unhandled, which shows that the whole gesture is
    // compared.
    EXPECT_FALSE(Press(KeyGesture(Key::S, KeyModifier::Alt), content.get()));
}

TEST_F(HotKeyWindow, SharedGestureFallsThroughToTheNextEnabledControl)
{
    auto first = AddWithHotKey<TestButton>(kCtrlS);
    auto second = AddWithHotKey<TestButton>(kCtrlS);
    ASSERT_EQ(BindingCount(), 2u);

    // Disabling leaves both bindings in the list. The pass has to skip the first one and try the
    // second, which takes the click.
    first->SetIsEnabled(false);
    EXPECT_TRUE(Press(kCtrlS, content.get()));
    EXPECT_EQ(first->clicks, 0);
    EXPECT_EQ(second->clicks, 1);

    second->SetIsEnabled(false);
    EXPECT_FALSE(Press(kCtrlS, content.get())); // the key continues its route
    EXPECT_EQ(second->clicks, 1);
}

TEST_F(HotKeyWindow, InstallsNothingWithoutGestureWindowOrRootControl)
{
    // An empty gesture counts as no hot key, even though this control sits in the window and is
    // registered.
    auto noGesture = AddWithHotKey<TestButton>(KeyGesture());
    EXPECT_EQ(BindingCount(), 0u);

    // This control has a gesture but no parent, so there is no window whose content could hold a
    // binding.
    auto detached = std::make_shared<TestButton>();
    HotKeyManager::SetHotKey(*detached, kCtrlS);
    HotKeyManager::RegisterControl(*detached);
    EXPECT_EQ(BindingCount(), 0u);

    auto bareWindow = FakeTopLevel::Create();
    // A plain Visual as window content is not a Control, so there is no root control to receive
    // the binding.
    auto notAControl = std::make_shared<Visual>();
    bareWindow->SetContent(notAControl);
    auto inBareWindow = std::make_shared<TestButton>();
    HotKeyManager::SetHotKey(*inBareWindow, kCtrlS);
    notAControl->AddChild(inBareWindow);
    HotKeyManager::RegisterControl(*inBareWindow);
    // The count covers every window, so zero here also shows that the two earlier controls left no
    // registration behind.
    EXPECT_EQ(HotKeyManager::GetRegistrationCount(), 0u);
}

TEST_F(HotKeyWindow, RemovalTakesOnlyItsOwnBindingsAndKeepsTheOrder)
{
    auto unrelated = std::make_shared<RecordingCommand>();
    // Foreign bindings go before and after the leaving one, giving A, S, B, D. Removal must find
    // its own entry and close the gap without reordering, which leaves A, B, D.
    content->GetMutableKeyBindings().emplace_back(KeyGesture(Key::A, KeyModifier::Control), unrelated, nullptr);
    auto leaving = AddWithHotKey<TestButton>(kCtrlS);
    content->GetMutableKeyBindings().emplace_back(KeyGesture(Key::B, KeyModifier::Control), unrelated, nullptr);
    auto staying = AddWithHotKey<TestButton>(KeyGesture(Key::D, KeyModifier::Control));
    ASSERT_EQ(BindingCount(), 4u);

    HotKeyManager::RemoveRegistration(*leaving, *leaving);

    const std::vector<KeyBinding>& bindings = content->GetKeyBindings();
    ASSERT_EQ(bindings.size(), 3u);
    EXPECT_EQ(bindings[0].GetGesture().GetKey(), Key::A);
    EXPECT_EQ(bindings[1].GetGesture().GetKey(), Key::B);
    EXPECT_EQ(bindings[2].GetGesture().GetKey(), Key::D);
    EXPECT_FALSE(Press(kCtrlS, content.get()));

    HotKeyManager::ClearHotKey(*staying);
    // With the gesture cleared, the change hook withdraws the binding for D, so the count drops
    // from 3 to the two foreign bindings.
    HotKeyManager::OnHotKeyChanged(*staying);
    EXPECT_EQ(BindingCount(), 2u);
}

TEST_F(HotKeyWindow, ChildItemRunsItsCommandWithoutAClickOrDoesNothing)
{
    auto parentItem = std::make_shared<TestButton>();
    content->AddChild(parentItem);
    auto child = std::make_shared<CommandSourceControl>();
    HotKeyManager::SetHotKey(*child, kCtrlS);
    // The child itself is never added to the tree. The parent item passed as second argument is in
    // the window and leads the registration to the content control.
    HotKeyManager::Register(*child, *parentItem);

    EXPECT_FALSE(Press(kCtrlS, content.get())); // no command: nothing happens

    auto command = std::make_shared<RecordingCommand>();
    // The command is assigned after registration and the next press runs it, so it is looked up at
    // press time and not stored in the binding when that is made.
    child->command = command;
    EXPECT_TRUE(Press(kCtrlS, content.get()));
    EXPECT_EQ(command->executions, 1);
    EXPECT_EQ(command->lastTarget, child.get());
    EXPECT_EQ(parentItem->clicks, 0);

    HotKeyManager::RemoveAllForTarget(*child);
    EXPECT_EQ(BindingCount(), 0u);
}

// Teardown that discards a subtree silently runs no detach callback; the
// registration must then neither act on the dead control nor keep its binding.
TEST_F(HotKeyWindow, ControlDestroyedWithoutDetachIsNeverTouched)
{
    // The checks compare with this starting count, so they hold whatever the static count was
    // before.
    const std::size_t before = HotKeyManager::GetRegistrationCount();
    auto group = std::make_shared<Control>();
    content->AddVisualChild(group);
    auto button = std::make_shared<TestButton>();
    HotKeyManager::SetHotKey(*button, kCtrlS);
    group->AddChild(button);
    HotKeyManager::RegisterControl(*button);
    std::weak_ptr<TestButton> watch = button;
    ASSERT_EQ(HotKeyManager::GetRegistrationCount(), before + 1);

    content->DiscardVisualChild(group);
    group.reset();
    button.reset();
    // Expiry proves that neither the registration nor the binding holds a strong reference.
    // Without this check the rest could pass on a control that is still alive.
    ASSERT_TRUE(watch.expired());

    // The counts are read after this press, so a stale entry must be gone by the time the press
    // ends.
    EXPECT_FALSE(Press(kCtrlS, content.get()));
    EXPECT_EQ(HotKeyManager::GetRegistrationCount(), before);
    EXPECT_EQ(BindingCount(), 0u);

    // A new control, possibly at the freed address, starts clean.
    auto next = AddWithHotKey<TestButton>(kCtrlS);
    EXPECT_TRUE(Press(kCtrlS, content.get()));
    EXPECT_EQ(next->clicks, 1);
    EXPECT_EQ(BindingCount(), 1u);
}

TEST_F(HotKeyWindow, RootControlDestroyedWithoutDetachIsNeverTouched)
{
    auto button = AddWithHotKey<TestButton>(kCtrlS);
    window->DiscardVisualChild(content);
    // The window has dropped the content and this was the fixture's own reference. Removal below
    // must then work for a live control whose root control no longer exists.
    content.reset();

    HotKeyManager::RemoveRegistration(*button, *button);
    EXPECT_EQ(HotKeyManager::GetRegistrationCount(), 0u);
}

} // namespace
} // namespace Tovalin
