#pragma once

#include "tovalin/input/ICommand.h"
#include "tovalin/runtime/Signal.h"

#include <string>

namespace Tovalin {

// A command with no behaviour of its own: asking and executing walk from the
// target up its interactive route and ask the command bindings met there.
// Bindings compare commands by identity, never by name.
class RoutedCommand : public ICommand {
public:
    explicit RoutedCommand(std::string name);
    ~RoutedCommand() override;

    const std::string& GetName() const noexcept { return m_name; }

    bool CanExecute(const CommandParameter& parameter, LogicalObject* target) override;
    void Execute(const CommandParameter& parameter, LogicalObject* target) override;
    Subscription SubscribeCanExecuteChanged(std::function<void()> callback) override;

private:
    std::string m_name;
    Signal<> m_canExecuteChanged;
};

} // namespace Tovalin
