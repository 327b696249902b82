/*
 * Creates each standard command on its first request and hands out that same instance from then
 * on. The function-local statics are initialised once even when several threads race for the first
 * call. Each caller receives its own shared ownership, so a command it holds outlives the static
 * that created it.
 */
#include "tovalin/input/RoutedCommands.h"

namespace Tovalin {

std::shared_ptr<RoutedCommand> RoutedCommands::Copy()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("Copy");
    return instance;
}

std::shared_ptr<RoutedCommand> RoutedCommands::Cut()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("Cut");
    return instance;
}

std::shared_ptr<RoutedCommand> RoutedCommands::Paste()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("Paste");
    return instance;
}

std::shared_ptr<RoutedCommand> RoutedCommands::Redo()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("Redo");
    return instance;
}

std::shared_ptr<RoutedCommand> RoutedCommands::SelectAll()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("SelectAll");
    return instance;
}

std::shared_ptr<RoutedCommand> RoutedCommands::Undo()
{
    static const std::shared_ptr<RoutedCommand> instance = std::make_shared<RoutedCommand>("Undo");
    return instance;
}

} // namespace Tovalin
