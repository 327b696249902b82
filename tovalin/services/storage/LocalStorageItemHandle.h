#pragma once

#include "tovalin/services/storage/IStorageItemHandle.h"
#include "tovalin/services/storage/StorageItemNames.h"

#include <memory>
#include <mutex>
#include <string>

namespace Tovalin {

struct LocalStorageItemSnapshot {
    std::string path; // UTF-8, as given
    StorageItemKind kind = StorageItemKind::File;
};

// An item on the local file system, designated by its path. Made only by
// MakeLocalStorageItem (owned by a std::shared_ptr, so that queued work can
// keep it alive); every asynchronous operation throws std::bad_weak_ptr
// otherwise.
class LocalStorageItemHandle final : public IStorageItemHandle,
                                     public std::enable_shared_from_this<LocalStorageItemHandle> {
public:
    LocalStorageItemHandle(std::string path, StorageItemKind kind) : m_path(std::move(path)), m_kind(kind) {}

    // The path and kind as they are now; Rename may change the path at any time.
    LocalStorageItemSnapshot Snapshot() const;
    // Only a successful rename moves the item.
    void SetPath(std::string path);

    StorageItemKind GetKind() const override;
    std::string GetName() const override;
    std::string GetUri() const override;
    std::optional<std::string> TryGetNativePath() const override;

    AsyncOperation GetProperties(const DispatcherHandle& dispatcher,
        StorageCallback<StorageItemProperties> callback) override;
    AsyncOperation GetParent(const DispatcherHandle& dispatcher, StorageCallback<StorageItem> callback) override;
    AsyncOperation ResolveLinkTarget(const DispatcherHandle& dispatcher, StorageCallback<StorageItem> callback) override;
    AsyncOperation Delete(const DispatcherHandle& dispatcher, StorageOperationCallback callback) override;
    AsyncOperation Rename(const DispatcherHandle& dispatcher, std::string newName,
        StorageCallback<StorageItem> callback) override;
    AsyncOperation Transfer(const DispatcherHandle& dispatcher, const StorageFolder& destination,
        StorageTransferOptions options, StorageTransferProgressHandler progress,
        StorageCallback<StorageItem> callback) override;
    AsyncOperation CreateBookmark(const DispatcherHandle& dispatcher,
        StorageCallback<StorageBookmark> callback) override;
    AsyncOperation OpenRead(const DispatcherHandle& dispatcher, std::int32_t lane,
        StorageCallback<std::shared_ptr<std::istream>> callback) override;
    AsyncOperation OpenWrite(const DispatcherHandle& dispatcher, StorageWriteMode mode,
        StorageCallback<std::shared_ptr<std::ostream>> callback) override;
    AsyncOperation ReadBytes(const DispatcherHandle& dispatcher, StorageReadBytesOptions options,
        StorageCallback<std::vector<std::uint8_t>> callback) override;
    AsyncOperation WriteBytes(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> bytes, std::int32_t lane,
        StorageOperationCallback callback) override;
    AsyncOperation GetEntries(const DispatcherHandle& dispatcher, StorageEntryOptions options,
        StorageCallback<std::vector<StorageFolderEntry>> callback) override;
    AsyncOperation Traverse(const DispatcherHandle& dispatcher, StorageFolderTraversalOptions options,
        StorageCallback<StorageFolderTraversalResult> callback) override;
    AsyncOperation GetChild(const DispatcherHandle& dispatcher, std::string name,
        StorageCallback<StorageItem> callback) override;
    AsyncOperation CreateChildFile(const DispatcherHandle& dispatcher, std::string name, CreationCollisionOption option,
        StorageCallback<StorageItem> callback) override;
    AsyncOperation CreateChildFolder(const DispatcherHandle& dispatcher, std::string name,
        CreationCollisionOption option, StorageCallback<StorageItem> callback) override;

private:
    // Guards m_path only while it is copied or replaced; never held with another lock.
    mutable std::mutex m_mutex;
    std::string m_path;
    const StorageItemKind m_kind;
};

} // namespace Tovalin
