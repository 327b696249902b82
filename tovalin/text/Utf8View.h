#pragma once

#include "tovalin/runtime/Utf8Validation.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Tovalin {

// A non-owning view of UTF-8 bytes. Decoding never fails: a bad byte decodes
// as U+FFFD and advances one byte.
class Utf8View {
public:
    constexpr Utf8View(std::string_view text) noexcept
        : m_text(text)
    {
    }

    // The code point at the byte position; byteCount is 0 at or past the end.
    std::uint32_t DecodeAt(std::size_t position, std::size_t& byteCount) const noexcept;

    std::string_view Text() const noexcept { return m_text; }

    // Compare by simple case folding, code point by code point; a byte that
    // does not decode equals only the same byte.
    static bool EqualsIgnoreCase(std::string_view left, std::string_view right) noexcept;
    static bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) noexcept;

private:
    std::string_view m_text;
};

// Whether the text at the byte position starts with prefix, ignoring case;
// true for an empty prefix.
bool Utf8StartsWithIgnoreCaseAt(std::string_view text, std::size_t position, std::string_view prefix) noexcept;

// The Unicode White_Space property.
bool IsWhiteSpace(std::uint32_t codePoint) noexcept;

// The simple case folding of one code point; the code point itself when it has none.
std::uint32_t FoldCodePointCase(std::uint32_t codePoint) noexcept;

} // namespace Tovalin
