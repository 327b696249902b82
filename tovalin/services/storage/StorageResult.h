#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace Tovalin {

// The outcome of a storage operation; storage failures are results, not exceptions.
enum class StorageStatus : std::int32_t {
    Success = 0,
    PartialSuccess = 1,
    NotFound = 2,
    AlreadyExists = 3,
    AccessDenied = 4,
    InvalidArgument = 5,
    NotSupported = 6,
    LimitExceeded = 7,
    Cancelled = 8,
    Failed = 9,
};

// Maps a system or portable error to a status by equivalence with the
// portable conditions, so Windows errors and errno values classify alike.
StorageStatus ClassifyStorageError(const std::error_code& error);

// "<operation> is not supported by this storage provider."
std::string NotSupportedMessage(std::string_view operation);

struct StorageOperationResult {
    StorageStatus status = StorageStatus::Success;
    std::string message; // UTF-8; empty on success

    static StorageOperationResult Succeeded() { return {}; }
    static StorageOperationResult Failure(StorageStatus status, std::string message)
    {
        return {status, std::move(message)};
    }

    // Status from ClassifyStorageError; message the error's own description
    // after an optional prefix.
    static StorageOperationResult FromError(const std::error_code& error, std::string_view prefix = {});

    static StorageOperationResult NotSupported(std::string_view operation)
    {
        return {StorageStatus::NotSupported, NotSupportedMessage(operation)};
    }
};

// The outcome of an operation with a value: engaged for Success and
// PartialSuccess, empty for every other status. Moved along, never copied.
template <typename T>
struct StorageResult {
    StorageStatus status = StorageStatus::Success;
    std::string message; // UTF-8; empty on success
    std::optional<T> value;

    static StorageResult Succeeded(T value) { return {StorageStatus::Success, {}, std::move(value)}; }

    static StorageResult PartiallySucceeded(std::string message, T value)
    {
        return {StorageStatus::PartialSuccess, std::move(message), std::move(value)};
    }

    // Without a value, whatever the status.
    static StorageResult Failure(StorageStatus status, std::string message)
    {
        return {status, std::move(message), std::nullopt};
    }

    static StorageResult FromError(const std::error_code& error)
    {
        return {ClassifyStorageError(error), error.message(), std::nullopt};
    }

    static StorageResult FromError(std::errc condition) { return FromError(std::make_error_code(condition)); }

    static StorageResult NotSupported(std::string_view operation)
    {
        return {StorageStatus::NotSupported, NotSupportedMessage(operation), std::nullopt};
    }
};

} // namespace Tovalin
