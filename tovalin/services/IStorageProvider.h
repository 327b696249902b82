#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/Subscription.h"
#include "tovalin/services/storage/StorageFolderChange.h"
#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StoragePickerOptions.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// What only the platform gives the storage model: the system's file pickers,
// items for native paths and the user's known folders, the resolution of
// capability tokens, and folder watching.
class IStorageProvider {
public:
    virtual ~IStorageProvider() = default;

    // Limits a sandboxed platform puts on file access: none (0) where the
    // process reaches the whole file system.
    virtual std::int32_t GetAccessRestrictions() const = 0;
    // Folders the user granted lasting access to, on platforms that grant it.
    virtual std::vector<StorageFolder> GetGrantedFolders() const = 0;
    // How many lasting access grants the platform still allows, 0 where it
    // needs none.
    virtual std::int32_t GetRemainingAccessGrants() const = 0;
    // 0 when folders can be watched now, 3 when they cannot.
    virtual std::int32_t GetFolderWatchAvailability() const = 0;

    // The pickers never block: each call starts an independent session and
    // the result reaches the callback later on the UI thread.
    virtual AsyncOperation PickOpenFiles(const FileOpenPickerOptions& options,
        std::function<void(StoragePickerResult<StorageFile>)> callback) = 0;
    virtual AsyncOperation PickSaveFile(const FileSavePickerOptions& options,
        std::function<void(StoragePickerResult<StorageFile>)> callback) = 0;
    virtual AsyncOperation PickFolders(const FolderPickerOptions& options,
        std::function<void(StoragePickerResult<StorageFolder>)> callback) = 0;

    // The item a capability token names, delivered through `dispatcher`.
    virtual AsyncOperation ResolveCapabilityToken(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> token,
        std::function<void(StorageResult<StorageItem>)> callback) = 0;

    // UI thread only. Batches of the changes directly inside the folder reach
    // the callback on the UI thread until the subscription ends.
    virtual StorageResult<Subscription> WatchFolder(const StorageFolder& folder,
        std::function<void(const StorageFolderChangeSet&)> callback) = 0;

    // Synchronous; none unless the path names an item of that kind now.
    virtual std::optional<StorageFile> TryGetFileFromPath(const std::string& path) = 0;
    virtual std::optional<StorageFolder> TryGetFolderFromPath(const std::string& path) = 0;
    virtual std::optional<StorageFolder> TryGetKnownFolder(KnownStorageFolder folder) = 0;
};

} // namespace Tovalin
