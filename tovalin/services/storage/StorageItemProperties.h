#pragma once

#include "tovalin/services/storage/StorageItemKind.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Tovalin {

// What GetProperties reports of an item.
struct StorageItemProperties {
    StorageItemKind kind = StorageItemKind::File;
    std::optional<std::uint64_t> size;         // files only
    std::optional<std::int64_t> lastWriteTime; // files and folders: nanoseconds since 1970-01-01 UTC
    std::optional<std::string> linkTarget;     // links only: the stored target, with '/' separators
};

// How OpenWrite opens a file; any value other than Truncate and Append
// behaves as Overwrite.
enum class StorageWriteMode : std::int32_t {
    Truncate = 0,
    Overwrite = 1,
    Append = 2,
};

// What creating a child does when its name is taken.
enum class CreationCollisionOption : std::int32_t {
    FailIfExists = 0,
    OpenIfExists = 1,
    ReplaceExisting = 2,
    GenerateUniqueName = 3,
};

struct StorageReadBytesOptions {
    std::uint64_t maximumBytes = 0;
    std::int32_t lane = 0; // picks the queue and nothing else
};

} // namespace Tovalin
