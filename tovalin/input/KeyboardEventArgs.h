#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <string>
#include <utility>

namespace Tovalin {

// The arguments of "Control.KeyDown" and "Control.KeyUp"; which of the two
// it is comes from the routed event, not from a field.
class KeyboardEventArgs : public RoutedEventArgs {
public:
    KeyboardEventArgs(Key key, PhysicalKey physicalKey, KeyModifiers modifiers, bool isRepeat = false,
        std::string text = {}, const KeyModifierRoleMap& modifierRoles = WindowsKeyModifierRoles)
        : m_key(key)
        , m_physicalKey(physicalKey)
        , m_modifiers(modifiers)
        , m_isRepeat(isRepeat)
        , m_text(std::move(text))
        , m_modifierRoles(modifierRoles)
    {
    }

    Key GetKey() const noexcept { return m_key; }
    PhysicalKey GetPhysicalKey() const noexcept { return m_physicalKey; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }
    bool IsRepeat() const noexcept { return m_isRepeat; }
    const std::string& GetText() const noexcept { return m_text; }
    const KeyModifierRoleMap& GetModifierRoles() const noexcept { return m_modifierRoles; }

private:
    Key m_key;
    PhysicalKey m_physicalKey;
    KeyModifiers m_modifiers;
    bool m_isRepeat;
    std::string m_text;
    KeyModifierRoleMap m_modifierRoles;
};

} // namespace Tovalin
