#pragma once

#include <cstdint>

namespace Tovalin {

// A range of an input-method composition, in offsets into its text. Kind 0
// is not drawn, 2 is filled like the selection, any other is underlined.
struct TextPreeditSegment {
    std::int32_t start = 0;
    std::int32_t length = 0;
    std::int32_t kind = 0;

    bool operator==(const TextPreeditSegment&) const = default;
};

} // namespace Tovalin
