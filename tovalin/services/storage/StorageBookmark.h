#pragma once

// Capability tokens: an item's kind and local path as bytes, so that the
// item can be kept and restored later. A token carries no secret or
// signature: any well-formed byte string restores the item it names.

#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/services/storage/StorageItem.h"
#include "tovalin/services/storage/StorageResult.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tovalin {

struct StorageBookmark {
    std::vector<std::uint8_t> bytes;
};

// The token of a path and kind: the magic "Tovalin.LocalStorage.v2" with its
// terminating zero, the kind byte, then the path's bytes.
StorageBookmark MakeStorageBookmark(const std::string& path, StorageItemKind kind);

// The item a well-formed token names, made without looking at the file
// system; InvalidArgument for a malformed token, one whose path holds a NUL
// included.
StorageResult<StorageItem> ParseStorageBookmark(const std::vector<std::uint8_t>& token);

// Restores the item of a token on the storage item queue: NotFound when
// nothing of the token's kind is at its path any more.
AsyncOperation OpenBookmark(const DispatcherHandle& dispatcher, std::vector<std::uint8_t> token,
    std::function<void(StorageResult<StorageItem>)> callback);

namespace Internal {

StorageResult<StorageItem> OpenBookmarkWork(const std::vector<std::uint8_t>& token);

} // namespace Internal

} // namespace Tovalin
