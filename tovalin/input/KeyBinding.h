#pragma once

#include "tovalin/input/ICommand.h"
#include "tovalin/input/KeyGesture.h"

#include <memory>

namespace Tovalin {

class KeyboardEventArgs;

// Binds a key gesture to a command and its parameter: a matching key press
// executes the command.
class KeyBinding {
public:
    KeyBinding(const KeyGesture& gesture, std::shared_ptr<ICommand> command, CommandParameter parameter);
    KeyBinding(const KeyBinding&) = default;
    KeyBinding(KeyBinding&&) noexcept = default;
    KeyBinding& operator=(const KeyBinding&) = default;
    KeyBinding& operator=(KeyBinding&&) noexcept = default;
    ~KeyBinding();

    const KeyGesture& GetGesture() const noexcept { return m_gesture; }
    const std::shared_ptr<ICommand>& GetCommand() const noexcept { return m_command; }
    const CommandParameter& GetCommandParameter() const noexcept { return m_parameter; }

    // Executes the command for a matching key event and marks the event handled.
    bool TryInvoke(KeyboardEventArgs& args, LogicalObject* target) const;

private:
    KeyGesture m_gesture;
    std::shared_ptr<ICommand> m_command;
    CommandParameter m_parameter;
};

} // namespace Tovalin
