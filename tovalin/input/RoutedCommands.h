#pragma once

#include "tovalin/input/RoutedCommand.h"

#include <memory>

namespace Tovalin {

// The standard editing commands, one instance per process, so that key
// bindings, menu entries and text boxes all refer to the same object.
class RoutedCommands {
public:
    static std::shared_ptr<RoutedCommand> Copy();
    static std::shared_ptr<RoutedCommand> Cut();
    static std::shared_ptr<RoutedCommand> Paste();
    static std::shared_ptr<RoutedCommand> Redo();
    static std::shared_ptr<RoutedCommand> SelectAll();
    static std::shared_ptr<RoutedCommand> Undo();
};

} // namespace Tovalin
