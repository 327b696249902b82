#pragma once

#include "tovalin/input/ICommand.h"
#include "tovalin/runtime/Signal.h"

#include <functional>
#include <utility>

namespace Tovalin::Testing {

// A plain command that answers a settable can-execute, counts its queries and
// executions, remembers the last target and parameter, and raises
// CanExecuteChanged when its answer is changed through SetCanExecute.
class CountingCommand : public ICommand {
public:
    explicit CountingCommand(bool canExecute) : m_canExecute(canExecute) {}

    bool CanExecute(const CommandParameter& parameter, LogicalObject* target) override
    {
        ++queries;
        lastParameter = parameter;
        lastTarget = target;
        return m_canExecute;
    }
    void Execute(const CommandParameter& parameter, LogicalObject* target) override
    {
        ++executions;
        lastParameter = parameter;
        lastTarget = target;
        if (onExecute)
            onExecute();
    }
    Subscription SubscribeCanExecuteChanged(std::function<void()> callback) override
    {
        ++subscriptions;
        return m_changed.Connect(std::move(callback));
    }

    void SetCanExecute(bool canExecute)
    {
        m_canExecute = canExecute;
        m_changed.Emit();
    }
    bool HasSubscribers() const { return m_changed.HasConnections(); }

    int queries = 0;
    int executions = 0;
    int subscriptions = 0;
    CommandParameter lastParameter;
    LogicalObject* lastTarget = nullptr;
    std::function<void()> onExecute;

private:
    bool m_canExecute;
    Signal<> m_changed;
};

} // namespace Tovalin::Testing
