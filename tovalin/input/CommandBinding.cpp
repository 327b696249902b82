/*
 * Pairs one routed command with two optional callbacks and turns them into answers that a route
 * walk can act on. Both entry points first check that the command is the binding's own; a mismatch
 * leaves the question unanswered and does not count as a refusal.
 */
#include "tovalin/input/CommandBinding.h"

#include <utility>

namespace Tovalin {

CommandBinding::CommandBinding(std::shared_ptr<RoutedCommand> command, ExecutedCallback executed,
    CanExecuteCallback canExecute)
    : m_command(std::move(command)), m_executed(std::move(executed)), m_canExecute(std::move(canExecute))
{
}

bool CommandBinding::Matches(const RoutedCommand* command) const noexcept
{
    return command != nullptr && m_command.get() == command;
}

CommandCanExecuteEventArgs CommandBinding::RaiseCanExecute(RoutedCommand* command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* element) const
{
    CommandCanExecuteEventArgs args{command, &parameter, target, element};
    if (!Matches(command))
        return args;
    // Without a can-execute callback, having an executed callback is answer enough. With neither,
    // canExecute and handled both stay false and the walk goes on.
    if (m_canExecute)
        m_canExecute(args);
    else if (m_executed)
        args.SetCanExecute(true);
    return args;
}

bool CommandBinding::Execute(RoutedCommand* command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* element) const
{
    if (!Matches(command) || !m_executed)
        return false;
    CommandExecutedEventArgs args{command, &parameter, target, element};
    args.handled = true;
    m_executed(args);
    return args.handled;
}

} // namespace Tovalin
