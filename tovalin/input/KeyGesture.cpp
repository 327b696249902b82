#include "tovalin/input/KeyGesture.h"

namespace Tovalin {

namespace {

bool IsRoleValue(KeyModifierRole role) noexcept
{
    const auto value = static_cast<std::uint8_t>(role);
    return value >= 1 && value <= 5;
}

KeyModifiers RoleModifiers(KeyModifierRole role, const KeyModifierRoleMap& roles) noexcept
{
    return roles[static_cast<std::uint8_t>(role) - 1];
}

// Numeric-pad keys that type the same thing as a main key match its gestures.
Key FoldNumpadKey(Key key) noexcept
{
    switch (key) {
    case Key::NumpadAdd:
        return Key::Plus;
    case Key::NumpadSubtract:
        return Key::Minus;
    case Key::NumpadDecimal:
        return Key::Period;
    case Key::NumpadEnter:
        return Key::Enter;
    default:
        return key;
    }
}

bool RoleExists(KeyModifierRole role, const KeyModifierRoleMap& roles) noexcept
{
    if (role == KeyModifierRole::None)
        return true;
    return IsRoleValue(role) && RoleModifiers(role, roles) != 0;
}

} // namespace

bool KeyGesture::IsEmpty() const noexcept
{
    if (m_matchKind == KeyGestureMatchKind::Physical)
        return m_physicalKey == PhysicalKey::None;
    return m_key == Key::None;
}

KeyModifiers KeyGesture::GetEffectiveModifiers(const KeyModifierRoleMap& roles) const noexcept
{
    if (!IsRoleValue(m_modifierRole))
        return m_modifiers;
    return static_cast<KeyModifiers>(m_modifiers | RoleModifiers(m_modifierRole, roles));
}

bool KeyGesture::Matches(Key key, PhysicalKey physicalKey, KeyModifiers modifiers,
    const KeyModifierRoleMap& roles) const noexcept
{
    if (!RoleExists(m_modifierRole, roles))
        return false;
    if (m_matchKind == KeyGestureMatchKind::Physical) {
        if (m_physicalKey == PhysicalKey::None || physicalKey != m_physicalKey)
            return false;
    } else {
        if (m_key == Key::None || FoldNumpadKey(key) != FoldNumpadKey(m_key))
            return false;
    }
    return modifiers == GetEffectiveModifiers(roles);
}

} // namespace Tovalin
