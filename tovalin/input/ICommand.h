#pragma once

#include "tovalin/runtime/Subscription.h"

#include <any>
#include <functional>
#include <memory>

namespace Tovalin {

class LogicalObject;

// The value handed to a command, shared by the binding or source that holds it.
using CommandParameter = std::shared_ptr<const std::any>;

// An action that controls, key bindings and hot keys invoke.
class ICommand {
public:
    virtual ~ICommand() = default;
    virtual bool CanExecute(const CommandParameter& parameter, LogicalObject* target) = 0;
    virtual void Execute(const CommandParameter& parameter, LogicalObject* target) = 0;
    virtual Subscription SubscribeCanExecuteChanged(std::function<void()> callback) = 0;
};

// A control that carries a command.
class ICommandSource {
public:
    virtual ~ICommandSource() = default;
    virtual std::shared_ptr<ICommand> GetCommand() const = 0;
    virtual CommandParameter GetCommandParameter() const = 0;
    virtual LogicalObject* GetCommandTarget() const = 0;
};

} // namespace Tovalin
