#pragma once

#include "tovalin/services/IStorageProvider.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/runtime/Dispatcher.h"

#include <memory>

namespace Tovalin::Platform::Win32 {

class Win32StorageWatcher;

// The system's file dialogs, items for native paths and known folders,
// capability tokens, and folder watching through the backend's shared
// watcher. Pickers run later on the UI thread, one dispatcher job each,
// and deliver through the dispatcher; nothing here throws to the caller.
class Win32StorageProvider final : public IStorageProvider {
public:
    // `ownerWindow` owns the dialogs (null: unowned); `watcher` may be empty.
    Win32StorageProvider(DispatcherHandle dispatcher, HWND ownerWindow, std::shared_ptr<Win32StorageWatcher> watcher);
    ~Win32StorageProvider() override;

    Win32StorageProvider(const Win32StorageProvider&) = delete;
    Win32StorageProvider& operator=(const Win32StorageProvider&) = delete;

    std::int32_t GetAccessRestrictions() const override;
    std::vector<StorageFolder> GetGrantedFolders() const override;
    std::int32_t GetRemainingAccessGrants() const override;
    std::int32_t GetFolderWatchAvailability() const override;

    AsyncOperation PickOpenFiles(const FileOpenPickerOptions& options,
        std::function<void(StoragePickerResult<StorageFile>)> callback) override;
    AsyncOperation PickSaveFile(const FileSavePickerOptions& options,
        std::function<void(StoragePickerResult<StorageFile>)> callback) override;
    AsyncOperation PickFolders(const FolderPickerOptions& options,
        std::function<void(StoragePickerResult<StorageFolder>)> callback) override;

    AsyncOperation ResolveCapabilityToken(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> token,
        std::function<void(StorageResult<StorageItem>)> callback) override;

    StorageResult<Subscription> WatchFolder(const StorageFolder& folder,
        std::function<void(const StorageFolderChangeSet&)> callback) override;

    std::optional<StorageFile> TryGetFileFromPath(const std::string& path) override;
    std::optional<StorageFolder> TryGetFolderFromPath(const std::string& path) override;
    std::optional<StorageFolder> TryGetKnownFolder(KnownStorageFolder folder) override;

    // The folder watcher this provider forwards to (shared with the backend).
    const std::shared_ptr<Win32StorageWatcher>& GetWatcher() const noexcept { return m_watcher; }

private:
    DispatcherHandle m_dispatcher;
    HWND m_ownerWindow = nullptr;
    std::shared_ptr<Win32StorageWatcher> m_watcher;
};

} // namespace Tovalin::Platform::Win32
