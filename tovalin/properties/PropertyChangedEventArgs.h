#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>

namespace Tovalin {

class PropertyBase;

// Carried by every change notification of a property object.
struct PropertyChangedEventArgs {
    const PropertyBase* property = nullptr;
    ValueSource source = ValueSource::Default;
    ValueKind oldKind = ValueKind::Default;
    ValueKind newKind = ValueKind::Default;
    ValueBox oldValue; // coerced
    ValueBox newValue; // coerced
};

namespace Internal {

// A change of the value beneath any animation; raised even while an animation
// hides it.
struct BaseValueChangedEventArgs {
    struct Part {
        ValueBox value;
        ValueSource source = ValueSource::Default;
        ValueKind kind = ValueKind::Default;
        std::uint64_t entry = 0;
        bool overridden = false;
    };

    const PropertyBase* property = nullptr;
    Part before;
    Part after;
};

} // namespace Internal

} // namespace Tovalin
