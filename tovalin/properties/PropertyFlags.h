#pragma once

#include <cstdint>

namespace Tovalin {

struct PropertyFlags {
    bool Inherits = false;
    bool AffectsMeasure = false;
    bool AffectsArrange = false;
    bool AffectsRender = false;
    std::int32_t DefaultBindingMode = 0;

    bool operator==(const PropertyFlags&) const = default;
};

static_assert(sizeof(PropertyFlags) == 8 && alignof(PropertyFlags) == 4);

} // namespace Tovalin
