#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>

namespace Tovalin {

// What a read answers: the coerced value with the layer that supplied it.
struct EffectiveValue {
    ValueBox Value; // coerced
    ValueBox UncoercedValue; // as found: entry, current value, inherited value or default
    ValueSource Source = ValueSource::Default;
    ValueKind Kind = ValueKind::Default;
    std::uint64_t Entry = 0; // 0 when no entry of this object supplied the value
    bool Overridden = false; // the value is the property's current value
};

// The value with all sources, and the value beneath any animation.
struct EffectiveValueSnapshot {
    EffectiveValue Current;
    EffectiveValue Base;
};

} // namespace Tovalin
