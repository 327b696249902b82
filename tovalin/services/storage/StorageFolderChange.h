#pragma once

#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

enum class StorageFolderChangeKind : std::int32_t {
    Added = 0,
    Removed = 1,
    Modified = 2,
    Renamed = 3,
};

// One change directly inside a watched folder.
struct StorageFolderChange {
    StorageFolderChangeKind kind = StorageFolderChangeKind::Added;
    // UTF-8 name relative to the watched folder, as the system reports it;
    // the new name of a rename.
    std::string path;
    // The old name of a rename, else empty.
    std::string previousPath;
    // Reserved for providers that report a per-change value; folder watchers
    // that have none leave it empty.
    std::optional<std::uint32_t> value;

    bool operator==(const StorageFolderChange&) const = default;
};

// A batch of changes delivered to a folder watch's subscriber.
struct StorageFolderChangeSet {
    // In arrival order, at most MaxChanges.
    std::vector<StorageFolderChange> changes;
    // Changes were lost: the folder must be read again.
    bool rescanRequired = false;
    // Success while the watch is healthy; otherwise the watch has ended and
    // this is its last batch.
    StorageStatus status = StorageStatus::Success;
    // UTF-8 error text when status is not Success.
    std::string message;

    static constexpr std::size_t MaxChanges = 256;
};

} // namespace Tovalin
