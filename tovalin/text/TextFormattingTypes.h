#pragma once

#include <cstdint>

namespace Tovalin {

enum class TextWrapping : std::int32_t {
    NoWrap = 0,
    Wrap = 1,
};

// Physical: Left stays left in right-to-left text.
enum class TextAlignment : std::int32_t {
    Left = 0,
    Center = 1,
    Right = 2,
    Justify = 3,
};

enum class TextTrimming : std::int32_t {
    None = 0,
    CharacterEllipsis = 1,
    WordEllipsis = 2,
};

} // namespace Tovalin
