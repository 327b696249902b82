#pragma once

#include <cstdint>

namespace Tovalin {

// What a storage item is; a kind learned from the file system never follows
// a final symbolic link, so a link is a Link and a junction is Other.
enum class StorageItemKind : std::int32_t {
    File = 0,
    Folder = 1,
    Link = 2,
    Other = 3,
};

} // namespace Tovalin
