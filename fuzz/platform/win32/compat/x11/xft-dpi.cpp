// The root window's resource string may be written by any client of the X
// server. Any bytes must parse without a crash, and a DPI taken from them
// must lie within the accepted bounds.

#include "tovalin/platform/win32/compat/x11/X11XftDpi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view resources(reinterpret_cast<const char*>(data), size);
    const auto dpi = Win32Compat::Internal::XftDpiFromResources(resources);
    if (dpi && (*dpi < Win32Compat::Internal::minimumXftDpi || *dpi > Win32Compat::Internal::maximumXftDpi))
        std::abort();
    return 0;
}
