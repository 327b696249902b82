// The os-release file names the distribution in the feedback diagnostics;
// it is the system's, but read as outside input. Any bytes must parse
// without a crash into one printable line of valid UTF-8 of bounded length.

#include "tovalin/platform/win32/compat/HostSystem.h"
#include "tovalin/platform/win32/compat/StringConversion.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string name = Win32Compat::Internal::DistributionFromOsRelease(text);
    // At most NAME, a space and VERSION.
    if (name.size() > 2 * 256 + 1)
        std::abort();
    for (const char c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
    }
    if (!name.empty()
        && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), nullptr, 0)
            <= 0)
        std::abort();
    return 0;
}
