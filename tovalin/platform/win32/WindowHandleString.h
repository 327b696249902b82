#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <optional>
#include <string_view>

namespace Tovalin::Win32 {

// Reads back a window identity string: a window handle in hexadecimal, as
// the desktop services write it, with an optional "0x" prefix. Nothing else
// is accepted: no white space and no sign, so "-1" never turns into a handle.
std::optional<HWND> ParseWindowHandleString(std::string_view text) noexcept;

} // namespace Tovalin::Win32
