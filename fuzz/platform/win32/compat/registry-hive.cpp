// The per-user hive file is read back from disk, where anything may have
// been written to it: any bytes must parse or fail without a crash, and a
// file that parses is exactly the one the registry would write for it.

#include "tovalin/platform/win32/compat/RegistryHive.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> bytes(data, size);
    const std::optional<Win32Compat::Internal::RegistryHive> hive = Win32Compat::Internal::ParseRegistryHive(bytes);
    if (!hive)
        return 0;
    if (hive->count(std::u16string()) != 1)
        std::abort();
    const std::vector<std::uint8_t> written = Win32Compat::Internal::SerializeRegistryHive(*hive);
    if (!std::equal(bytes.begin(), bytes.end(), written.begin(), written.end()))
        std::abort();
    return 0;
}
