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

// A control that carries a command, its parameter and its target. Null as
// the target means the control itself.
class ICommandSource {
public:
    virtual ~ICommandSource() = default;
    virtual void SetCommand(std::shared_ptr<ICommand> command) = 0;
    virtual std::shared_ptr<ICommand> GetCommand() const = 0;
    virtual void SetCommandParameter(CommandParameter parameter) = 0;
    virtual CommandParameter GetCommandParameter() const = 0;
    virtual void SetCommandTarget(LogicalObject* target) = 0;
    virtual LogicalObject* GetCommandTarget() const = 0;
    // Asks the command again whether it can run, and updates what depends
    // on the answer.
    virtual void RefreshCanExecute() = 0;
};

} // namespace Tovalin
