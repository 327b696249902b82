#pragma once

#include "tovalin/runtime/StringInterner.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/styling/StyleDependency.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tovalin {

class PropertyBase;
class PropertyObject;
class StyleRule;

// One watched state of a styled target and the rules whose frames must be
// evaluated again when it changes. Property entries are identified by
// (source, property, flag), class and pseudo-class entries by
// (source, kind, name).
struct StyleDependencyEntry {
    // A Control for class and pseudo-class entries.
    PropertyObject* source = nullptr;
    // Null: any property (and always null for class and pseudo-class entries).
    const PropertyBase* property = nullptr;
    // Property entries only: set listens to effective-value changes, clear to
    // base-value changes.
    std::uint8_t flag = 0;
    StyleDependencyKind kind = StyleDependencyKind::Class;
    // 0 means any name.
    StringInternerId name = 0;
    // Not owned; each rule at most once.
    std::vector<const StyleRule*> dependents;
    // Property entries only.
    Subscription subscription;
    // Class and pseudo-class entries only: where the engine's list of the
    // source's watchers holds this entry, so that dropping it needs no search.
    std::size_t watcherSlot = 0;
};

} // namespace Tovalin
