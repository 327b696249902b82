#pragma once

#include <cstdint>
#include <string_view>

namespace Tovalin {

// The unit an offset counts in where it crosses to the input method or to
// accessibility clients.
enum class TextOffsetUnit : std::int32_t {
    Utf8Bytes = 0,
    Utf16CodeUnits = 1,
    CodePoints = 2,
};

// Small enough to pass in one register.
struct TextOffset {
    std::int32_t value = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;

    friend bool operator==(const TextOffset&, const TextOffset&) = default;
};

// Either end may be the larger.
struct TextOffsetRange {
    std::int32_t start = 0;
    std::int32_t end = 0;
    TextOffsetUnit unit = TextOffsetUnit::Utf8Bytes;

    friend bool operator==(const TextOffsetRange&, const TextOffsetRange&) = default;
};
// The input-method side's name.
using TextRange = TextOffsetRange;

// Where code point number index (from 0) begins; the text length when the text ends first.
std::int32_t Utf8OffsetFromCodePointIndex(std::string_view text, std::int32_t index) noexcept;
// How many code points start before the offset, taken back to the start of its sequence.
std::int32_t CodePointIndexFromUtf8Offset(std::string_view text, std::int32_t offset) noexcept;

// Converts over the UTF-8 text, clamping to it. A UTF-16 offset inside a
// surrogate pair lands on the start of its code point.
TextOffset ConvertTextOffset(std::string_view text, TextOffset offset, TextOffsetUnit target) noexcept;
TextOffsetRange ConvertTextRange(std::string_view text, TextOffsetRange range, TextOffsetUnit target) noexcept;

} // namespace Tovalin
