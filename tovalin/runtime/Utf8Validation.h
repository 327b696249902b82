#pragma once

#include <cstddef>
#include <string_view>

namespace Tovalin {

// RFC 3629: no stray or missing continuation bytes, no overlong forms, no
// surrogates, nothing above U+10FFFF.
bool IsWellFormedUtf8(std::string_view text) noexcept;

// The length of the longest prefix of `text` of at most `maxBytes` bytes
// that ends after a whole character: a cut there splits no sequence.
std::size_t Utf8WholeCharacterPrefix(std::string_view text, std::size_t maxBytes) noexcept;

} // namespace Tovalin
