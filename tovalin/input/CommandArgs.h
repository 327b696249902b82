#pragma once

#include "tovalin/input/ICommand.h"

namespace Tovalin {

class RoutedCommand;

// What a can-execute handler of a command binding receives. Current element
// is the element of the route whose bindings are being tried.
struct CanExecuteArgs {
    RoutedCommand* command = nullptr;
    const CommandParameter* parameter = nullptr;
    LogicalObject* target = nullptr;
    LogicalObject* currentElement = nullptr;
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
struct ExecutedArgs {
    RoutedCommand* command = nullptr;
    const CommandParameter* parameter = nullptr;
    LogicalObject* target = nullptr;
    LogicalObject* currentElement = nullptr;
    bool handled = false;
};

} // namespace Tovalin
