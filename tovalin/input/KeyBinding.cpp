/*
 * Turns a matching key event into a command call: the gesture is tested first, the command is
 * executed next, and the event is marked handled only when ExecuteCommand reports success.
 */
#include "tovalin/input/KeyBinding.h"

#include "tovalin/input/CommandRouting.h"
#include "tovalin/input/KeyboardEventArgs.h"

#include <utility>

namespace Tovalin {

KeyBinding::KeyBinding(const KeyGesture& gesture, std::shared_ptr<ICommand> command, CommandParameter parameter)
    : m_gesture(gesture), m_command(std::move(command)), m_parameter(std::move(parameter))
{
}

KeyBinding::~KeyBinding()
{
    // The parameter goes before the command that may refer to it.
    m_parameter.reset();
    m_command.reset();
}

bool KeyBinding::TryInvoke(KeyboardEventArgs& args, LogicalObject* target) const
{
    if (m_command == nullptr)
        return false;
    if (!m_gesture.Matches(args.GetKey(), args.GetPhysicalKey(), args.GetModifiers(), args.GetModifierRoles()))
        return false;
    if (!ExecuteCommand(m_command, m_parameter, target))
        return false;
    // Reached only after ExecuteCommand returned true; each earlier return leaves the handled flag
    // alone.
    args.SetHandled(true);
    return true;
}

} // namespace Tovalin
