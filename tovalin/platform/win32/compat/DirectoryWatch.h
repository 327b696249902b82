#pragma once

// What the file handles lend the directory-change reads. Internal to the layer.

#include "tovalin/platform/win32/compat/KernelObjectTable.h"

#include <memory>
#include <optional>

namespace Win32Compat::Internal {

struct FileHandleView {
    std::shared_ptr<KernelObject> object;
    int descriptor = -1;
    DWORD access = 0;
};

// A file or directory handle's object, open descriptor and granted access;
// none for handles of other kinds.
std::optional<FileHandleView> ViewFileHandle(HANDLE handle);

// A file handle is being closed: its pending change read completes with
// ERROR_OPERATION_ABORTED and its watch ends. Takes the kernel lock.
void EndDirectoryWatch(KernelObject& object);

// GetOverlappedResult and CancelIoEx for a handle with directory-change reads;
// none when the handle has none, so that the caller handles it.
std::optional<BOOL> DirectoryOverlappedResult(HANDLE handle, LPOVERLAPPED overlapped, LPDWORD bytes, BOOL wait);
std::optional<BOOL> CancelDirectoryRead(HANDLE handle, LPOVERLAPPED overlapped);

} // namespace Win32Compat::Internal
