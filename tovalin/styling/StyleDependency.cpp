/*
 * Builds the records that name the state a style condition depends on, and finds the element a
 * scope refers to. Each factory fills only the fields its kind uses: an interned name for classes
 * and pseudo-classes, a property pointer and flag for properties. RelatedElementSatisfies walks
 * the ancestors itself and leaves the scopes that name a single element to ResolveRelativeElement.
 */
#include "tovalin/styling/StyleDependency.h"

#include "tovalin/properties/StyledObject.h"
#include "tovalin/tree/LogicalObject.h"

#include <stdexcept>

namespace Tovalin {

StyleDependency StyleDependency::Class(std::string_view name, StyleDependencyScope scope)
{
    if (name.empty())
        throw std::invalid_argument("A class dependency requires a non-empty name.");
    // Interning turns the name into an id, so later comparisons are between numbers.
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

const StyledObject* ResolveRelativeElement(const StyledObject& element, StyleDependencyScope scope)
{
    switch (scope) {
    case StyleDependencyScope::Self:
        return &element;
    case StyleDependencyScope::LogicalParent:
        return element.GetLogicalParent();
    case StyleDependencyScope::TemplatedParent:
        return element.GetTemplatedParent();
    case StyleDependencyScope::LogicalAncestor:
        // This scope can stand for several elements, which one pointer cannot express, so a caller
        // has to walk the parents itself.
        break;
    }
    return nullptr;
}

bool RelatedElementSatisfies(const StyledObject& element, StyleDependencyScope scope,
    const std::function<bool(const StyledObject&)>& test)
{
    if (scope == StyleDependencyScope::LogicalAncestor) {
        // The walk starts at the parent, so the element itself is not tested, and the nearest
        // ancestor that passes ends it.
        for (const StyledObject* ancestor = element.GetLogicalParent(); ancestor != nullptr;
             ancestor = ancestor->GetLogicalParent()) {
            if (test(*ancestor))
                return true;
        }
        return false;
    }
    const StyledObject* related = ResolveRelativeElement(element, scope);
    return related != nullptr && test(*related);
}

} // namespace Tovalin
