#pragma once

#include "tovalin/properties/AttachedProperty.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

class Control;

// How a container shapes the Tab order of its descendants.
enum class KeyboardNavigationMode : std::int32_t {
    Continue = 0,  // part of the enclosing order
    Cycle = 1,     // Tab wraps around inside the container
    Contained = 2, // Tab stops at the container's first and last stop
    Once = 3,      // the container is a single stop
    None = 4,      // descendants are never tab stops
    Local = 5,     // an order of its own, entered through the container
};

// The keyboard-navigation settings attached to controls.
class KeyboardNavigation {
public:
    KeyboardNavigation() = delete;

    using ControlProperty = AttachedProperty<KeyboardNavigation, Control, std::weak_ptr<Control>>;

    static const AttachedProperty<KeyboardNavigation, Control, bool>& IsTabStopProperty();
    // Negative indices are rejected.
    static const AttachedProperty<KeyboardNavigation, Control, std::int32_t>& TabIndexProperty();
    static const AttachedProperty<KeyboardNavigation, Control, KeyboardNavigationMode>& TabNavigationProperty();
    // The element of a Once container that last had focus.
    static const ControlProperty& TabOnceActiveElementProperty();
    // Explicit targets of the arrow keys.
    static const ControlProperty& LeftNavigationTargetProperty();
    static const ControlProperty& RightNavigationTargetProperty();
    static const ControlProperty& UpNavigationTargetProperty();
    static const ControlProperty& DownNavigationTargetProperty();

    static bool GetIsTabStop(const Control& control);
    static void SetIsTabStop(Control& control, bool value);
    static std::int32_t GetTabIndex(const Control& control);
    static void SetTabIndex(Control& control, std::int32_t value);
    static KeyboardNavigationMode GetTabNavigation(const Control& control);
    static void SetTabNavigation(Control& control, KeyboardNavigationMode value);
    // Null when none is remembered or the element is gone.
    static std::shared_ptr<Control> GetTabOnceActiveElement(const Control& control);
    static void SetTabOnceActiveElement(Control& control, const std::shared_ptr<Control>& element);
    // The arrow-key targets; null when none is set or the element is gone.
    static std::shared_ptr<Control> GetUpNavigationTarget(const Control& control);
    static std::shared_ptr<Control> GetDownNavigationTarget(const Control& control);
    static std::shared_ptr<Control> GetLeftNavigationTarget(const Control& control);
    static std::shared_ptr<Control> GetRightNavigationTarget(const Control& control);

    // Reference properties hold their element weakly: null once it is gone.
    static std::shared_ptr<Control> GetControl(const Control& control, const ControlProperty& property);
    static void SetControl(Control& control, const ControlProperty& property, const std::shared_ptr<Control>& value);
};

} // namespace Tovalin
