#include "tovalin/styling/StyleDependency.h"

#include <stdexcept>

namespace Tovalin {

StyleDependency StyleDependency::Class(std::string_view name, StyleDependencyScope scope)
{
    if (name.empty())
        throw std::invalid_argument("A class dependency requires a non-empty name.");
    return StyleDependency { nullptr, StyleDependencyKind::Class, scope, 0, StringInterner::Intern(name) };
}

StyleDependency StyleDependency::PseudoClass(std::string_view name, StyleDependencyScope scope)
{
    if (name.empty())
        throw std::invalid_argument("A pseudo-class dependency requires a non-empty name.");
    return StyleDependency { nullptr, StyleDependencyKind::PseudoClass, scope, 0, StringInterner::Intern(name) };
}

StyleDependency StyleDependency::Property(const PropertyBase* property, StyleDependencyScope scope) noexcept
{
    return StyleDependency { property, StyleDependencyKind::Property, scope, 0, 0 };
}

StyleDependency StyleDependency::PropertyWithFlag(const PropertyBase* property, StyleDependencyScope scope) noexcept
{
    return StyleDependency { property, StyleDependencyKind::Property, scope, 1, 0 };
}

} // namespace Tovalin
