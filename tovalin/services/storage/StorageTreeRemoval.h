#pragma once

#include <filesystem>
#include <optional>
#include <sys/types.h>
#include <system_error>

namespace Tovalin::Internal {

// Which object an entry was when it was read: removing it later checks that
// its name still leads there.
struct StorageEntryIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Removes the entry at `path`: a folder with everything below it, a link or
// a file alone. Folders are walked through their open descriptors, each
// opened without following a link and checked to be the folder that was
// read, so an entry swapped for a link while the walk runs is removed as a
// link and never entered. With `expected`, the entry must still be that
// object, else nothing is removed. `removed` tells whether the entry itself
// is gone.
std::error_code RemoveStorageTree(const std::filesystem::path& path,
    const std::optional<StorageEntryIdentity>& expected, bool& removed);

} // namespace Tovalin::Internal
