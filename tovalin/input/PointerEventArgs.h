#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/PointerPointProperties.h"
#include "tovalin/properties/Point.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>

namespace Tovalin {

class IInputRoot;
class Pointer;
class Visual;

// The button whose state changed; None for moves.
enum class PointerButton : std::int32_t {
    None = 0,
    Left = 1,
    Middle = 2,
    Right = 3,
    XButton1 = 4,
    XButton2 = 5,
};

// The arguments of the pointer events of visuals. The position is in the
// coordinates of the input root the event was raised for; GetPosition maps
// it into any visual, also one in a popup of that root.
class PointerEventArgs : public RoutedEventArgs {
public:
    PointerEventArgs() = default;
    // As the pointer devices build them from a raw point. The pointer and the
    // input root are not owned.
    PointerEventArgs(Point position, PointerButton button, std::int32_t clickCount, Pointer* pointer,
        KeyModifiers modifiers, bool dismissedPopup, const PointerPointProperties& properties, std::int64_t timestamp,
        const KeyModifierRoleMap& modifierRoles, IInputRoot* inputRoot)
        : m_position(position)
        , m_button(button)
        , m_clickCount(clickCount)
        , m_pointer(pointer)
        , m_modifiers(modifiers)
        , m_dismissedPopup(dismissedPopup)
        , m_properties(properties)
        , m_timestamp(timestamp)
        , m_modifierRoles(modifierRoles)
        , m_inputRoot(inputRoot)
    {
    }
    // A pointer event made in code: no pointer, root or raw input.
    PointerEventArgs(Point position, PointerButton button, KeyModifiers modifiers = KeyModifier::None,
        std::int32_t clickCount = 0)
        : m_position(position), m_button(button), m_clickCount(clickCount), m_modifiers(modifiers)
    {
    }

    // In the input root's coordinates.
    Point GetPosition() const noexcept { return m_position; }
    // In the visual's coordinates; unchanged when the visual is in no tree.
    Point GetPosition(const Visual& visual) const;
    PointerButton GetButton() const noexcept { return m_button; }
    std::int32_t GetClickCount() const noexcept { return m_clickCount; }
    Pointer* GetPointer() const noexcept { return m_pointer; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }
    // True on the press that closed a light-dismiss popup.
    bool GetDismissedPopup() const noexcept { return m_dismissedPopup; }
    const PointerPointProperties& GetProperties() const noexcept { return m_properties; }
    // Microseconds; 0 when the event was not made from raw input.
    std::int64_t GetTimestamp() const noexcept { return m_timestamp; }
    const KeyModifierRoleMap& GetModifierRoles() const noexcept { return m_modifierRoles; }
    IInputRoot* GetInputRoot() const noexcept { return m_inputRoot; }

private:
    Point m_position;
    PointerButton m_button = PointerButton::None;
    std::int32_t m_clickCount = 0;
    Pointer* m_pointer = nullptr;
    KeyModifiers m_modifiers = KeyModifier::None;
    bool m_dismissedPopup = false;
    PointerPointProperties m_properties;
    std::int64_t m_timestamp = 0;
    KeyModifierRoleMap m_modifierRoles = WindowsKeyModifierRoles;
    IInputRoot* m_inputRoot = nullptr;
};

} // namespace Tovalin
