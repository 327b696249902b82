/*
 * Carries out commands and key bindings by walking the interactive route of a start element.
 * Routed commands go through WalkCommandBindings, where the decider passed in turns a binding's
 * answer into a result or lets the walk continue; other commands are asked directly. Since
 * handlers can destroy elements, the walks work on copied bindings and check weak lifetimes again
 * around callouts. A route captured earlier goes through the same walk as a fresh one.
 */
#include "tovalin/input/CommandRouting.h"

#include "tovalin/input/CommandRoute.h"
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
    // Reads the route's raw target pointer again, so the caller must first have ruled out
    // IsTargetGone, as ExecuteCommand does.
    explicit TargetWatch(const CommandRoute& route)
        : given(route.GetTarget() != nullptr), lifetime(WeakElementRef::Make(route.GetTarget()))
    {
    }

    bool IsGone() const noexcept { return given && lifetime.expired(); }

    // Kept apart from the lifetime because an empty weak pointer also reports expired; without it
    // an absent target would look like a dead one.
    bool given;
    std::weak_ptr<void> lifetime;
};

// Null for a dead element as well as for one without bindings, so the walks skip both. The
// lifetime is tested before the dynamic_cast, which has to read the object.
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
    const TargetWatch& watch, const InteractiveRoute& route, Decide&& decide)
{
    for (const WeakElementEntry& entry : route) {
        const ICommandBindingSource* control = LiveBindingSource(entry);
        // An element that died before its turn is merely skipped; one that dies while its own
        // bindings are being tried ends the walk.
        if (control == nullptr)
            continue;
        for (const CommandBinding& binding : CommandBindingsOf(*control)) {
            if (!IsOnRoute(entry, watch))
                return false;
            if (!binding.Matches(&command))
                continue;
            const CommandCanExecuteEventArgs answer =
                binding.RaiseCanExecute(&command, parameter, target, entry.element);
            // The can-execute handler may have destroyed the element or the target. Its answer is
            // then dropped, and entry.element must not be dereferenced below.
            if (!IsOnRoute(entry, watch))
                return false;
            // Tests whether there is a result, not what it is: a result of false ends the walk
            // too.
            if (const std::optional<bool> result = decide(binding, *entry.element, answer))
                return *result;
            // No result can still mean that an executed handler ran and cleared handled, so the
            // lifetimes are checked once more.
            if (!IsOnRoute(entry, watch))
                return false;
        }
    }
    return false;
}

// A handler that sets canExecute directly, without SetCanExecute, still counts as a yes, while
// both flags false leave the question to the next binding. If a button's binding leaves both false
// and its parent's calls SetCanExecute(false), the result is false.
std::optional<bool> DecideCanExecute(const CommandBinding&, LogicalObject&, const CommandCanExecuteEventArgs& answer)
{
    if (answer.handled)
        return answer.canExecute;
    if (answer.canExecute)
        return true;
    return std::nullopt;
}

// Executes at the first binding that can; a binding that refuses blocks the
// bindings further up.
auto ExecuteDecider(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target)
{
    // Holds the command and the parameter by reference, so the decider must not outlive the call
    // it was made for.
    return [&command, &parameter, target](const CommandBinding& binding, LogicalObject& element,
               const CommandCanExecuteEventArgs& answer) -> std::optional<bool> {
        if (answer.handled && !answer.canExecute)
            return false;
        // Execute gives false when the binding has no executed callback or its handler clears
        // handled. The walk then goes on, so one command can run several handlers.
        if (answer.canExecute && binding.Execute(&command, parameter, target, &element))
            return true;
        return std::nullopt;
    };
}

// Any other command answers for itself; its answer counts while the target lives.
bool ExecutePlainCommand(ICommand& command, const CommandParameter& parameter, LogicalObject* target,
    const TargetWatch& watch)
{
    // The target is checked after CanExecute, because that call may destroy it and Execute would
    // then receive a dangling pointer.
    if (!command.CanExecute(parameter, target) || watch.IsGone())
        return false;
    command.Execute(parameter, target);
    return true;
}

} // namespace

bool Internal::RoutedCanExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start)
{
    if (start == nullptr)
        return false;
    const TargetWatch watch(target);
    InteractiveRoute route;
    CopyInteractiveRoute(start, route);
    return WalkCommandBindings(command, parameter, target, watch, route, DecideCanExecute);
}

bool Internal::RoutedExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start)
{
    if (start == nullptr)
        return false;
    const TargetWatch watch(target);
    InteractiveRoute route;
    CopyInteractiveRoute(start, route);
    return WalkCommandBindings(command, parameter, target, watch, route, ExecuteDecider(command, parameter, target));
}

bool CanExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* routingStart)
{
    if (command == nullptr)
        return false;
    // With neither a routing start nor a target there is no route to walk, and the answer is
    // false.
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
    return ExecutePlainCommand(*command, parameter, target, TargetWatch(target));
}

bool ExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    const CommandRoute& route)
{
    if (command == nullptr || route.IsTargetGone())
        return false;
    const TargetWatch watch(route);
    // The route is used as captured and not built anew from the tree. One captured for a command
    // that is not routed is empty, so a routed command run over it gives false.
    if (auto* routed = dynamic_cast<RoutedCommand*>(command.get())) {
        return WalkCommandBindings(*routed, parameter, route.GetTarget(), watch, route.GetRoute(),
            ExecuteDecider(*routed, parameter, route.GetTarget()));
    }
    return ExecutePlainCommand(*command, parameter, route.GetTarget(), watch);
}

bool InvokeKeyBindings(KeyboardEventArgs& args, LogicalObject* start)
{
    if (start == nullptr || args.IsHandled())
        return false;
    // The start is watched like a target, since TryInvoke receives it as a raw pointer for each
    // binding.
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
            if (binding.TryInvoke(args, start))
                return true;
        }
    }
    return false;
}

} // namespace Tovalin
