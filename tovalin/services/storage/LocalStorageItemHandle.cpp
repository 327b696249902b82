#include "tovalin/services/storage/LocalStorageItemHandle.h"

#include "tovalin/services/storage/StorageBookmark.h"
#include "tovalin/services/storage/StorageFolderEnumeration.h"
#include "tovalin/services/storage/StorageItemWork.h"
#include "tovalin/services/storage/StoragePipeline.h"
#include "tovalin/services/storage/StorageTransfer.h"

namespace Tovalin {

namespace {

constexpr std::int32_t DataTransferLane = 1;

} // namespace

StorageItem MakeLocalStorageItem(std::string path, StorageItemKind kind)
{
    return StorageItem(std::make_shared<LocalStorageItemHandle>(std::move(path), kind));
}

StorageFile CreateLocalStorageFile(std::string path)
{
    return StorageFile(std::make_shared<LocalStorageItemHandle>(std::move(path), StorageItemKind::File));
}

StorageFolder CreateLocalStorageFolder(std::string path)
{
    return StorageFolder(std::make_shared<LocalStorageItemHandle>(std::move(path), StorageItemKind::Folder));
}

LocalStorageItemSnapshot LocalStorageItemHandle::Snapshot() const
{
    std::lock_guard lock(m_mutex);
    return {m_path, m_kind};
}

void LocalStorageItemHandle::SetPath(std::string path)
{
    std::string previous;
    std::lock_guard lock(m_mutex);
    // The old text is freed after the lock is released.
    previous = std::exchange(m_path, std::move(path));
}

StorageItemKind LocalStorageItemHandle::GetKind() const
{
    return m_kind;
}

std::string LocalStorageItemHandle::GetName() const
{
    return ItemDisplayName(Snapshot().path);
}

std::string LocalStorageItemHandle::GetUri() const
{
    return MakeFileUri(Snapshot().path);
}

std::optional<std::string> LocalStorageItemHandle::TryGetNativePath() const
{
    return Snapshot().path;
}

AsyncOperation LocalStorageItemHandle::GetProperties(const DispatcherHandle& dispatcher,
    StorageCallback<StorageItemProperties> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this()](const CancellationToken&) { return Internal::GetPropertiesWork(*self); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::GetParent(const DispatcherHandle& dispatcher,
    StorageCallback<StorageItem> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this()](const CancellationToken&) { return Internal::GetParentWork(*self); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::ResolveLinkTarget(const DispatcherHandle& dispatcher,
    StorageCallback<StorageItem> callback)
{
    auto self = shared_from_this();
    if (GetKind() != StorageItemKind::Link) {
        return Internal::CompleteImmediately(dispatcher, StorageResult<StorageItem>::NotSupported("ResolveLinkTarget"),
            std::move(callback));
    }
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = std::move(self)](const CancellationToken&) { return Internal::ResolveLinkTargetWork(*self); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::Delete(const DispatcherHandle& dispatcher, StorageOperationCallback callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this()](const CancellationToken&) { return Internal::DeleteWork(*self); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::Rename(const DispatcherHandle& dispatcher, std::string newName,
    StorageCallback<StorageItem> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), name = std::move(newName)](const CancellationToken&) {
            return Internal::RenameWork(self, name);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::Transfer(const DispatcherHandle& dispatcher, const StorageFolder& destination,
    StorageTransferOptions options, StorageTransferProgressHandler progress, StorageCallback<StorageItem> callback)
{
    if (destination.IsEmpty()) {
        return Internal::CompleteImmediately(dispatcher,
            StorageResult<StorageItem>::Failure(StorageStatus::Failed, "The destination storage capability is empty."),
            std::move(callback));
    }
    auto self = shared_from_this();
    auto target = std::dynamic_pointer_cast<LocalStorageItemHandle>(destination.Handle());
    if (target == nullptr) {
        return Internal::CompleteImmediately(dispatcher,
            StorageResult<StorageItem>::Failure(StorageStatus::NotSupported,
                "The destination belongs to a different storage provider."),
            std::move(callback));
    }
    return Internal::PostStorageWork(Internal::StorageTransferQueue(), dispatcher,
        [self = std::move(self), target = std::move(target), options = std::move(options),
            progress = std::move(progress), dispatcher](const CancellationToken& cancellation) mutable {
            const StorageTransferProgressHandler sink
                = Internal::MakeTransferProgressSink(dispatcher, cancellation, std::move(progress));
            return Internal::TransferWork(self, target, options, sink, cancellation);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::CreateBookmark(const DispatcherHandle& dispatcher,
    StorageCallback<StorageBookmark> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this()](const CancellationToken&) {
            const LocalStorageItemSnapshot item = self->Snapshot();
            return StorageResult<StorageBookmark>::Succeeded(MakeStorageBookmark(item.path, item.kind));
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::OpenRead(const DispatcherHandle& dispatcher, std::int32_t lane,
    StorageCallback<std::shared_ptr<std::istream>> callback)
{
    WorkQueue& queue = lane == DataTransferLane ? Internal::StorageDataTransferQueue() : Internal::StorageItemQueue();
    return Internal::PostStorageWork(queue, dispatcher,
        [self = shared_from_this()](const CancellationToken&) { return Internal::OpenReadWork(*self); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::OpenWrite(const DispatcherHandle& dispatcher, StorageWriteMode mode,
    StorageCallback<std::shared_ptr<std::ostream>> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), mode](const CancellationToken&) { return Internal::OpenWriteWork(*self, mode); },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::ReadBytes(const DispatcherHandle& dispatcher, StorageReadBytesOptions options,
    StorageCallback<std::vector<std::uint8_t>> callback)
{
    WorkQueue& queue
        = options.lane == DataTransferLane ? Internal::StorageReadBytesQueue() : Internal::StorageBytesQueue();
    return Internal::PostStorageWork(queue, dispatcher,
        [self = shared_from_this(), maximumBytes = options.maximumBytes](const CancellationToken& cancellation) {
            return Internal::ReadBytesWork(*self, maximumBytes, cancellation);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::WriteBytes(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> bytes,
    std::int32_t lane, StorageOperationCallback callback)
{
    WorkQueue& queue = lane == DataTransferLane ? Internal::StorageWriteBytesQueue() : Internal::StorageBytesQueue();
    return Internal::PostStorageWork(queue, dispatcher,
        [self = shared_from_this(), bytes = std::move(bytes)](const CancellationToken& cancellation) {
            return Internal::WriteBytesWork(*self, bytes, cancellation);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::GetEntries(const DispatcherHandle& dispatcher, StorageEntryOptions options,
    StorageCallback<std::vector<StorageFolderEntry>> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), options](const CancellationToken& cancellation) {
            return Internal::GetEntriesWork(*self, options, cancellation);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::Traverse(const DispatcherHandle& dispatcher,
    StorageFolderTraversalOptions options, StorageCallback<StorageFolderTraversalResult> callback)
{
    return Internal::PostStorageWork(Internal::StorageTraversalQueue(), dispatcher,
        [self = shared_from_this(), options](const CancellationToken& cancellation) {
            return Internal::TraverseWork(*self, options, cancellation);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::GetChild(const DispatcherHandle& dispatcher, std::string name,
    StorageCallback<StorageItem> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), name = std::move(name)](const CancellationToken&) {
            return Internal::GetChildWork(*self, name);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::CreateChildFile(const DispatcherHandle& dispatcher, std::string name,
    CreationCollisionOption option, StorageCallback<StorageItem> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), name = std::move(name), option](const CancellationToken&) {
            return Internal::CreateChildFileWork(*self, name, option);
        },
        std::move(callback));
}

AsyncOperation LocalStorageItemHandle::CreateChildFolder(const DispatcherHandle& dispatcher, std::string name,
    CreationCollisionOption option, StorageCallback<StorageItem> callback)
{
    return Internal::PostStorageWork(Internal::StorageItemQueue(), dispatcher,
        [self = shared_from_this(), name = std::move(name), option](const CancellationToken&) {
            return Internal::CreateChildFolderWork(*self, name, option);
        },
        std::move(callback));
}

} // namespace Tovalin
