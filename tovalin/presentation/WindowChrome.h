#pragma once

#include "tovalin/platform/WindowChromeHitTest.h"
#include "tovalin/properties/AttachedProperty.h"

#include <cstdint>
#include <optional>

namespace Tovalin {

class PropertyObject;
class Visual;

// The part a visual plays in a client-drawn window frame.
enum class WindowChromeRole : std::int32_t {
    // No role of its own: the nearest visual ancestor with a role decides.
    None = 0,
    // Interactive client content, even inside a caption area.
    Client = 1,
    Caption = 2,
    ResizeLeft = 3,
    ResizeTop = 4,
    ResizeRight = 5,
    ResizeBottom = 6,
    ResizeTopLeft = 7,
    ResizeTopRight = 8,
    ResizeBottomLeft = 9,
    ResizeBottomRight = 10,
    MinimizeButton = 11,
    MaximizeButton = 12,
    CloseButton = 13,
    SystemMenu = 14,
};

// Owner of the "Role" attached property that templates set on the visuals
// that behave like the native frame. It has no instances.
class WindowChrome final {
public:
    WindowChrome() = delete;

    static const AttachedProperty<WindowChrome, Visual, WindowChromeRole>& RoleProperty();
    // Both throw std::invalid_argument for an object that is not a Visual.
    static WindowChromeRole GetRole(const PropertyObject& element);
    static void SetRole(PropertyObject& element, WindowChromeRole role);

    // Client and every value outside the role list answer Client.
    static WindowChromeHitTest ToHitTest(WindowChromeRole role) noexcept;
    // The answer of the first visual, from `start` up, that has a role; empty
    // when none has, so the caller applies its own caption rule.
    static std::optional<WindowChromeHitTest> ResolveHitTest(const Visual* start);
    // Whether a press that starts at `source` belongs to the title bar: the
    // first role up from the source is Caption or SystemMenu, or the walk
    // reaches the title bar itself without a role (its own background).
    static bool IsTitleBarPress(const Visual* source, const Visual& titleBar);
};

} // namespace Tovalin
