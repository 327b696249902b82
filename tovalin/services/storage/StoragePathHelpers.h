#pragma once

// Small file-system helpers shared by the item operations, transfers and
// folder enumeration. Statuses are read without following a final link;
// errors are portable (errno) or Windows error codes, classified alike.

#include "tovalin/platform/win32/compat/InjectedFileErrors.h"
#include "tovalin/services/storage/StorageItemKind.h"

#include <cstdint>
#include <dirent.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace Tovalin::Internal {

// The UTF-8 path as a file-system path; text that is not valid UTF-8 throws
// std::system_error, as the conversion to the system's UTF-16 does.
std::filesystem::path ToFileSystemPath(const std::string& utf8);

StorageItemKind KindOfStatus(const std::filesystem::file_status& status);

// The status of the path itself, never of what a final link points to.
std::error_code QueryLinkStatus(const std::filesystem::path& path, std::filesystem::file_status& status);

// No such file, or a folder on the way is not a folder.
bool IsMissing(const std::error_code& error);

// Whether something exists at the path; a missing path is no error.
bool PathExists(const std::filesystem::path& path, std::error_code& error);

// Both paths name the same object (device and inode of the paths
// themselves). A missing path is the same as nothing, without error.
bool IsSameObject(const std::filesystem::path& first, const std::filesystem::path& second, std::error_code& error);

// Starts iterating the folder's entries (honouring an injected read error).
std::error_code OpenEnumeration(const std::filesystem::path& folder, std::filesystem::directory_iterator& entries);

// The path with its last component and the separators before it dropped; a
// path that ends in separators loses only those; a root is its own parent;
// one relative component has an empty parent.
std::string LexicalParent(const std::string& path);

// A rename that never replaces and never copies: a move to another file
// system is EXDEV, a taken destination EEXIST.
std::error_code MoveWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

// `folder / name` when free, else the first free "stem (n).ext" with n from
// 2; a folder's name has no extension. EEXIST after 999,999 tries.
std::filesystem::path MakeUniqueChildPath(const std::filesystem::path& folder, const std::string& name,
    StorageItemKind kind, std::error_code& error);

// The stored target of a symbolic link, with '\' made '/'.
std::optional<std::string> ReadLinkTarget(const std::filesystem::path& link, std::error_code& error);

// The last-write time of a status, in nanoseconds since 1970-01-01 UTC.
std::int64_t LastWriteNanoseconds(const struct stat& status);

// The error of a failed POSIX call, or the injected one.
std::error_code ErrnoError(int value);

// The next child's name in an open folder, "." and ".." skipped; false at
// the end or on an error (then in `error`).
bool NextFolderEntryName(DIR* directory, std::string& name, std::error_code& error);

// The error a test injected for the operation on the path, else none.
std::error_code InjectedError(Win32Compat::FileOperation operation, const std::filesystem::path& path);

} // namespace Tovalin::Internal
