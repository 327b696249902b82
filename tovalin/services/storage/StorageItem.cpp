/*
 * Gives the item types their behaviour by passing calls on to the shared provider handle. A null
 * handle is a legal state that the calls answer in different ways: asking for the kind throws, the
 * name and path come back empty, and reads and writes deliver a failed result to the callback. The
 * file and folder constructors check the handle's kind before the base class takes it.
 */
#include "tovalin/services/storage/StorageItem.h"

#include "tovalin/services/storage/IStorageItemHandle.h"
#include "tovalin/services/storage/StoragePipeline.h"

#include <stdexcept>

namespace Tovalin {

namespace {

constexpr const char* EmptyCapabilityMessage = "The storage capability is empty.";

// A null handle passes, which makes an empty file or folder capability. Any other handle is asked
// for its kind once, at construction.
std::shared_ptr<IStorageItemHandle> RequireKind(std::shared_ptr<IStorageItemHandle> handle, StorageItemKind kind,
    const char* refusal)
{
    if (handle != nullptr && handle->GetKind() != kind)
        throw std::invalid_argument(refusal);
    return handle;
}

} // namespace

StorageItemKind StorageItem::GetKind() const
{
    // An empty item has no kind to report, so callers that may hold one must test IsEmpty first.
    if (m_handle == nullptr)
        throw std::logic_error(EmptyCapabilityMessage);
    return m_handle->GetKind();
}

std::string StorageItem::GetName() const
{
    return m_handle != nullptr ? m_handle->GetName() : std::string();
}

std::optional<std::string> StorageItem::TryGetNativePath() const
{
    return m_handle != nullptr ? m_handle->TryGetNativePath() : std::nullopt;
}

StorageFile::StorageFile(std::shared_ptr<IStorageItemHandle> handle)
    : StorageItem(RequireKind(std::move(handle), StorageItemKind::File,
        "StorageFile requires a provider handle whose kind is File."))
{
}

AsyncOperation StorageFile::ReadBytes(const DispatcherHandle& dispatcher, StorageReadBytesOptions options,
    std::function<void(StorageResult<std::vector<std::uint8_t>>)> callback) const
{
    // The failure goes through the callback instead of an exception, so callers handle it where
    // they handle every other result.
    if (m_handle == nullptr) {
        return Internal::CompleteImmediately(dispatcher,
            StorageResult<std::vector<std::uint8_t>>::Failure(StorageStatus::Failed, EmptyCapabilityMessage),
            std::move(callback));
    }
    return m_handle->ReadBytes(dispatcher, options, std::move(callback));
}

AsyncOperation StorageFile::WriteBytes(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> bytes,
    std::int32_t lane, std::function<void(StorageOperationResult)> callback) const
{
    if (m_handle == nullptr) {
        return Internal::CompleteImmediately(dispatcher,
            StorageOperationResult::Failure(StorageStatus::Failed, EmptyCapabilityMessage), std::move(callback));
    }
    return m_handle->WriteBytes(dispatcher, std::move(bytes), lane, std::move(callback));
}

StorageFolder::StorageFolder(std::shared_ptr<IStorageItemHandle> handle)
    : StorageItem(RequireKind(std::move(handle), StorageItemKind::Folder,
        "StorageFolder requires a provider handle whose kind is Folder."))
{
}

} // namespace Tovalin
