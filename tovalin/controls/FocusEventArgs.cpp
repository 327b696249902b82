/*
 * Builds the arguments for the focus events, holding old and new focus as element references
 * instead of plain pointers.
 */
#include "tovalin/controls/FocusEventArgs.h"

#include "tovalin/controls/Control.h"

namespace Tovalin {

FocusEventArgs::FocusEventArgs(LogicalObject* oldFocus, LogicalObject* newFocus, std::int32_t navigationMethod,
    KeyModifiers keyModifiers)
    : m_oldFocus(oldFocus), m_newFocus(newFocus), m_navigationMethod(navigationMethod), m_keyModifiers(keyModifiers)
{
}

Control* FocusEventArgs::GetNewFocusedControl() const noexcept
{
    // Resolves the reference on each call, so the answer can change while the event is still
    // travelling.
    return dynamic_cast<Control*>(m_newFocus.Resolve());
}

FocusChangingEventArgs::FocusChangingEventArgs(LogicalObject* oldFocus, LogicalObject* newFocus,
    std::int32_t navigationMethod, KeyModifiers keyModifiers, bool canCancel)
    : FocusEventArgs(oldFocus, newFocus, navigationMethod, keyModifiers), m_canCancel(canCancel)
{
}

} // namespace Tovalin
