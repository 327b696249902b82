#pragma once

#include "tovalin/input/ICommand.h"

#include <memory>

namespace Tovalin {

class CommandRoute;
class KeyboardEventArgs;
class RoutedCommand;

// A routed command asks the command bindings along the interactive route of
// the routing start (the target when none is given); any other command is
// asked directly, and its answer counts only while the target lives.
bool CanExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* routingStart = nullptr);

// Returns whether something executed the command.
bool ExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* routingStart = nullptr);

// Executes over a route captured earlier: false when the route's target has
// been destroyed since, or when nothing executed.
bool ExecuteCommand(const std::shared_ptr<ICommand>& command, const CommandParameter& parameter,
    const CommandRoute& route);

// The key-binding pass after an unhandled key press: each control of the
// start element's route tries its own key bindings, then its class's.
bool InvokeKeyBindings(KeyboardEventArgs& args, LogicalObject* start);

namespace Internal {

// The walks behind RoutedCommand: nearest control first, each control's own
// bindings before its class's.
bool RoutedCanExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start);
bool RoutedExecute(RoutedCommand& command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* start);

} // namespace Internal

} // namespace Tovalin
