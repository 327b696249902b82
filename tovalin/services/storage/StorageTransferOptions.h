#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Tovalin {

enum class StorageTransferOperation : std::int32_t {
    Copy = 0,
    Move = 1,
};

// What a transfer does when its target name is taken. The values differ
// from those of CreationCollisionOption.
enum class TransferCollisionOption : std::int32_t {
    FailIfExists = 0,
    ReplaceExisting = 1,
    GenerateUniqueName = 2,
};

struct StorageTransferOptions {
    StorageTransferOperation operation = StorageTransferOperation::Copy;
    TransferCollisionOption collisionOption = TransferCollisionOption::FailIfExists;
    std::string newName; // UTF-8; empty keeps the source's name
};

struct StorageTransferProgress {
    std::uint64_t bytesTransferred = 0;   // file content written so far; saturates
    std::optional<std::uint64_t> totalBytes; // only when the source is a file
    std::uint64_t itemsTransferred = 0;   // files, links and folders completed; saturates
    std::optional<std::uint64_t> totalItems; // 1 for a file or a link; never for a folder
};

using StorageTransferProgressHandler = std::function<void(const StorageTransferProgress&)>;

} // namespace Tovalin
