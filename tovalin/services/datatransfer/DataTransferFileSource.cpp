/*
 * Implements the two kinds of file offer: a fixed list of local paths, and a stored failure that
 * answers each request with its own status and message. Local paths within the item limit are
 * turned into storage items by work on the data transfer queue, while refusals and failed offers
 * complete at once through the same dispatcher and callback.
 */
#include "tovalin/services/datatransfer/DataTransferFileSource.h"

#include "tovalin/services/storage/StorageItemWork.h"
#include "tovalin/services/storage/StoragePipeline.h"

#include <stdexcept>
#include <system_error>

namespace Tovalin {

namespace {

std::string Describe(std::errc condition)
{
    return std::make_error_code(condition).message();
}

} // namespace

AsyncOperation LocalTransferFileSource::GetStorageItems(const DispatcherHandle& dispatcher, std::uint64_t maximumItems,
    std::function<void(StorageResult<std::vector<StorageItem>>)> callback) const
{
    using Items = StorageResult<std::vector<StorageItem>>;
    // Tested before any work is queued, so an oversized request examines no path. The limit is
    // inclusive: with maximumItems 10, ten paths go on and eleven fail.
    if (m_paths.size() > maximumItems)
        return Internal::CompleteImmediately<Items>(dispatcher, Items::FromError(std::errc::file_too_large),
            std::move(callback));
    // The work keeps its own copy: the source need not outlive the request.
    return Internal::PostStorageWork<Items>(Internal::StorageDataTransferQueue(), dispatcher,
        [paths = m_paths](const CancellationToken& cancellation) {
            return Internal::GetStorageItemsWork(paths, cancellation);
        },
        std::move(callback));
}

StorageResult<std::vector<std::string>> LocalTransferFileSource::GetNativePaths() const
{
    if (m_paths.size() > MaxNativeTransferPaths)
        return { StorageStatus::LimitExceeded, Describe(std::errc::file_too_large), std::nullopt };
    for (const std::string& path : m_paths) {
        // A native call that takes a C string would stop at an embedded NUL and name a different
        // file. One such path, or an empty one, fails the whole list rather than being skipped.
        if (path.empty() || path.find('\0') != std::string::npos)
            return { StorageStatus::InvalidArgument, Describe(std::errc::invalid_argument), std::nullopt };
    }
    return { StorageStatus::Success, {}, m_paths };
}

AsyncOperation FailedTransferFileSource::GetStorageItems(const DispatcherHandle& dispatcher, std::uint64_t,
    std::function<void(StorageResult<std::vector<StorageItem>>)> callback) const
{
    using Items = StorageResult<std::vector<StorageItem>>;
    return Internal::CompleteImmediately<Items>(dispatcher, Items::Failure(m_failure.status, m_failure.message),
        std::move(callback));
}

StorageResult<std::vector<std::string>> FailedTransferFileSource::GetNativePaths() const
{
    // The missing value goes with the failure status, which DataTransfer::ExportNativeFiles turns
    // into its code.
    return { m_failure.status, m_failure.message, std::nullopt };
}

std::shared_ptr<const IDataTransferFileSource> MakeLocalTransferFileSource(std::vector<std::string> paths)
{
    return std::make_shared<const LocalTransferFileSource>(std::move(paths));
}

std::shared_ptr<const IDataTransferFileSource> MakeFailedTransferFileSource(StorageOperationResult failure)
{
    // With a Success status, ExportNativeFiles would report code 0 for an offer that has no paths.
    if (failure.status == StorageStatus::Success)
        throw std::invalid_argument("A failed file offer requires a failure status.");
    return std::make_shared<const FailedTransferFileSource>(std::move(failure));
}

} // namespace Tovalin
