#pragma once

// Text helpers the layer uses inside; Linux hands it UTF-8 bytes.

#include <optional>
#include <string>
#include <string_view>

namespace Win32Compat::Detail {

// Ill-formed sequences become U+FFFD, as the system does with untrusted bytes.
std::u16string Utf8ToUtf16Lossy(std::string_view text);

// None when the text holds an unpaired surrogate.
std::optional<std::string> Utf16ToUtf8Strict(std::u16string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view text);

} // namespace Win32Compat::Detail
