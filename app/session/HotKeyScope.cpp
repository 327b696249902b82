/*
 * Judges a gesture for one scope: the empty gesture and Escape are settled for both, then the
 * annotation branch returns by itself, so the rules after it bind global shortcuts alone.
 */
#include "app/session/HotKeyScope.h"

#include "tovalin/input/KeyGesture.h"

namespace Scrivlet {

using Tovalin::Key;
using Tovalin::PhysicalKey;

bool IsAllowedHotKeyGesture(const Tovalin::KeyGesture& gesture, HotKeyScope scope) noexcept
{
    if (gesture.IsEmpty())
        return true;
    if (gesture.GetKey() == Key::Escape || gesture.GetPhysicalKey() == PhysicalKey::Escape)
        return false;
    const bool hasRole = gesture.GetModifierRole() != Tovalin::KeyModifierRole::None;
    const bool hasModifiers = gesture.GetModifiers() != 0;
    if (scope == HotKeyScope::Annotation) {
        if (hasRole || hasModifiers)
            return true;
        // A bare Delete is refused by key or by position; with a modifier it has already passed
        // above.
        const bool deleting = gesture.GetKey() == Key::Delete || gesture.GetKey() == Key::Backspace
            || gesture.GetPhysicalKey() == PhysicalKey::Delete || gesture.GetPhysicalKey() == PhysicalKey::Backspace;
        return !deleting;
    }
    if (gesture.GetMatchKind() != Tovalin::KeyGestureMatchKind::Logical || hasRole)
        return false;
    if (hasModifiers)
        return true;
    // Relies on consecutive values from F1 to F24.
    return gesture.GetKey() >= Key::F1 && gesture.GetKey() <= Key::F24;
}

} // namespace Scrivlet
