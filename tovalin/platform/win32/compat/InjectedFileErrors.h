#pragma once

// Errors that tests ask file operations to report. CI runs as root on one
// file system, so permission, cross-device and full-disk failures cannot be
// produced for real; the layer's file calls, and the storage helpers that
// call POSIX directly, ask here first. Tests arm it through
// Win32Compat::Testing::InjectFileError. Syncs of files are recorded here
// too, so that tests can see what reached the disk before it was renamed.

#include <string_view>

namespace Win32Compat {

enum class FileOperation : int {
    Open,            // CreateFileW, open(2)
    Read,            // reads of file contents
    Write,           // WriteFile, write(2)
    Flush,           // FlushFileBuffers, fsync(2)
    Rename,          // SetFileInformationByHandle rename, MoveFileExW, rename(2)
    CreateDirectory, // CreateDirectoryW, mkdir(2)
    Remove,          // DeleteFileW, RemoveDirectoryW, unlink(2), rmdir(2)
    QueryStatus,     // GetFileAttributesW, GetFileInformationByHandleEx, lstat(2)
    SetAttributes,   // SetFileAttributesW, chmod(2)
    ReadDirectory,   // listing a folder's entries
    CreateLink,      // CreateSymbolicLinkW, symlink(2)
};

// The errno value the calling operation must fail with, or 0 to go ahead.
// `path` is the UTF-8 path the call works on (empty when it has none).
// Costs one relaxed atomic load while nothing is armed.
int TakeInjectedFileError(FileOperation operation, std::string_view path) noexcept;

// Notes that the file at `path` was flushed to disk (FlushFileBuffers,
// fsync(2)); Win32Compat::Testing::TakeSyncedFiles reads the record.
void RecordFileSynced(std::string_view path);

} // namespace Win32Compat
