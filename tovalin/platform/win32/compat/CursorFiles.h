#pragma once

// Reading .cur and .ico files, which come from outside the program.

#include "tovalin/platform/win32/compat/WinUserIcons.h"

#include <cstdint>
#include <vector>

namespace Win32Compat::Internal {

// The first image of a .cur or .ico file, when it is a 32-bit DIB with its
// AND mask; every size and offset is checked against the file's length.
// Null for anything else.
HICON ReadCursorFile(const std::vector<std::uint8_t>& bytes, bool cursor);

} // namespace Win32Compat::Internal
