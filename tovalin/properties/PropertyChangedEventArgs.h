#pragma once

#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ValueSource.h"

#include <cstdint>

namespace Tovalin {

class PropertyBase;

// Carried by every change notification of a property object.
struct PropertyChangedEventArgs {
    const PropertyBase* Property = nullptr;
    ValueSource Source = ValueSource::Default;
    ValueKind OldKind = ValueKind::Default;
    ValueKind NewKind = ValueKind::Default;
    ValueBox OldValue; // coerced
    ValueBox NewValue; // coerced
};

namespace Internal {

// A change of the value beneath any animation; raised even while an animation
// hides it.
struct BaseValueChangedEventArgs {
    struct Part {
        ValueBox Value;
        ValueSource Source = ValueSource::Default;
        ValueKind Kind = ValueKind::Default;
        std::uint64_t Entry = 0;
        bool Overridden = false;
    };

    const PropertyBase* Property = nullptr;
    Part Old;
    Part New;
};

} // namespace Internal

} // namespace Tovalin
