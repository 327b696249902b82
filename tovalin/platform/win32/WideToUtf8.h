#pragma once

#include <string>
#include <string_view>

namespace Tovalin::Platform::Win32 {

// UTF-16 text from Windows as UTF-8. Strict: text that is not valid UTF-16
// (a lone surrogate) converts to the empty string rather than to a guess, so
// that an identifier read back from the system never matches a different one.
std::string WideToUtf8(std::u16string_view text);

} // namespace Tovalin::Platform::Win32
