#pragma once

// What the platform's file pickers and known folders are asked with and
// answer with.

#include "tovalin/services/storage/StorageItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Tovalin {

// One entry of a picker's file-type list. Strings are UTF-8.
struct StoragePickerFileType {
    std::string label;
    // Wildcard patterns such as "*.png", handed to the system unchanged.
    std::vector<std::string> patterns;
    // Media types for platforms that filter by them; Windows filters by
    // patterns only.
    std::vector<std::string> mimeTypes;
};

struct FileOpenPickerOptions {
    std::string title;
    bool allowMultiple = false;
    std::vector<StoragePickerFileType> fileTypes;
    StorageFolder startFolder; // may be empty
};

struct FileSavePickerOptions {
    std::string title;
    std::string suggestedFileName;
    StorageFolder startFolder; // may be empty
    std::vector<StoragePickerFileType> fileTypes;
};

struct FolderPickerOptions {
    std::string title;
    bool allowMultiple = false;
    StorageFolder startFolder; // may be empty
};

enum class KnownStorageFolder : std::int32_t {
    Desktop = 0,
    Documents = 1,
    Downloads = 2,
    Music = 3,
    Pictures = 4,
    Videos = 5,
    Profile = 6, // the user's home folder
    Screenshots = 7,
};

// How a picker ended. Its own codes: a picker has no partial success, and
// its cancellation is the user's answer rather than a failure.
enum class StoragePickerStatus : std::int32_t {
    Success = 0, // at least one item
    Cancelled = 1, // the user dismissed the picker, or the operation was cancelled
    Failed = 6, // the picker could not run, or nothing usable was picked; no items
};

template <typename T>
struct StoragePickerResult {
    StoragePickerStatus status = StoragePickerStatus::Failed;
    std::vector<T> items;
};

} // namespace Tovalin
