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

// The combinations most registrations use: a change that only repaints, and
// changes that redo measure or arrange (and so repaint too).
inline constexpr PropertyFlags RenderFlags { .AffectsRender = true };
inline constexpr PropertyFlags MeasureAndRenderFlags { .AffectsMeasure = true, .AffectsRender = true };
inline constexpr PropertyFlags ArrangeAndRenderFlags { .AffectsArrange = true, .AffectsRender = true };

} // namespace Tovalin
