#include "tovalin/input/CommandRouting.h"

#include "tovalin/input/ICommandBindingSource.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/RoutedCommand.h"
#include "tovalin/tree/InteractiveRoute.h"
#include "tovalin/tree/LogicalObject.h"

#include <optional>
#include <vector>

namespace Tovalin {

namespace {

// A target that was given must still live; an absent target never fails.
struct TargetWatch {
    explicit TargetWatch(LogicalObject* target) : given(target != nullptr), lifetime(WeakElementRef::Make(target)) {}

    bool IsGone() const noexcept { return given && lifetime.expired(); }

    bool given;
    std::weak_ptr<void> lifetime;
};

ICommandBindingSource* LiveBindingSource(const WeakElementEntry& entry)
{
    if (entry.element == nullptr || entry.lifetime.expired())
        return nullptr;
    return dynamic_cast<ICommandBindingSource*>(entry.element);
}

// Copies, so handlers may change a control's bindings while the walk goes on.
std::vector<CommandBinding> CommandBindingsOf(const ICommandBindingSource& control)
{
    std::vector<CommandBinding> bindings = control.GetCommandBindings();
    const auto classBindings = control.GetClassCommandBindings();
    bindings.insert(bindings.end(), classBindings.begin(), classBindings.end());
    return bindings;
}

std::vector<KeyBinding> KeyBindingsOf(const ICommandBindingSource& control)
{
    std::vector<KeyBinding> bindings = control.GetKeyBindings();
    const auto classBindings = control.GetClassKeyBindings();
    bindings.insert(bindings.end(), classBindings.begin(), classBindings.end());
    return bindings;
}

bool IsOnRoute(const WeakElementEntry& entry, const TargetWatch& target) noexcept
{
    return !entry.lifetime.expired() && !target.IsGone();
}

// Asks each binding of the command along the route whether it can execute and
// hands the answer to `decide`, which ends the walk with a result or lets it go
// on. The walk gives false once the current element or the given target dies.
template <class Decide>
bool WalkCommandBindings(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start, Decide&& decide)
{
    if (start == nullptr)
        return false;
    const TargetWatch watch(target);
    InteractiveRoute route;
    CopyInteractiveRoute(start, route);
    for (const WeakElementEntry& entry : route) {
        const ICommandBindingSource* control = LiveBindingSource(entry);
        if (control == nullptr)
            continue;
        for (const CommandBinding& binding : CommandBindingsOf(*control)) {
            if (!IsOnRoute(entry, watch))
                return false;
            if (!binding.Matches(&command))
                continue;
            const CanExecuteArgs answer = binding.CanExecute(&command, parameter, target, entry.element);
            if (!IsOnRoute(entry, watch))
                return false;
            if (const std::optional<bool> result = decide(binding, *entry.element, answer))
                return *result;
            if (!IsOnRoute(entry, watch))
                return false;
        }
    }
    return false;
}

} // namespace

bool Internal::RoutedCanExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start)
{
    return WalkCommandBindings(command, parameter, target, start,
        [](const CommandBinding&, LogicalObject&, const CanExecuteArgs& answer) -> std::optional<bool> {
            if (answer.handled)
                return answer.canExecute;
            if (answer.canExecute)
                return true;
            return std::nullopt;
        });
}

bool Internal::RoutedExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start)
{
    return WalkCommandBindings(command, parameter, target, start,
        [&](const CommandBinding& binding, LogicalObject& element, const CanExecuteArgs& answer) -> std::optional<bool> {
            // A binding that refuses blocks the bindings further up.
            if (answer.handled && !answer.canExecute)
                return false;
            if (answer.canExecute && binding.Execute(&command, parameter, target, &element))
                return true;
            return std::nullopt;
        });
}

bool CanExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* routingStart)
{
    if (command == nullptr)
        return false;
    if (auto* routed = dynamic_cast<RoutedCommand*>(command.get()))
        return Internal::RoutedCanExecute(*routed, parameter, target, routingStart != nullptr ? routingStart : target);
    const TargetWatch watch(target);
    const bool answer = command->CanExecute(parameter, target);
    return answer && !watch.IsGone();
}

bool ExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* routingStart)
{
    if (command == nullptr)
        return false;
    if (auto* routed = dynamic_cast<RoutedCommand*>(command.get()))
        return Internal::RoutedExecute(*routed, parameter, target, routingStart != nullptr ? routingStart : target);
    const TargetWatch watch(target);
    if (!command->CanExecute(parameter, target) || watch.IsGone())
        return false;
    command->Execute(parameter, target);
    return true;
}

bool InvokeKeyBindings(KeyboardEventArgs& args, LogicalObject* start)
{
    if (start == nullptr || args.IsHandled())
        return false;
    const TargetWatch watch(start);
    InteractiveRoute route;
    CopyInteractiveRoute(start, route);
    for (const WeakElementEntry& entry : route) {
        const ICommandBindingSource* control = LiveBindingSource(entry);
        if (control == nullptr)
            continue;
        for (const KeyBinding& binding : KeyBindingsOf(*control)) {
            if (!IsOnRoute(entry, watch))
                return false;
            if (binding.TryHandle(args, start))
                return true;
        }
    }
    return false;
}

} // namespace Tovalin
