// Autostart entries in the user's autostart folder are read as outside
// input: any bytes must parse without a crash, and an entry read must start
// something. An entry written for the arguments read must read back the same.

#include "tovalin/platform/win32/compat/AutostartEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void RequireAutostart(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace Win32Compat::Internal;
    const auto entry = ParseAutostartEntry(text);
    if (!entry)
        return 0;
    RequireAutostart(!entry->arguments.empty());
    const auto written = AutostartEntryText("fuzz", entry->arguments);
    if (!written)
        return 0;
    const auto again = ParseAutostartEntry(*written);
    RequireAutostart(again.has_value() && again->enabled && again->arguments == entry->arguments);
    return 0;
}
