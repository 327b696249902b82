#pragma once

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

// Stands for the files a payload offers; files are never copied into a payload.
// Shared as a constant object and read from any thread.
class IDataTransferFileSource {
public:
    virtual ~IDataTransferFileSource() = default;

    // Turns the offered files into storage items off the calling thread; the
    // callback receives them, or why not, on the dispatcher's thread.
    virtual AsyncOperation GetStorageItems(const DispatcherHandle& dispatcher, std::uint64_t maximumItems,
        std::function<void(StorageResult<std::vector<StorageItem>>)> callback) const = 0;

    // The offered files as native UTF-8 paths, at once.
    virtual StorageResult<std::vector<std::string>> GetNativePaths() const = 0;
};

// More paths than this cannot be handed to the platform as native files.
inline constexpr std::size_t MaxNativeTransferPaths = 4096;

// Local files or folders, fixed at construction; the paths are not examined here.
class LocalTransferFileSource final : public IDataTransferFileSource {
public:
    explicit LocalTransferFileSource(std::vector<std::string> paths) : m_paths(std::move(paths)) {}

    AsyncOperation GetStorageItems(const DispatcherHandle& dispatcher, std::uint64_t maximumItems,
        std::function<void(StorageResult<std::vector<StorageItem>>)> callback) const override;
    StorageResult<std::vector<std::string>> GetNativePaths() const override;
    const std::vector<std::string>& Paths() const noexcept { return m_paths; }

private:
    std::vector<std::string> m_paths;
};

// Why an offer has no usable files.
class FailedTransferFileSource final : public IDataTransferFileSource {
public:
    explicit FailedTransferFileSource(StorageOperationResult failure) : m_failure(std::move(failure)) {}

    AsyncOperation GetStorageItems(const DispatcherHandle& dispatcher, std::uint64_t maximumItems,
        std::function<void(StorageResult<std::vector<StorageItem>>)> callback) const override;
    StorageResult<std::vector<std::string>> GetNativePaths() const override;
    const StorageOperationResult& Failure() const noexcept { return m_failure; }

private:
    StorageOperationResult m_failure;
};

std::shared_ptr<const IDataTransferFileSource> MakeLocalTransferFileSource(std::vector<std::string> paths);
// Throws std::invalid_argument for a failure whose status is Success.
std::shared_ptr<const IDataTransferFileSource> MakeFailedTransferFileSource(StorageOperationResult failure);

} // namespace Tovalin
