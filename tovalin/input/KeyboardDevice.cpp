/*
 * Takes one raw key record through a fixed chain: the focused control's own filter, the root's
 * preprocessing, navigation into the active scope, and last the routed key event with its key
 * bindings, focus navigation and postprocessing. The first step that handles the key ends the
 * chain and sets context.handled. Steps can run code that closes the window or moves focus, so the
 * root is checked between them and KeyPass holds shared pointers to the elements it works on. A
 * flag on the device rejects a key that arrives while another is being processed.
 */
#include "tovalin/input/KeyboardDevice.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/FocusNavigation.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/IKeyboardInputFilter.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/tree/Visual.h"

#include <memory>
#include <stdexcept>

namespace Tovalin {

namespace {

// Elements other than controls count as enabled.
bool IsKeyTargetEnabled(const Visual* element)
{
    const auto* control = dynamic_cast<const Control*>(element);
    return control == nullptr || control->ComputeIsEffectivelyEnabled();
}

// A null ancestor is never found, since the walk ends at null before comparing.
bool IsSelfOrVisualAncestorOf(const Visual* ancestor, const Visual* element)
{
    for (const Visual* step = element; step != nullptr; step = step->GetVisualParent()) {
        if (step == ancestor)
            return true;
    }
    return false;
}

// Holding the shared pointer keeps the element alive while handlers run, even if one removes it
// from the tree.
std::shared_ptr<Visual> HoldVisual(Visual* visual)
{
    return visual != nullptr ? visual->GetSharedSelf() : nullptr;
}

// Clears the flag on every way out, exceptions included, so a failed key does not block the next.
class KeyboardProcessingFlag {
public:
    explicit KeyboardProcessingFlag(bool& flag) : m_flag(flag) { m_flag = true; }
    ~KeyboardProcessingFlag() { m_flag = false; }
    KeyboardProcessingFlag(const KeyboardProcessingFlag&) = delete;
    KeyboardProcessingFlag& operator=(const KeyboardProcessingFlag&) = delete;

private:
    bool& m_flag;
};

// One key's pass through the device: the root is resolved again before
// every step, and an inactive or dead root ends the pass.
class KeyPass {
public:
    explicit KeyPass(KeyboardInputContext& context)
        : m_context(context)
        , m_root(*context.root)
        , m_rootElement(context.root->GetRootElement())
        , m_rootHold(HoldVisual(m_rootElement))
        , m_record { context.timestamp, context.deviceHandle, context.deviceId, context.keyUp, context.key,
            context.physicalKey, context.nativeScanCode, context.modifiers, context.isRepeat, context.text }
    {
    }

    bool IsKeyDown() const noexcept { return m_context.keyUp == 0; }

    // Built anew for each step, so a handled mark set in a step that returned false does not reach
    // the next.
    KeyboardEventArgs MakeArgs() const
    {
        return KeyboardEventArgs(m_context.key, m_context.physicalKey, m_context.nativeScanCode, m_context.modifiers,
            m_context.isRepeat, m_context.text,
            InputRecordHeader { m_context.timestamp, m_context.deviceHandle, m_context.deviceId },
            m_context.modifierRoles);
    }

    // The root is alive and its window active; then the focus manager is known.
    bool IsRootActive() const
    {
        if (m_rootElement != nullptr && m_rootReference.Resolve() == nullptr)
            return false;
        FocusManager* focus = m_root.GetFocusManager();
        return focus != nullptr && focus->IsWindowActive();
    }

    // Needs a preceding IsRootActive that returned true, since the pointer is not checked here.
    FocusManager& Focus() const { return *m_root.GetFocusManager(); }

    // The filter is asked only when the focused control is itself the keyboard target, is enabled
    // and lies inside the active scope; otherwise the key takes the later steps.
    bool TryRawKeyFilter()
    {
        Control* focused = Focus().GetFocusedElement();
        auto* filter = dynamic_cast<IKeyboardInputFilter*>(focused);
        if (filter == nullptr || m_root.GetKeyboardTarget() != focused || !IsKeyTargetEnabled(focused))
            return false;
        Visual* scopeRoot = m_root.GetFocusScopeRoot();
        if (scopeRoot == nullptr || !IsSelfOrVisualAncestorOf(scopeRoot, focused))
            return false;
        const std::shared_ptr<Visual> focusedHold = HoldVisual(focused);
        KeyboardEventArgs args = MakeArgs();
        if (!filter->FilterKey(!IsKeyDown(), args))
            return false;
        // A filtered Alt must not leave access keys showing.
        if (AccessKeyManager* accessKeys = m_root.GetAccessKeyManager(); accessKeys != nullptr)
            accessKeys->Reset(m_root);
        return true;
    }

    bool TryPreProcess() { return m_root.PreProcessKey(m_record); }

    // Focus outside the active scope (a popup took it): a key press first
    // offers navigation into the scope.
    bool TryNavigationIntoScope()
    {
        if (!IsKeyDown())
            return false;
        Visual* target = m_root.GetKeyboardTarget();
        if (target == nullptr || !IsKeyTargetEnabled(target))
            return false;
        Visual* scopeRoot = m_root.GetFocusScopeRoot();
        if (scopeRoot == nullptr || IsSelfOrVisualAncestorOf(scopeRoot, target))
            return false;
        const std::shared_ptr<Visual> scopeHold = HoldVisual(scopeRoot);
        KeyboardEventArgs args = MakeArgs();
        return FocusNavigation::HandleKeyDown(args, scopeRoot, Focus());
    }

    bool RaiseAndFollowUp()
    {
        Visual* target = m_root.GetKeyboardTarget();
        if (target == nullptr || !IsKeyTargetEnabled(target))
            return false;
        Visual* scopeRoot = m_root.GetFocusScopeRoot();
        const std::shared_ptr<Visual> targetHold = HoldVisual(target);
        const std::shared_ptr<Visual> scopeHold = HoldVisual(scopeRoot);
        const ElementReference targetReference(target);
        const ElementReference scopeReference(scopeRoot);
        // Compared later along with the target, which alone would look unchanged if focus left and
        // came back.
        const std::uint64_t focusGeneration = Focus().GetFocusChangeGeneration();
        const auto isUndisturbed = [&] {
            Visual* currentTarget = m_root.GetKeyboardTarget();
            // IsRootActive comes first because Focus() may only be used after it succeeds.
            return IsRootActive() && currentTarget != nullptr && currentTarget == targetReference.Resolve()
                && Focus().GetFocusChangeGeneration() == focusGeneration;
        };

        KeyboardEventArgs args = MakeArgs();
        if (!IsKeyDown()) {
            target->RaiseEvent(Control::KeyUpEvent(), args);
            return args.IsHandled();
        }
        // Bindings run from this callback, and only while root, target and focus are undisturbed,
        // so a handler that moved focus does not also trigger a shortcut.
        target->RaiseEvent(Control::KeyDownEvent(), args, [&] {
            if (isUndisturbed())
                InvokeKeyBindings(args, target);
        });
        if (args.IsHandled()) {
            // The root still sees a handled key, but its answer cannot change the result.
            if (IsRootActive())
                static_cast<void>(m_root.PostProcessKeyDown(args));
            return true;
        }
        // Once a handler has moved focus or changed the scope, navigation would start from a stale
        // place, so the pass ends unhandled.
        if (!isUndisturbed() || m_root.GetFocusScopeRoot() != scopeReference.Resolve() || !IsKeyTargetEnabled(target))
            return false;
        bool handled = FocusNavigation::HandleKeyDown(args, scopeRoot, Focus());
        // PostProcessKeyDown stands left of the || so that it runs even when navigation has
        // handled the key.
        if (IsRootActive())
            handled = m_root.PostProcessKeyDown(args) || handled;
        return handled;
    }

private:
    KeyboardInputContext& m_context;
    IInputRoot& m_root;
    Visual* m_rootElement;
    std::shared_ptr<Visual> m_rootHold;
    // Must stay declared after m_rootElement: members are initialized in declaration order and
    // this one is built from it.
    ElementReference m_rootReference { m_rootElement };
    KeyInputRecord m_record;
};

} // namespace

void KeyboardDevice::HandleKeyInput(KeyboardInputContext& context)
{
    context.handled = false;
    if (context.root == nullptr)
        return;
    // Tested before the flag object exists; thrown later, the exception would run its destructor
    // and clear the flag the outer call still needs.
    if (m_processing)
        throw std::logic_error("KeyboardDevice rejects reentrant raw input.");
    const KeyboardProcessingFlag processing(m_processing);

    KeyPass pass(context);
    if (!pass.IsRootActive())
        return;
    if (pass.TryRawKeyFilter()) {
        context.handled = true;
        return;
    }
    if (!pass.IsRootActive())
        return;
    if (pass.TryPreProcess()) {
        context.handled = true;
        return;
    }
    if (!pass.IsRootActive())
        return;
    if (pass.TryNavigationIntoScope()) {
        context.handled = true;
        return;
    }
    if (!pass.IsRootActive())
        return;
    context.handled = pass.RaiseAndFollowUp();
}

} // namespace Tovalin
