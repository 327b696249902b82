/*
 * Turns a control's gesture into a key binding on the root control of its anchor's window, and
 * records each binding in one list shared by the whole process. Registering first removes the
 * entry of the same target and anchor, so a repeated call acts as an update. The bound command
 * keeps references to both controls and decides at each call whether to click the target or run
 * its command. Removing and counting prune dead entries before they look at the list, which has no
 * lock.
 */
#include "tovalin/controls/HotKeyManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/tree/IVisualRoot.h"

#include <algorithm>
#include <vector>

namespace Tovalin {

namespace {

using RegistrationList = std::vector<HotKeyManager::Registration>;

RegistrationList& Registrations()
{
    static RegistrationList registrations;
    return registrations;
}

Control* LiveControl(const ElementReference& reference) noexcept
{
    // The cast is unchecked. It holds because the references passed here were all built from a
    // Control pointer, and new callers must keep to that.
    return static_cast<Control*>(reference.ResolveIfAlive());
}

// Acts on the control whose hot key was pressed. The references keep a
// control that died without detaching from being touched.
class HotKeyCommand final : public ICommand {
public:
    HotKeyCommand(Control& target, Control& anchor) : m_target(&target), m_anchor(&anchor) {}

    bool CanExecute(const CommandParameter&, LogicalObject*) override
    {
        Control* target = LiveControl(m_target);
        Control* anchor = LiveControl(m_anchor);
        if (target == nullptr || anchor == nullptr || !anchor->IsAttachedToVisualTree())
            return false;
        // A disabled direct target falls through but is still refused: as its own anchor it fails
        // the enabled test in TakeCommandRequest, and without a command source the request comes
        // back empty. The answer therefore agrees with Execute.
        if (IsClickedDirectly(*target, *anchor) && target->ComputeIsEffectivelyEnabled()
            && dynamic_cast<IClickableControl*>(target) != nullptr)
            return true;
        const CommandRequest request = TakeCommandRequest(*target, *anchor);
        if (request.command == nullptr)
            return false;
        return CanExecuteCommand(request.command, request.parameter, request.targetElement, request.routingStart);
    }

    void Execute(const CommandParameter&, LogicalObject*) override
    {
        // Both references are resolved again, since a control may have died or left the tree after
        // CanExecute answered.
        Control* target = LiveControl(m_target);
        Control* anchor = LiveControl(m_anchor);
        if (target == nullptr || anchor == nullptr || !anchor->IsAttachedToVisualTree())
            return;
        if (IsClickedDirectly(*target, *anchor)) {
            if (!target->ComputeIsEffectivelyEnabled())
                return;
            if (auto* clickable = dynamic_cast<IClickableControl*>(target)) {
                // The click may drop the last other reference to the target.
                const std::shared_ptr<LogicalObject> keepAlive = m_target.LockOwner();
                clickable->PerformClick();
                return;
            }
        }
        // Reached by a command source with a separate anchor, whose command runs without a click,
        // and by an enabled direct target that is not clickable.
        const CommandRequest request = TakeCommandRequest(*target, *anchor);
        if (request.command == nullptr)
            return;
        ExecuteCommand(request.command, request.parameter, request.targetElement, request.routingStart);
    }

    // No change is ever announced, so the subscription is empty. Callers have to ask CanExecute
    // when they need the answer.
    Subscription SubscribeCanExecuteChanged(std::function<void()>) override { return {}; }

private:
    // The raw pointers are meant for the one call that builds the request and must not be kept
    // beyond it.
    struct CommandRequest {
        std::shared_ptr<ICommand> command;
        CommandParameter parameter;
        LogicalObject* targetElement = nullptr;
        LogicalObject* routingStart = nullptr;
    };

    // A control registered through RegisterControl is its own anchor and is clicked even if it has
    // a command. With a separate anchor, only a target that is no command source counts as direct.
    static bool IsClickedDirectly(Control& target, Control& anchor)
    {
        return &anchor == &target || dynamic_cast<ICommandSource*>(&target) == nullptr;
    }

    // The command of a command-source target, when the anchor and the target
    // allow it to run; empty otherwise.
    static CommandRequest TakeCommandRequest(Control& target, Control& anchor)
    {
        auto* source = dynamic_cast<ICommandSource*>(&target);
        if (source == nullptr)
            return {};
        // The anchor must be effectively enabled, while the target needs only its own flag.
        // Whether the command itself can run is asked later, through the request.
        if (!anchor.ComputeIsEffectivelyEnabled() || !target.GetIsEnabled())
            return {};
        CommandRequest request;
        request.command = source->GetCommand();
        if (request.command == nullptr)
            return {};
        request.parameter = source->GetCommandParameter();
        LogicalObject* commandTarget = source->GetCommandTarget();
        // With a command target T, both the target element and the routing start are T. Without
        // one, the element is the hot key's target but routing starts at the anchor.
        request.targetElement = commandTarget != nullptr ? commandTarget : &target;
        request.routingStart = commandTarget != nullptr ? commandTarget : &anchor;
        return request;
    }

    ElementReference m_target;
    ElementReference m_anchor;
};

void EraseBindingsOf(Control& rootControl, const ICommand* command)
{
    std::vector<KeyBinding>& bindings = rootControl.GetMutableKeyBindings();
    // Bindings are matched by command address, not by gesture. Each registration has its own
    // command object, so another binding on the same root with the same keys stays.
    std::erase_if(bindings, [command](const KeyBinding& binding) { return binding.GetCommand().get() == command; });
}

void RemoveAt(RegistrationList& list, std::size_t index)
{
    HotKeyManager::Registration& entry = list[index];
    if (Control* rootControl = LiveControl(entry.rootControl); rootControl != nullptr && entry.command != nullptr)
        EraseBindingsOf(*rootControl, entry.command.get());
    // Keeps the command alive until the entry has left the list, so its destruction never runs in
    // the middle of the erase. The reference named entry is invalid afterwards.
    std::shared_ptr<ICommand> command = std::move(entry.command);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// One lost control is enough, because the entry can no longer work without its target, its anchor
// or its root.
bool IsDead(const HotKeyManager::Registration& entry) noexcept
{
    return entry.target.ResolveIfAlive() == nullptr || entry.anchor.ResolveIfAlive() == nullptr
        || entry.rootControl.ResolveIfAlive() == nullptr;
}

// Entries of controls that were destroyed without a detach callback: their
// bindings come off a live root control, and dead ones are never compared
// again, so a new control at a freed address cannot match them.
void PruneDeadRegistrations(RegistrationList& list)
{
    // Walking backwards means an erase shifts only entries already visited. With three entries and
    // the middle one dead, the indexes are 2, 1 and 0, and none is skipped.
    for (std::size_t index = list.size(); index-- > 0;) {
        if (IsDead(list[index]))
            RemoveAt(list, index);
    }
}

bool IsRegistrationOf(const HotKeyManager::Registration& entry, const Control& target, const Control& anchor) noexcept
{
    return entry.target.ResolveIfAlive() == &target && entry.anchor.ResolveIfAlive() == &anchor;
}

} // namespace

const AttachedProperty<HotKeyManager, Control, KeyGesture>& HotKeyManager::HotKeyProperty()
{
    static const auto* property = AttachedProperty<HotKeyManager, Control, KeyGesture>::Register(
        "HotKey", StyledPropertyMetadata<KeyGesture>(KeyGesture()));
    return *property;
}

KeyGesture HotKeyManager::GetHotKey(const Control& control)
{
    return control.GetValue<KeyGesture>(HotKeyProperty());
}

void HotKeyManager::SetHotKey(Control& control, const KeyGesture& gesture)
{
    control.SetValue<KeyGesture>(HotKeyProperty(), gesture);
}

void HotKeyManager::ClearHotKey(Control& control)
{
    // Only the local value goes; a value from another source can still supply a gesture.
    control.ClearValue(HotKeyProperty(), ValueSource::Local);
}

// The old entry goes before any early return, so an empty gesture or an anchor without an input
// root leaves the pair unregistered. Changing Ctrl+S to Ctrl+D takes the first binding off the
// root recorded in the entry and adds the second to the anchor's current root.
void HotKeyManager::Register(Control& target, Control& anchor)
{
    RemoveRegistration(target, anchor);
    const KeyGesture gesture = GetHotKey(target);
    if (gesture.IsEmpty())
        return;
    auto* inputRoot = dynamic_cast<IInputRoot*>(anchor.GetVisualRoot());
    if (inputRoot == nullptr)
        return;
    Control* rootControl = inputRoot->GetRootControl();
    if (rootControl == nullptr)
        return;
    // The binding and the registration share this object, and its address is what later finds the
    // binding for removal.
    auto command = std::make_shared<HotKeyCommand>(target, anchor);
    RegistrationList& list = Registrations();
    // Room first, so a binding never stays without its registration.
    list.reserve(list.size() + 1);
    rootControl->GetMutableKeyBindings().emplace_back(gesture, command, CommandParameter());
    list.push_back(Registration { ElementReference(&target), ElementReference(&anchor), ElementReference(rootControl),
        std::move(command) });
}

void HotKeyManager::RegisterControl(Control& control)
{
    Register(control, control);
}

void HotKeyManager::RemoveRegistration(Control& target, Control& anchor)
{
    RegistrationList& list = Registrations();
    PruneDeadRegistrations(list);
    // The search comes after pruning, which would invalidate iterators. One match suffices, since
    // Register removes a pair's entry before adding it again.
    const auto found = std::find_if(list.begin(), list.end(),
        [&](const Registration& entry) { return IsRegistrationOf(entry, target, anchor); });
    if (found != list.end())
        RemoveAt(list, static_cast<std::size_t>(found - list.begin()));
}

void HotKeyManager::UpdateRegistration(Control& target, Control& anchor)
{
    if (anchor.IsAttachedToVisualTree())
        Register(target, anchor);
    else
        RemoveRegistration(target, anchor);
}

// While attached, only the entry in which the control is its own anchor is rebuilt. When detached,
// every entry targeting it goes, whatever the anchor.
void HotKeyManager::OnHotKeyChanged(Control& control)
{
    if (control.IsAttachedToVisualTree())
        RegisterControl(control);
    else
        RemoveAllForTarget(control);
}

void HotKeyManager::RemoveAllForTarget(Control& control)
{
    RegistrationList& list = Registrations();
    PruneDeadRegistrations(list);
    // The index advances only when nothing was removed, because an erase slides the next entry
    // into the same place. For targets A, A, B and control A, index 0 is erased twice before B is
    // passed over.
    for (std::size_t index = 0; index < list.size();) {
        if (list[index].target.ResolveIfAlive() == &control)
            RemoveAt(list, index);
        else
            ++index;
    }
}

// Counting has a side effect: pruning may take the bindings of dead controls off a root that is
// still alive.
std::size_t HotKeyManager::GetRegistrationCount()
{
    RegistrationList& list = Registrations();
    PruneDeadRegistrations(list);
    return list.size();
}

} // namespace Tovalin
