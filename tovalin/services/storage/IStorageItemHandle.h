#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageFolderEntries.h"
#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StorageItemKind.h"
#include "tovalin/services/storage/StorageItemProperties.h"
#include "tovalin/services/storage/StorageResult.h"
#include "tovalin/services/storage/StorageTransferOptions.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Tovalin {

struct StorageBookmark;

template <typename T>
using StorageCallback = std::function<void(StorageResult<T>)>;
using StorageOperationCallback = std::function<void(StorageOperationResult)>;

// The provider's side of a storage item. Every asynchronous operation
// answers exactly once on the dispatcher's thread, never inside the call;
// dropping the returned operation cancels it and suppresses the callback.
class IStorageItemHandle {
public:
    virtual ~IStorageItemHandle() = default;

    virtual StorageItemKind GetKind() const = 0;
    virtual std::string GetName() const = 0;
    virtual std::string GetUri() const = 0;
    virtual std::optional<std::string> TryGetNativePath() const = 0;

    virtual AsyncOperation GetProperties(const DispatcherHandle& dispatcher,
        StorageCallback<StorageItemProperties> callback) = 0;
    virtual AsyncOperation GetParent(const DispatcherHandle& dispatcher, StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation ResolveLinkTarget(const DispatcherHandle& dispatcher,
        StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation Delete(const DispatcherHandle& dispatcher, StorageOperationCallback callback) = 0;
    virtual AsyncOperation Rename(const DispatcherHandle& dispatcher, std::string newName,
        StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation Transfer(const DispatcherHandle& dispatcher, const StorageFolder& destination,
        StorageTransferOptions options, StorageTransferProgressHandler progress,
        StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation CreateBookmark(const DispatcherHandle& dispatcher,
        StorageCallback<StorageBookmark> callback) = 0;
    virtual AsyncOperation OpenRead(const DispatcherHandle& dispatcher, std::int32_t lane,
        StorageCallback<std::shared_ptr<std::istream>> callback) = 0;
    virtual AsyncOperation OpenWrite(const DispatcherHandle& dispatcher, StorageWriteMode mode,
        StorageCallback<std::shared_ptr<std::ostream>> callback) = 0;
    virtual AsyncOperation ReadBytes(const DispatcherHandle& dispatcher, StorageReadBytesOptions options,
        StorageCallback<std::vector<std::uint8_t>> callback) = 0;
    virtual AsyncOperation WriteBytes(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> bytes,
        std::int32_t lane, StorageOperationCallback callback) = 0;
    virtual AsyncOperation GetEntries(const DispatcherHandle& dispatcher, StorageEntryOptions options,
        StorageCallback<std::vector<StorageFolderEntry>> callback) = 0;
    virtual AsyncOperation Traverse(const DispatcherHandle& dispatcher, StorageFolderTraversalOptions options,
        StorageCallback<StorageFolderTraversalResult> callback) = 0;
    virtual AsyncOperation GetChild(const DispatcherHandle& dispatcher, std::string name,
        StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation CreateChildFile(const DispatcherHandle& dispatcher, std::string name,
        CreationCollisionOption option, StorageCallback<StorageItem> callback) = 0;
    virtual AsyncOperation CreateChildFolder(const DispatcherHandle& dispatcher, std::string name,
        CreationCollisionOption option, StorageCallback<StorageItem> callback) = 0;
};

} // namespace Tovalin
