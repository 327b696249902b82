#pragma once

#include "tovalin/input/INavigableContainer.h"
#include "tovalin/input/KeyGesture.h"

#include <cstdint>

namespace Tovalin {

class Control;
class LogicalObject;

// Who a navigation request is handed to.
namespace NavigationOrigin {
// The override that contains the focused element (or is found from the root).
inline constexpr std::int32_t ContainingOverride = 0;
inline constexpr std::int32_t KeyPress = 1;
// The override of a control that Tab is entering from outside.
inline constexpr std::int32_t EnteringOverride = 2;
} // namespace NavigationOrigin

// One key press's navigation, as overrides see it.
struct NavigationRequest {
    LogicalObject* root = nullptr;
    Control* current = nullptr;
    NavigationDirection direction = NavigationDirection::Next;
    std::int32_t modifiers = 0;
    std::int32_t origin = NavigationOrigin::KeyPress;
    KeyModifierRoleMap roles {};
};

struct NavigationOverrideResult {
    bool handled = false;
    // The element to focus; may be null.
    Control* target = nullptr;
};

// A control that moves focus among its own parts (lists, tab strips).
class IKeyboardNavigationOverride {
public:
    virtual ~IKeyboardNavigationOverride() = default;

    virtual NavigationOverrideResult Navigate(const NavigationRequest& request) = 0;
};

} // namespace Tovalin
