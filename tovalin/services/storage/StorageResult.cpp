/*
 * Turns error codes of the system or the standard library into the storage layer's status and
 * message. The code is compared with a table of portable conditions, and the message is the
 * error's own description behind an optional prefix.
 */
#include "tovalin/services/storage/StorageResult.h"

namespace Tovalin {

namespace {

struct ConditionStatus {
    std::errc condition;
    StorageStatus status;
};

// Checked in order; the first equivalent condition decides.
constexpr ConditionStatus ConditionStatuses[] = {
    {std::errc::no_such_file_or_directory, StorageStatus::NotFound},
    {std::errc::file_exists, StorageStatus::AlreadyExists},
    {std::errc::permission_denied, StorageStatus::AccessDenied},
    {std::errc::operation_not_permitted, StorageStatus::AccessDenied},
    {std::errc::read_only_file_system, StorageStatus::AccessDenied},
    {std::errc::invalid_argument, StorageStatus::InvalidArgument},
    {std::errc::filename_too_long, StorageStatus::InvalidArgument},
    {std::errc::operation_not_supported, StorageStatus::NotSupported},
    {std::errc::not_supported, StorageStatus::NotSupported},
    {std::errc::file_too_large, StorageStatus::LimitExceeded},
    {std::errc::value_too_large, StorageStatus::LimitExceeded},
    {std::errc::operation_canceled, StorageStatus::Cancelled},
};

} // namespace

StorageStatus ClassifyStorageError(const std::error_code& error)
{
    if (!error)
        return StorageStatus::Success;
    for (const ConditionStatus& entry : ConditionStatuses) {
        // Comparing an error_code with an errc asks the error categories whether they are
        // equivalent, so ENOENT in the system category matches no_such_file_or_directory.
        if (error == entry.condition)
            return entry.status;
    }
    // An error outside the table, such as io_error, ends up here; only its message still tells
    // which one it was.
    return StorageStatus::Failed;
}

std::string NotSupportedMessage(std::string_view operation)
{
    return std::string(operation) + " is not supported by this storage provider.";
}

StorageOperationResult StorageOperationResult::FromError(const std::error_code& error, std::string_view prefix)
{
    return {ClassifyStorageError(error), std::string(prefix) + error.message()};
}

} // namespace Tovalin
