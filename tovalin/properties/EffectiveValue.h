#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>

namespace Tovalin {

// What a read answers: the coerced value with the layer that supplied it.
struct EffectiveValue {
    ValueBox value; // coerced
    ValueBox uncoercedValue; // as found: entry, current value, inherited value or default
    ValueSource source = ValueSource::Default;
    ValueKind kind = ValueKind::Default;
    std::uint64_t entry = 0; // 0 when no entry of this object supplied the value
    bool overridden = false; // the value is the property's current value
};

// The value with all sources, and the value beneath any animation.
struct EffectiveValueSnapshot {
    EffectiveValue current;
    EffectiveValue base;
};

} // namespace Tovalin
