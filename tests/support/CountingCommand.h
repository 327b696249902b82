#pragma once

#include "tovalin/input/ICommand.h"

namespace Tovalin::Testing {

// A plain command that answers a fixed can-execute and counts its executions.
class CountingCommand : public ICommand {
public:
    explicit CountingCommand(bool canExecute) : m_canExecute(canExecute) {}
    bool CanExecute(const CommandParameter&, LogicalObject*) override { return m_canExecute; }
    void Execute(const CommandParameter&, LogicalObject*) override { ++executions; }
    Subscription SubscribeCanExecuteChanged(std::function<void()>) override { return {}; }

    int executions = 0;

private:
    bool m_canExecute;
};

} // namespace Tovalin::Testing
