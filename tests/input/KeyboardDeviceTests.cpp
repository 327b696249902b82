/*
 * Checks the order in which a raw key passes through the keyboard pipeline and which step may end
 * it. A test root, a scripted focus manager and handlers on the content control write to one log,
 * so a test can compare the exact sequence of steps. Keys enter through InputManager by way of
 * Send, or go straight to a KeyboardDevice where reentrancy or a missing root is tested. For an
 * unhandled press the log reads pre-processing, tunnel, bubble, post-processing, while a filtering
 * focused control comes ahead of them all.
 */
#include "tests/support/InertVisualRoot.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/ICommand.h"
#include "tovalin/input/IKeyboardInputFilter.h"
#include "tovalin/input/InputManager.h"
#include "tovalin/input/KeyboardDevice.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/input/KeyBinding.h"
#include "tovalin/tree/Visual.h"

#include "tests/support/CountingCommand.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::CountingCommand;

// Stands in for the real focus manager with plain public fields, so tests can place focus,
// deactivate the window or fake a focus change without going through Focus.
class KeyTestFocus final : public FocusManager {
public:
    bool Focus(Control* element, std::int32_t, KeyModifiers) override
    {
        // Counted before the check, so a refused request also advances the generation.
        ++generation;
        if (element == nullptr || !CanFocus(element))
            return false;
        focused = ElementReference(element);
        return true;
    }
    // The downcast holds because only Control pointers are ever stored in focused; once the
    // element is gone the reference resolves to null.
    Control* GetFocusedElement() const override { return static_cast<Control*>(focused.ResolveIfAlive()); }
    bool IsWindowActive() const override { return active; }
    std::uint64_t GetFocusChangeGeneration() const override { return generation; }

    ElementReference focused;
    bool active = true;
    std::uint64_t generation = 1;
};

// A window whose content holds the focusable controls; it logs the window's
// own key steps.
class KeyTestRoot final : public Visual, public Testing::InertVisualRoot, public IInputRoot {
public:
    static std::shared_ptr<KeyTestRoot> Create()
    {
        // The root must exist as a complete object before it can be attached to itself, hence a
        // factory instead of work in the constructor.
        auto root = std::make_shared<KeyTestRoot>();
        root->AttachToVisualRoot(root.get());
        root->content = std::make_shared<Control>();
        root->AddChild(root->content);
        return root;
    }
    ~KeyTestRoot() override
    {
        // Detaching here, while the derived part still exists, keeps virtual calls made during the
        // detach on this class's overrides.
        if (IsAttachedToVisualTree())
            DetachFromVisualRoot(this);
    }

    Visual* GetRootElement() const override { return const_cast<KeyTestRoot*>(this); }
    Control* GetRootControl() const override { return content.get(); }
    FocusManager* GetFocusManager() const override { return &focus; }
    AccessKeyManager* GetAccessKeyManager() const override { return &accessKeys; }
    // Without a scope of its own the whole content is the scope; the popup test sets scopeRoot to
    // narrow it.
    Visual* GetFocusScopeRoot() const override { return scopeRoot != nullptr ? scopeRoot : content.get(); }
    bool PreProcessKey(const KeyInputRecord& key) override
    {
        log.push_back("pre");
        // The step is logged first, so "pre" appears even when the key is consumed here. With the
        // flag set, the default pre-processing isn't run at all.
        return preProcessConsumes || IInputRoot::PreProcessKey(key);
    }
    bool PostProcessKeyDown(KeyboardEventArgs&) override
    {
        log.push_back("post");
        // Claims nothing, so a handled result in these tests has to come from another step.
        return false;
    }

    std::shared_ptr<Control> content;
    Visual* scopeRoot = nullptr;
    // Mutable because the const getters above hand out non-const pointers to these members.
    mutable KeyTestFocus focus;
    mutable AccessKeyManager accessKeys;
    bool preProcessConsumes = false;
    std::vector<std::string> log;
};

// A focusable control that swallows each key it is offered and notes direction and key number.
class ShortcutRecorder final : public Control, public IKeyboardInputFilter {
public:
    bool FilterKey(bool keyUp, KeyboardEventArgs& args) override
    {
        // Stores the enum's number, so renumbering Key changes the expected strings; LeftAlt is
        // 80.
        recorded.push_back((keyUp ? "up " : "down ") + std::to_string(static_cast<int>(args.GetKey())));
        return true;
    }
    std::vector<std::string> recorded;
};

class KeyboardDeviceTest : public ::testing::Test {
protected:
    KeyboardDeviceTest()
    {
        first = AddFocusable();
        second = AddFocusable();
        // Written straight to the field, so the starting focus leaves the generation at 1.
        root->focus.focused = ElementReference(first.get());
        for (const auto phase : { RoutingStrategies::Tunnel, RoutingStrategies::Bubble }) {
            const std::string name = phase == RoutingStrategies::Tunnel ? "tunnel " : "bubble ";
            for (auto* routedEvent : { Control::KeyDownEvent(), Control::KeyUpEvent() }) {
                const std::string kind = routedEvent == Control::KeyDownEvent() ? "down" : "up";
                // Four handlers result, one for each phase and direction. The strings are captured
                // by value because they are gone after the loop round. onTunnel is looked up when
                // the event arrives, so a test can set or replace it later, and it runs for
                // releases as well as presses.
                root->content->AddHandler(routedEvent, [this, name, kind, phase](LogicalObject&, RoutedEventArgs& args) {
                    root->log.push_back(name + kind);
                    if (phase == RoutingStrategies::Tunnel && onTunnel)
                        onTunnel(static_cast<KeyboardEventArgs&>(args));
                }, nullptr, phase);
            }
        }
    }

    // The default argument is evaluated on each call, so every plain call adds a new control.
    std::shared_ptr<Control> AddFocusable(std::shared_ptr<Control> control = std::make_shared<Control>())
    {
        control->SetIsFocusable(true);
        root->content->AddChild(control);
        return control;
    }

    // Kind 0 is a press and kind 1 a release.
    InputDispatchResult Send(Key key, std::int32_t kind = 0, KeyModifiers modifiers = KeyModifier::None)
    {
        KeyboardInputEvent input;
        input.kind = kind;
        input.key = key;
        input.modifiers = modifiers;
        return input_.ProcessKeyboardInput(root.get(), input);
    }

    Control* Focused() const { return root->focus.GetFocusedElement(); }

    // Initialised before the constructor body runs, which needs the root for adding controls and
    // handlers. Members are destroyed in reverse order, so input_ goes before the root it was fed.
    std::shared_ptr<KeyTestRoot> root = KeyTestRoot::Create();
    std::shared_ptr<Control> first;
    std::shared_ptr<Control> second;
    std::function<void(KeyboardEventArgs&)> onTunnel;
    InputManager input_;
};

using Log = std::vector<std::string>;

TEST_F(KeyboardDeviceTest, UnhandledTabRaisesKeyDownThenMovesFocusAndReportsHandled)
{
    const InputDispatchResult result = Send(Key::Tab);
    EXPECT_TRUE(result.handled);
    EXPECT_TRUE(result.handledForPlatform);
    // Focus moves from first to second, the next focusable child of the content.
    EXPECT_EQ(Focused(), second.get());
    EXPECT_EQ(root->log, (Log { "pre", "tunnel down", "bubble down", "post" }));
}

TEST_F(KeyboardDeviceTest, KeyReleaseMeetsOnlyPreProcessingAndKeyUp)
{
    // Navigation belongs to the press; a release also skips post-processing.
    EXPECT_FALSE(Send(Key::Tab, 1).handled);
    EXPECT_EQ(Focused(), first.get());
    EXPECT_EQ(root->log, (Log { "pre", "tunnel up", "bubble up" }));
}

TEST_F(KeyboardDeviceTest, InactiveWindowSeesNoKeys)
{
    root->focus.active = false;
    EXPECT_FALSE(Send(Key::Tab).handled);
    // Not even "pre" was logged, so the window check comes ahead of pre-processing.
    EXPECT_TRUE(root->log.empty());
    EXPECT_EQ(Focused(), first.get());
}

TEST_F(KeyboardDeviceTest, WhatTheTunnelPhaseDoesDecidesTheRest)
{
    struct Case {
        std::string name;
        std::function<void(KeyTestFocus&, KeyboardEventArgs&)> tunnel;
        bool handled;
        bool focusMoved;
        Log log;
    };
    // Raising the generation is enough to count as a focus change, though focused still names
    // first: the key finishes its bubble phase, then neither post-processing nor navigation
    // follows. Deactivation cuts it off at the same point.
    const Case cases[] = {
        { "handled in tunnel: no bindings or navigation, post-processing still runs",
            [](KeyTestFocus&, KeyboardEventArgs& args) { args.SetHandled(true); }, true, false,
            { "pre", "tunnel down", "post" } },
        { "focus moved by a handler: no navigation for this key",
            [](KeyTestFocus& focus, KeyboardEventArgs&) { ++focus.generation; }, false, false,
            { "pre", "tunnel down", "bubble down" } },
        { "window deactivated by a handler: the key stays unhandled",
            [](KeyTestFocus& focus, KeyboardEventArgs&) { focus.active = false; }, false, false,
            { "pre", "tunnel down", "bubble down" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The rows share one root, so log, window state and focus are put back each round. The
        // generation is not, so a later row may start above 1.
        root->log.clear();
        root->focus.active = true;
        root->focus.focused = ElementReference(first.get());
        onTunnel = [this, &test](KeyboardEventArgs& args) { test.tunnel(root->focus, args); };
        EXPECT_EQ(Send(Key::Tab).handled, test.handled);
        EXPECT_EQ(Focused() != first.get(), test.focusMoved);
        EXPECT_EQ(root->log, test.log);
    }
}

TEST_F(KeyboardDeviceTest, KeyBindingThatRunsPreventsTabNavigation)
{
    auto command = std::make_shared<CountingCommand>(true);
    // Attached to the focused control itself, so Tab meets the binding before navigation is
    // considered.
    first->GetMutableKeyBindings().emplace_back(KeyGesture(Key::Tab, KeyModifier::None), command, CommandParameter {});
    EXPECT_TRUE(Send(Key::Tab).handled);
    EXPECT_EQ(command->executions, 1);
    EXPECT_EQ(Focused(), first.get());
    // The binding ran between the phases and marked the key handled.
    EXPECT_EQ(root->log, (Log { "pre", "tunnel down", "post" }));
}

TEST_F(KeyboardDeviceTest, FilteringFocusedControlTakesKeysBeforeEverythingElse)
{
    // AddFocusable returns a Control pointer; the cast back is valid because the object was
    // created as a ShortcutRecorder.
    auto recorder = std::static_pointer_cast<ShortcutRecorder>(AddFocusable(std::make_shared<ShortcutRecorder>()));
    root->focus.focused = ElementReference(recorder.get());
    EXPECT_TRUE(Send(Key::LeftAlt).handled);
    EXPECT_TRUE(Send(Key::LeftAlt, 1).handled);
    EXPECT_EQ(recorder->recorded, (Log { "down 80", "up 80" }));
    EXPECT_TRUE(root->log.empty());

    // A disabled recorder filters nothing.
    recorder->SetIsEnabled(false);
    // Focus is set again directly, bypassing the CanFocus check, so that being disabled is what
    // keeps the filter from running.
    root->focus.focused = ElementReference(recorder.get());
    Send(Key::A);
    EXPECT_EQ(recorder->recorded.size(), 2u);
}

TEST_F(KeyboardDeviceTest, PreProcessingThatConsumesTheKeyEndsIt)
{
    root->preProcessConsumes = true;
    EXPECT_TRUE(Send(Key::Tab).handled);
    EXPECT_EQ(root->log, (Log { "pre" }));
    EXPECT_EQ(Focused(), first.get());
}

TEST_F(KeyboardDeviceTest, TabWithFocusOutsideTheActiveScopeMovesIntoItWithoutKeyDown)
{
    auto popupContent = std::make_shared<Control>();
    root->content->AddChild(popupContent);
    auto inside = std::make_shared<Control>();
    inside->SetIsFocusable(true);
    popupContent->AddChild(inside);
    // Focus is still on first, outside this subtree. Tab therefore goes to inside, the one
    // focusable control in the scope, and first gets no KeyDown, which is why the log stops at
    // "pre".
    root->scopeRoot = popupContent.get();

    EXPECT_TRUE(Send(Key::Tab).handled);
    EXPECT_EQ(Focused(), inside.get());
    EXPECT_EQ(root->log, (Log { "pre" }));
}

TEST_F(KeyboardDeviceTest, ReentrantKeyIsRefusedAndTheDeviceRecovers)
{
    // Used directly so that the handler can call back into the very device that is dispatching.
    KeyboardDevice device;
    std::string refusal;
    onTunnel = [&](KeyboardEventArgs&) {
        KeyboardInputContext inner;
        inner.root = root.get();
        inner.key = Key::A;
        // Caught inside the handler, so the refusal doesn't unwind the outer dispatch and Tab
        // still completes as handled.
        try {
            device.HandleKeyInput(inner);
        } catch (const std::logic_error& error) {
            refusal = error.what();
        }
    };
    KeyboardInputContext outer;
    outer.root = root.get();
    outer.key = Key::Tab;
    device.HandleKeyInput(outer);
    EXPECT_EQ(refusal, "KeyboardDevice rejects reentrant raw input.");
    EXPECT_TRUE(outer.handled);

    // A throwing handler leaves the device usable.
    onTunnel = [](KeyboardEventArgs&) { throw std::runtime_error("handler failed"); };
    KeyboardInputContext failing;
    failing.root = root.get();
    failing.key = Key::A;
    // The handler's exception reaches the caller, yet the device's busy state must be cleared on
    // the way out; otherwise the next key would be refused as reentrant.
    EXPECT_THROW(device.HandleKeyInput(failing), std::runtime_error);
    onTunnel = nullptr;
    KeyboardInputContext after;
    after.root = root.get();
    after.key = Key::Tab;
    EXPECT_NO_THROW(device.HandleKeyInput(after));
    EXPECT_TRUE(after.handled);
}

TEST_F(KeyboardDeviceTest, KeyWithoutRootIsNotHandled)
{
    KeyboardDevice device;
    KeyboardInputContext context;
    context.key = Key::Tab;
    // Starts as true to show that the device resets the flag itself when no root is given, instead
    // of leaving the caller's old value.
    context.handled = true;
    device.HandleKeyInput(context);
    EXPECT_FALSE(context.handled);
}

} // namespace
} // namespace Tovalin
