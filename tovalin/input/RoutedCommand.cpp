/*
 * Forwards both the query and the execution of a command to the shared routing functions, passing
 * the command object itself so that bindings can match it by identity. The command keeps only its
 * name and its change signal.
 */
#include "tovalin/input/RoutedCommand.h"

#include "tovalin/input/CommandRouting.h"

#include <utility>

namespace Tovalin {

RoutedCommand::RoutedCommand(std::string name) : m_name(std::move(name))
{
}

RoutedCommand::~RoutedCommand()
{
    m_canExecuteChanged.DisconnectAll();
}

bool RoutedCommand::CanExecute(const CommandParameter& parameter, LogicalObject* target)
{
    // The target is passed twice because a direct call has no separate element to supply for the
    // second role.
    return Internal::RoutedCanExecute(*this, parameter, target, target);
}

void RoutedCommand::Execute(const CommandParameter& parameter, LogicalObject* target)
{
    Internal::RoutedExecute(*this, parameter, target, target);
}

Subscription RoutedCommand::SubscribeCanExecuteChanged(std::function<void()> callback)
{
    return m_canExecuteChanged.Connect(std::move(callback));
}

} // namespace Tovalin
