#pragma once

// A storage item of no provider: its kind and native path are whatever the
// test says (the kind may change after a StorageFolder took it), and every
// operation answers with an empty AsyncOperation.

#include "tovalin/services/storage/IStorageItemHandle.h"

#include <optional>
#include <string>

namespace Tovalin::Testing {

class FakeStorageItemHandle final : public IStorageItemHandle {
public:
    FakeStorageItemHandle(StorageItemKind kind, std::optional<std::string> nativePath)
        : kind(kind), nativePath(std::move(nativePath))
    {
    }

    StorageItemKind GetKind() const override { return kind; }
    std::string GetName() const override { return "fake"; }
    std::string GetUri() const override { return "fake:"; }
    std::optional<std::string> TryGetNativePath() const override { return nativePath; }
    AsyncOperation GetProperties(const DispatcherHandle&, StorageCallback<StorageItemProperties>) override { return {}; }
    AsyncOperation GetParent(const DispatcherHandle&, StorageCallback<StorageItem>) override { return {}; }
    AsyncOperation ResolveLinkTarget(const DispatcherHandle&, StorageCallback<StorageItem>) override { return {}; }
    AsyncOperation Delete(const DispatcherHandle&, StorageOperationCallback) override { return {}; }
    AsyncOperation Rename(const DispatcherHandle&, std::string, StorageCallback<StorageItem>) override { return {}; }
    AsyncOperation Transfer(const DispatcherHandle&, const StorageFolder&, StorageTransferOptions,
        StorageTransferProgressHandler, StorageCallback<StorageItem>) override
    {
        return {};
    }
    AsyncOperation CreateBookmark(const DispatcherHandle&, StorageCallback<StorageBookmark>) override { return {}; }
    AsyncOperation OpenRead(const DispatcherHandle&, std::int32_t,
        StorageCallback<std::shared_ptr<std::istream>>) override
    {
        return {};
    }
    AsyncOperation OpenWrite(const DispatcherHandle&, StorageWriteMode,
        StorageCallback<std::shared_ptr<std::ostream>>) override
    {
        return {};
    }
    AsyncOperation ReadBytes(const DispatcherHandle&, StorageReadBytesOptions,
        StorageCallback<std::vector<std::uint8_t>>) override
    {
        return {};
    }
    AsyncOperation WriteBytes(const DispatcherHandle&, std::vector<std::uint8_t>, std::int32_t,
        StorageOperationCallback) override
    {
        return {};
    }
    AsyncOperation GetEntries(const DispatcherHandle&, StorageEntryOptions,
        StorageCallback<std::vector<StorageFolderEntry>>) override
    {
        return {};
    }
    AsyncOperation Traverse(const DispatcherHandle&, StorageFolderTraversalOptions,
        StorageCallback<StorageFolderTraversalResult>) override
    {
        return {};
    }
    AsyncOperation GetChild(const DispatcherHandle&, std::string, StorageCallback<StorageItem>) override { return {}; }
    AsyncOperation CreateChildFile(const DispatcherHandle&, std::string, CreationCollisionOption,
        StorageCallback<StorageItem>) override
    {
        return {};
    }
    AsyncOperation CreateChildFolder(const DispatcherHandle&, std::string, CreationCollisionOption,
        StorageCallback<StorageItem>) override
    {
        return {};
    }

    StorageItemKind kind;
    std::optional<std::string> nativePath;
};

} // namespace Tovalin::Testing
