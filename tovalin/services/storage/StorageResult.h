#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

struct StorageOperationResult {
    StorageStatus status = StorageStatus::Success;
    std::string message; // UTF-8; empty on success

    static StorageOperationResult Succeeded() { return {}; }

    // Status from ClassifyStorageError; message the error's own description
    // after an optional prefix.
    static StorageOperationResult FromError(const std::error_code& error, std::string_view prefix = {});
};

// The outcome of an operation with a value: engaged for Success and
// PartialSuccess, empty for every other status.
template <typename T>
struct StorageResult {
    StorageStatus status = StorageStatus::Success;
    std::string message; // UTF-8; empty on success
    std::optional<T> value;
};

} // namespace Tovalin
