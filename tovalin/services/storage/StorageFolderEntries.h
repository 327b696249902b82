#pragma once

#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StorageItemProperties.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// Which properties a listing reads for each child; none at all when all three are false.
struct StorageEntryOptions {
    bool includeSize = false;
    bool includeLastWriteTime = false;
    bool includeLinkTarget = false;
};

struct StorageFolderTraversalOptions {
    StorageEntryOptions entryOptions;
    std::uint64_t maxDepth = 0;  // 0 lists the root's children only
    std::uint64_t itemLimit = 0; // more entries than this fail the whole traversal
};

struct StorageFolderEntry {
    StorageItem item;
    std::optional<StorageItemProperties> properties;
};

struct StorageFolderTraversalEntry {
    StorageItem item;
    std::string relativePath; // names below the root joined with '/'
    std::optional<StorageItemProperties> properties;
    bool complete = true; // false for a folder not entered or not listed completely
};

struct StorageFolderTraversalResult {
    std::vector<StorageFolderTraversalEntry> entries; // in discovery order
    std::uint64_t skippedCount = 0; // folders not entered because of the depth, plus unreadable children and folders
};

} // namespace Tovalin
