/*
 * Lets a visual carry a window chrome role as an attached property and answers hit tests and title
 * bar presses from it. Both lookups walk from a visual towards the root, and the nearest role
 * other than None decides.
 */
#include "tovalin/presentation/WindowChrome.h"

#include "tovalin/tree/Visual.h"

namespace Tovalin {

const AttachedProperty<WindowChrome, Visual, WindowChromeRole>& WindowChrome::RoleProperty()
{
    // Registered once, on first use; later calls return the same property.
    static const auto* property = AttachedProperty<WindowChrome, Visual, WindowChromeRole>::Register(
        "Role", StyledPropertyMetadata<WindowChromeRole>(WindowChromeRole::None));
    return *property;
}

WindowChromeRole WindowChrome::GetRole(const PropertyObject& element)
{
    return element.GetValue<WindowChromeRole>(RoleProperty());
}

void WindowChrome::SetRole(PropertyObject& element, WindowChromeRole role)
{
    element.SetValue<WindowChromeRole>(RoleProperty(), role);
}

WindowChromeHitTest WindowChrome::ToHitTest(WindowChromeRole role) noexcept
{
    // Roles from Caption to SystemMenu map to the hit test value one lower, for instance 3 to 2,
    // so both enums must keep the same order.
    const auto value = static_cast<std::int32_t>(role);
    if (value < static_cast<std::int32_t>(WindowChromeRole::Caption)
        || value > static_cast<std::int32_t>(WindowChromeRole::SystemMenu))
        return WindowChromeHitTest::Client;
    return static_cast<WindowChromeHitTest>(value - 1);
}

std::optional<WindowChromeHitTest> WindowChrome::ResolveHitTest(const Visual* start)
{
    for (const Visual* visual = start; visual != nullptr; visual = visual->GetVisualParent()) {
        const WindowChromeRole role = GetRole(*visual);
        if (role != WindowChromeRole::None)
            return ToHitTest(role);
    }
    // An empty result means no role was found, unlike Client.
    return std::nullopt;
}

bool WindowChrome::IsTitleBarPress(const Visual* source, const Visual& titleBar)
{
    for (const Visual* visual = source; visual != nullptr; visual = visual->GetVisualParent()) {
        const WindowChromeRole role = GetRole(*visual);
        if (role == WindowChromeRole::None) {
            // Reached just for visuals without a role, so a role on the title bar itself takes
            // precedence.
            if (visual == &titleBar)
                return true;
            continue;
        }
        return role == WindowChromeRole::Caption || role == WindowChromeRole::SystemMenu;
    }
    return false;
}

} // namespace Tovalin
