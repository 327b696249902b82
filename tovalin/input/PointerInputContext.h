#pragma once

#include "tovalin/input/RawInputRecords.h"

#include <cstdint>

namespace Tovalin {

class IInputRoot;
class Visual;

// One raw pointer point as the input manager hands it to the pointer device
// manager, after hit testing and the window's filter have had their say.
struct PointerInputContext {
    IInputRoot* root = nullptr;
    // Microseconds of the input manager's normalised clock.
    std::int64_t timestamp = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::uint64_t deviceId = 1;
    PointerAction action = PointerAction::Move;
    // In the root's coordinates.
    Point position;
    PointerButton button = PointerButton::None;
    std::int32_t clickCount = 0;
    std::int32_t pointerId = 0;
    PointerType type = PointerType::Mouse;
    bool isPrimary = false;
    KeyModifiers modifiers = 0;
    PointerPointProperties properties;
    KeyModifierRoleMap modifierRoles = WindowsKeyModifierRoles;
    // Written by the device.
    bool handled = false;
    // This press closed a light-dismiss popup.
    bool dismissedPopup = false;
    // The window's filter claimed the point, or the pointer was claimed before.
    bool suppressed = false;
    // The raw hit-test result and the element that receives the point's
    // events while the pointer is not captured; both may be null.
    Visual* hitElement = nullptr;
    Visual* target = nullptr;
};

} // namespace Tovalin
