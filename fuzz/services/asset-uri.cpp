// Asset URI text comes from outside: any bytes must either parse or be refused
// with std::invalid_argument, and a parsed URI must survive its own text.

#include "tovalin/services/assets/AssetUri.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Tovalin::AssetUri uri = Tovalin::AssetUri::Parse(text);
        if (!(Tovalin::AssetUri::Parse(uri.ToString()) == uri))
            std::abort();
        if (!(Tovalin::AssetUri::FromParts(uri.PackageIdentifier(), uri.Path() + (uri.IsDirectory() && !uri.Path().empty() ? "/" : "")) == uri))
            std::abort();
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
