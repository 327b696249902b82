#pragma once

// What the item operations of a local storage item do on the file system.
// Each runs on a storage worker thread; the pipeline delivers its result.

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageItemProperties.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace Tovalin {

class LocalStorageItemHandle;
class StorageItem;

namespace Internal {

StorageResult<StorageItemProperties> GetPropertiesWork(const LocalStorageItemHandle& handle);
StorageResult<StorageItem> GetParentWork(const LocalStorageItemHandle& handle);
StorageResult<StorageItem> ResolveLinkTargetWork(const LocalStorageItemHandle& handle);
StorageResult<StorageItem> GetChildWork(const LocalStorageItemHandle& handle, const std::string& name);
StorageResult<StorageItem> CreateChildFileWork(const LocalStorageItemHandle& handle, const std::string& name,
    CreationCollisionOption option);
StorageResult<StorageItem> CreateChildFolderWork(const LocalStorageItemHandle& handle, const std::string& name,
    CreationCollisionOption option);
// On success the handle itself moves: every copy of the item sees the new path.
StorageResult<StorageItem> RenameWork(const std::shared_ptr<LocalStorageItemHandle>& handle, const std::string& name);
StorageOperationResult DeleteWork(const LocalStorageItemHandle& handle);
StorageResult<std::shared_ptr<std::istream>> OpenReadWork(const LocalStorageItemHandle& handle);
StorageResult<std::shared_ptr<std::ostream>> OpenWriteWork(const LocalStorageItemHandle& handle, StorageWriteMode mode);
StorageResult<std::vector<std::uint8_t>> ReadBytesWork(const LocalStorageItemHandle& handle,
    std::uint64_t maximumBytes, const CancellationToken& cancellation);
StorageOperationResult WriteBytesWork(const LocalStorageItemHandle& handle, const std::vector<std::uint8_t>& bytes,
    const CancellationToken& cancellation);

// The items of a data-transfer file source's paths, in order; the first
// path that fails decides the result.
StorageResult<std::vector<StorageItem>> GetStorageItemsWork(const std::vector<std::string>& paths,
    const CancellationToken& cancellation);

} // namespace Internal

} // namespace Tovalin
