#pragma once

#include <cstdint>
#include <string_view>

namespace Tovalin {

// The units in which offsets cross to input methods and accessibility
// clients; every side converts to its own.
enum class TextOffsetUnit : std::uint32_t {
    Utf8Bytes = 0,
    // A code point above U+FFFF counts 2.
    Utf16CodeUnits = 1,
    CodePoints = 2,
};

struct TextOffset {
    std::int32_t value = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;

    bool operator==(const TextOffset&) const = default;
};

// Either end may be the larger; operations that need an order sort them.
struct TextOffsetRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;

    bool operator==(const TextOffsetRange&) const = default;
};

using TextRange = TextOffsetRange;

// Converts over the UTF-8 text, walking it from its start; results are
// clamped to the text. An offset inside a code point counts from its start.
TextOffset ConvertTextOffset(std::string_view text, TextOffset offset, TextOffsetUnit target) noexcept;
TextOffsetRange ConvertTextRange(std::string_view text, TextOffsetRange range, TextOffsetUnit target) noexcept;

} // namespace Tovalin
