#pragma once

#include "tovalin/platform/win32/compat/OleAuto.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// Text between peers (UTF-8) and UI Automation (UTF-16), strictly: invalid
// text throws std::invalid_argument, text longer than 2,147,483,647 units
// std::length_error, so a client never reads a guess.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(const char16_t* text, std::size_t length);

// Writes the text into the VARIANT as a VT_BSTR; E_OUTOFMEMORY when the
// string cannot be allocated. Conversion errors propagate.
HRESULT StringToBstrVariant(std::string_view text, VARIANT* variant);
// The text as a BSTR the caller frees; null when it cannot be allocated.
BSTR StringToBstr(std::string_view text);

} // namespace Tovalin::Platform::Win32
