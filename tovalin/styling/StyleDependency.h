#pragma once

#include "tovalin/runtime/StringInterner.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace Tovalin {

class PropertyBase;
class StyledObject;

enum class StyleDependencyKind : std::uint8_t {
    Class = 0,
    PseudoClass = 1,
    Property = 2,
};

// Whose state is watched, relative to the control being styled. The codes are
// the relative scope codes theme predicates use as well.
enum class StyleDependencyScope : std::uint8_t {
    Self = 0,
    LogicalParent = 1,
    LogicalAncestor = 2,
    TemplatedParent = 3,
};

// One state change that can change the answer of a tracked style condition,
// so the style engine knows when to evaluate the condition again.
struct StyleDependency {
    // Null for class and pseudo-class dependencies; for a property dependency
    // null means any property of the watched object.
    const PropertyBase* property = nullptr;
    StyleDependencyKind kind = StyleDependencyKind::Class;
    StyleDependencyScope scope = StyleDependencyScope::Self;
    // For property dependencies: 1 listens to effective-value changes, 0 to
    // base-value changes.
    std::uint8_t flag = 0;
    // The class or pseudo-class name; 0 for property dependencies.
    StringInternerId name = 0;

    static StyleDependency Class(std::string_view name, StyleDependencyScope scope);
    static StyleDependency PseudoClass(std::string_view name, StyleDependencyScope scope);
    static StyleDependency Property(const PropertyBase* property, StyleDependencyScope scope) noexcept;
    static StyleDependency PropertyWithFlag(const PropertyBase* property, StyleDependencyScope scope) noexcept;
};

// The element a scope names relative to the given one: itself, its logical
// parent or its templated parent; null for LogicalAncestor and unknown codes.
const StyledObject* ResolveRelativeElement(const StyledObject& element, StyleDependencyScope scope);

// What theme predicates ask of a related element: whether the element the
// scope names passes the test. LogicalAncestor walks up from the parent until
// one passes; reaching the root, or naming no element, gives false.
bool RelatedElementSatisfies(const StyledObject& element, StyleDependencyScope scope,
    const std::function<bool(const StyledObject&)>& test);

} // namespace Tovalin
