// Message catalogs arrive as files: any bytes must either parse or be refused
// with std::invalid_argument, and a parsed catalog must answer lookups.

#include "tovalin/services/localization/MessageCatalog.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const Tovalin::MessageCatalog catalog = Tovalin::ParseMessageCatalog(bytes, "en");
        Tovalin::MessageArguments arguments;
        arguments.AddNumber("count", static_cast<std::int64_t>(size) - 3);
        arguments.Add("name", "x");
        (void)catalog.Lookup("a", arguments);
        (void)Tovalin::ExpandMessagePlaceholders(bytes, arguments);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
