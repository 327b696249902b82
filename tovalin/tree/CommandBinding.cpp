/*
 * Ties one command object to its callbacks and answers queries and runs for it. Both paths test
 * Matches first, so another command or null never reaches a callback.
 */
#include "tovalin/tree/CommandBinding.h"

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

CanExecuteArgs CommandBinding::CanExecute(RoutedCommand* command, const CommandParameter& parameter,
    LogicalObject* target, LogicalObject* currentElement) const
{
    CanExecuteArgs args{command, &parameter, target, currentElement};
    if (!Matches(command))
        return args;
    // A supplied callback decides alone; without one, the presence of an executed callback allows
    // the command.
    if (m_canExecute)
        m_canExecute(args);
    else if (m_executed)
        args.SetCanExecute(true);
    return args;
}

bool CommandBinding::Execute(RoutedCommand* command, const CommandParameter& parameter, LogicalObject* target,
    LogicalObject* currentElement) const
{
    if (!Matches(command) || !m_executed)
        return false;
    ExecutedArgs args{command, &parameter, target, currentElement};
    // Set before the call, so a callback counts as having handled the command unless it clears the
    // flag.
    args.handled = true;
    m_executed(args);
    return args.handled;
}

} // namespace Tovalin
