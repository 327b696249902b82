#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageItemKind.h"
#include "tovalin/services/storage/StorageItemProperties.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

class IStorageItemHandle;

// A storage capability: whoever holds the value may run operations on the
// item its handle designates. An item without a handle is an empty capability.
class StorageItem {
public:
    StorageItem() = default;
    explicit StorageItem(std::shared_ptr<IStorageItemHandle> handle) noexcept : m_handle(std::move(handle)) {}

    const std::shared_ptr<IStorageItemHandle>& Handle() const noexcept { return m_handle; }
    bool IsEmpty() const noexcept { return m_handle == nullptr; }

    // Throws std::logic_error on an empty item.
    StorageItemKind GetKind() const;
    // Empty for an empty item.
    std::string GetName() const;
    std::optional<std::string> TryGetNativePath() const;

protected:
    std::shared_ptr<IStorageItemHandle> m_handle;
};

class StorageFile : public StorageItem {
public:
    StorageFile() = default;
    // Throws std::invalid_argument for a handle whose kind is not File.
    explicit StorageFile(std::shared_ptr<IStorageItemHandle> handle);

    AsyncOperation ReadBytes(const DispatcherHandle& dispatcher, StorageReadBytesOptions options,
        std::function<void(StorageResult<std::vector<std::uint8_t>>)> callback) const;
    AsyncOperation WriteBytes(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> bytes, std::int32_t lane,
        std::function<void(StorageOperationResult)> callback) const;
};

class StorageFolder : public StorageItem {
public:
    StorageFolder() = default;
    // Throws std::invalid_argument for a handle whose kind is not Folder.
    explicit StorageFolder(std::shared_ptr<IStorageItemHandle> handle);
};

// Items over local paths. None of these looks at the file system: the kind
// is the caller's word, and the path is kept exactly as given.
StorageItem MakeLocalStorageItem(std::string path, StorageItemKind kind);
StorageFile CreateLocalStorageFile(std::string path);
StorageFolder CreateLocalStorageFolder(std::string path);

} // namespace Tovalin
