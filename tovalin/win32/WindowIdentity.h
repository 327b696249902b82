#pragma once

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <string>

namespace Tovalin::Platform::Win32 {

struct ParsedWindowIdentity {
    bool parsed = false;
    HWND handle = nullptr;
};

// Reads back a window identity, the handle in hexadecimal as FormatHexU64
// writes it. The text is read as strtoull reads base 16 (so leading white
// space, a sign and a "0x" prefix pass) and must be consumed whole; empty
// text, no digits or a value beyond 64 bits do not parse. A parsed handle
// may still name no window: callers check it as any handle from outside.
ParsedWindowIdentity ParseWindowIdentity(const std::string& identity) noexcept;

// The identity of a window handle.
std::string FormatWindowIdentity(HWND window);

} // namespace Tovalin::Platform::Win32
