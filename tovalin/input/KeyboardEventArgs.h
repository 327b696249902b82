#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Tovalin {

// The arguments of "Control.KeyDown" and "Control.KeyUp"; which of the two
// it is comes from the routed event, not from a field.
class KeyboardEventArgs : public RoutedEventArgs {
public:
    // As the keyboard device builds them from a key record.
    KeyboardEventArgs(Key key, PhysicalKey physicalKey, std::uint32_t nativeScanCode, KeyModifiers modifiers,
        bool isRepeat, std::string text, const InputRecordHeader& header, const KeyModifierRoleMap& modifierRoles)
        : m_key(key)
        , m_physicalKey(physicalKey)
        , m_nativeScanCode(nativeScanCode)
        , m_modifiers(modifiers)
        , m_isRepeat(isRepeat)
        , m_text(std::move(text))
        , m_header(header)
        , m_modifierRoles(modifierRoles)
    {
    }

    // A key event made in code (hot keys, tests): no scan code or device.
    KeyboardEventArgs(Key key, PhysicalKey physicalKey, KeyModifiers modifiers, bool isRepeat = false,
        std::string text = {}, const KeyModifierRoleMap& modifierRoles = WindowsKeyModifierRoles)
        : KeyboardEventArgs(key, physicalKey, 0, modifiers, isRepeat, std::move(text), {}, modifierRoles)
    {
    }

    Key GetKey() const noexcept { return m_key; }
    PhysicalKey GetPhysicalKey() const noexcept { return m_physicalKey; }
    std::uint32_t GetNativeScanCode() const noexcept { return m_nativeScanCode; }
    KeyModifiers GetModifiers() const noexcept { return m_modifiers; }
    bool IsRepeat() const noexcept { return m_isRepeat; }
    const std::string& GetText() const noexcept { return m_text; }
    std::int64_t GetTimestamp() const noexcept { return m_header.timestamp; }
    InputDeviceHandle GetDeviceHandle() const noexcept { return m_header.deviceHandle; }
    std::uint64_t GetDeviceId() const noexcept { return m_header.deviceId; }
    const KeyModifierRoleMap& GetModifierRoles() const noexcept { return m_modifierRoles; }

private:
    Key m_key;
    PhysicalKey m_physicalKey;
    std::uint32_t m_nativeScanCode;
    KeyModifiers m_modifiers;
    bool m_isRepeat;
    std::string m_text;
    InputRecordHeader m_header;
    KeyModifierRoleMap m_modifierRoles;
};

} // namespace Tovalin
