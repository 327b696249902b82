/*
 * Builds a failed call's exception, reading the last error first because building the strings
 * could change it.
 */
#include "tovalin/win32/Win32Error.h"

#include "tovalin/platform/win32/compat/WinError.h"

#include <string>

namespace Tovalin::Platform::Win32 {

std::runtime_error Win32Error(const char* sentence)
{
    const DWORD error = GetLastError();
    return std::runtime_error(std::string(sentence) + " GetLastError=" + std::to_string(error));
}

} // namespace Tovalin::Platform::Win32
