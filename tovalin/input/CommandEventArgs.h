#pragma once

#include "tovalin/input/ICommand.h"

namespace Tovalin {

class RoutedCommand;

// What a can-execute handler of a command binding receives. The element is
// the control of the route whose binding is being asked.
struct CommandCanExecuteEventArgs {
    RoutedCommand* command = nullptr;
    const CommandParameter* parameter = nullptr;
    LogicalObject* target = nullptr;
    LogicalObject* element = nullptr;
    bool canExecute = false;
    bool handled = false;

    // Answering settles the question at this binding.
    void SetCanExecute(bool value) noexcept
    {
        canExecute = value;
        handled = true;
    }
};

// What an executed handler receives; handled is true when the handler runs,
// and a handler that clears it lets routing go on.
struct CommandExecutedEventArgs {
    RoutedCommand* command = nullptr;
    const CommandParameter* parameter = nullptr;
    LogicalObject* target = nullptr;
    LogicalObject* element = nullptr;
    bool handled = false;
};

} // namespace Tovalin
