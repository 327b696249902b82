// Item names and capability tokens come from outside (names typed by users,
// tokens read back from wherever they were stored). Any bytes must be judged
// without crashing, and what is accepted must keep its invariants.

#include "tovalin/services/storage/StorageBookmark.h"
#include "tovalin/services/storage/StorageItemNames.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

namespace {

void CheckName(const std::string& name)
{
    if (!Tovalin::IsValidStorageItemName(name))
        return;
    // A valid name is one component: it is its own display name and adds no
    // separator to a file URI.
    try {
        if (Tovalin::ItemDisplayName(name) != name)
            std::abort();
        if (Tovalin::MakeFileUri(name).find('/', 7) != std::string::npos)
            std::abort();
    } catch (const std::system_error&) {
        // Not valid UTF-8: refused when the name reaches the system.
    }
}

void CheckToken(const std::vector<std::uint8_t>& token)
{
    const auto parsed = Tovalin::ParseStorageBookmark(token);
    if (parsed.status != Tovalin::StorageStatus::Success) {
        if (parsed.status != Tovalin::StorageStatus::InvalidArgument || parsed.value)
            std::abort();
        return;
    }
    const std::string path = parsed.value->TryGetNativePath().value_or("");
    // The system would read the path only up to a NUL, and act on another item than the token names.
    if (path.empty() || path.find('\0') != std::string::npos)
        std::abort();
    if (Tovalin::MakeStorageBookmark(path, parsed.value->GetKind()).bytes != token)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CheckName(std::string(reinterpret_cast<const char*>(data), size));
    CheckToken(std::vector<std::uint8_t>(data, data + size));
    return 0;
}
