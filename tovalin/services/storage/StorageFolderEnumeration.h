#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageFolderEntries.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Tovalin {

class LocalStorageItemHandle;

namespace Internal {

// Children that could not be inspected during a listing: counted, with the
// first failure described, so that the listing ends as a partial success.
class UnavailableEntries {
public:
    void RecordUnavailableEntry(const std::filesystem::path& path, const std::error_code& error);

    std::uint64_t Count() const { return m_count; }
    // The count and the first failure, for a partial success.
    std::string Message() const;

private:
    std::uint64_t m_count = 0;
    std::string m_firstMessage;
};

// The folder's direct children, in the order the file system lists them.
StorageResult<std::vector<StorageFolderEntry>> GetEntriesWork(const LocalStorageItemHandle& handle,
    const StorageEntryOptions& options, const CancellationToken& cancellation);

// The tree below the folder, depth first (the most recently found folder
// first), within the depth and the item limit.
StorageResult<StorageFolderTraversalResult> TraverseWork(const LocalStorageItemHandle& handle,
    const StorageFolderTraversalOptions& options, const CancellationToken& cancellation);

} // namespace Internal

} // namespace Tovalin
