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

private:
    std::string_view m_text;
};

} // namespace Tovalin
