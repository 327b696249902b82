#pragma once

#include "tovalin/input/CommandEventArgs.h"
#include "tovalin/input/RoutedCommand.h"

#include <functional>
#include <memory>

namespace Tovalin {

// Behaviour for one routed command on an element: what executing it does
// there and whether it can execute there. Either callback may be empty.
class CommandBinding {
public:
    using ExecutedCallback = std::function<void(CommandExecutedEventArgs&)>;
    using CanExecuteCallback = std::function<void(CommandCanExecuteEventArgs&)>;

    CommandBinding(std::shared_ptr<RoutedCommand> command, ExecutedCallback executed, CanExecuteCallback canExecute);

    const std::shared_ptr<RoutedCommand>& GetCommand() const noexcept { return m_command; }

    // Identity, not name: two commands called "Copy" are different commands.
    bool Matches(const RoutedCommand* command) const noexcept;
    CommandCanExecuteEventArgs RaiseCanExecute(RoutedCommand* command, const CommandParameter& parameter,
        LogicalObject* target, LogicalObject* element) const;
    bool Execute(RoutedCommand* command, const CommandParameter& parameter, LogicalObject* target,
        LogicalObject* element) const;

private:
    std::shared_ptr<RoutedCommand> m_command;
    ExecutedCallback m_executed;
    CanExecuteCallback m_canExecute;
};

} // namespace Tovalin
