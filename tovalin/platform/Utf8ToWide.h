#pragma once

#include <string>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// Text across the Win32 boundary, strictly: invalid text (a lone surrogate,
// an ill-formed UTF-8 sequence), empty text and text over 2,147,483,647
// units give the empty string rather than a guess, so that an identifier
// read back from the system never matches a different one.
std::u16string Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::u16string_view text);

// Text shown to people (window titles, shell results): a lone surrogate
// becomes U+FFFD instead of losing the whole text.
std::string WideToUtf8Lenient(std::u16string_view text);
// The same for the other direction: an ill-formed UTF-8 sequence becomes U+FFFD.
std::u16string Utf8ToWideLenient(std::string_view text);

} // namespace Tovalin::Platform::Win32
