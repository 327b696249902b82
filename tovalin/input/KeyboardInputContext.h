#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/KeyGesture.h"

#include <cstdint>
#include <string>

namespace Tovalin {

class IInputRoot;

// One key event as the keyboard device passes it on.
struct KeyInputRecord {
    std::int64_t timestamp = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::uint64_t deviceId = 0;
    // 1 for a release, 0 for a press.
    std::int32_t keyUp = 0;
    Key key = Key::None;
    PhysicalKey physicalKey = PhysicalKey::None;
    std::uint32_t nativeScanCode = 0;
    KeyModifiers modifiers = 0;
    bool isRepeat = false;
    std::string text;
};

// What the input manager hands the keyboard device for one key event.
struct KeyboardInputContext {
    IInputRoot* root = nullptr;
    std::int64_t timestamp = 0;
    InputDeviceHandle deviceHandle = nullptr;
    // Never 0: the platform's 0 becomes 1.
    std::uint64_t deviceId = 1;
    std::int32_t keyUp = 0;
    Key key = Key::None;
    PhysicalKey physicalKey = PhysicalKey::None;
    std::uint32_t nativeScanCode = 0;
    KeyModifiers modifiers = 0;
    bool isRepeat = false;
    std::string text;
    KeyModifierRoleMap modifierRoles = WindowsKeyModifierRoles;
    // Written by the device.
    bool handled = false;
};

} // namespace Tovalin
