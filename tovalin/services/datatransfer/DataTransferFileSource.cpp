#include "tovalin/services/datatransfer/DataTransferFileSource.h"

#include <stdexcept>
#include <system_error>

namespace Tovalin {

namespace {

std::string Describe(std::errc condition)
{
    return std::make_error_code(condition).message();
}

} // namespace

StorageResult<std::vector<std::string>> LocalTransferFileSource::GetNativePaths() const
{
    if (m_paths.size() > MaxNativeTransferPaths)
        return { StorageStatus::LimitExceeded, Describe(std::errc::file_too_large), std::nullopt };
    for (const std::string& path : m_paths) {
        if (path.empty() || path.find('\0') != std::string::npos)
            return { StorageStatus::InvalidArgument, Describe(std::errc::invalid_argument), std::nullopt };
    }
    return { StorageStatus::Success, {}, m_paths };
}

StorageResult<std::vector<std::string>> FailedTransferFileSource::GetNativePaths() const
{
    return { m_failure.status, m_failure.message, std::nullopt };
}

std::shared_ptr<const IDataTransferFileSource> MakeLocalTransferFileSource(std::vector<std::string> paths)
{
    return std::make_shared<const LocalTransferFileSource>(std::move(paths));
}

std::shared_ptr<const IDataTransferFileSource> MakeFailedTransferFileSource(StorageOperationResult failure)
{
    if (failure.status == StorageStatus::Success)
        throw std::invalid_argument("A failed file offer requires a failure status.");
    return std::make_shared<const FailedTransferFileSource>(std::move(failure));
}

} // namespace Tovalin
