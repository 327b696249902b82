#pragma once

// Change notifications of a directory handle (CreateFileW with
// FILE_FLAG_BACKUP_SEMANTICS, and FILE_FLAG_OVERLAPPED for overlapped reads)
// over inotify. The first ReadDirectoryChangesW starts watching; from then
// on changes are kept between reads, as Windows buffers them, until the
// handle is closed. A rename inside the directory gives an old-name record
// followed by its new-name record; a move out of it is a removal, a move into
// it an addition. Changes that do not fit the buffer, or that the system
// could not keep, complete the read with ERROR_NOTIFY_ENUM_DIR and zero bytes.
// When the directory itself is removed, the read completes with
// ERROR_ACCESS_DENIED. CancelIoEx, and closing the handle, complete a pending
// read with ERROR_OPERATION_ABORTED.

#include "tovalin/platform/win32/compat/IoApi.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD FILE_LIST_DIRECTORY = 0x00000001;

inline constexpr DWORD FILE_NOTIFY_CHANGE_FILE_NAME = 0x00000001;
inline constexpr DWORD FILE_NOTIFY_CHANGE_DIR_NAME = 0x00000002;
inline constexpr DWORD FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x00000004;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SIZE = 0x00000008;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_WRITE = 0x00000010;
inline constexpr DWORD FILE_NOTIFY_CHANGE_LAST_ACCESS = 0x00000020;
inline constexpr DWORD FILE_NOTIFY_CHANGE_CREATION = 0x00000040;
inline constexpr DWORD FILE_NOTIFY_CHANGE_SECURITY = 0x00000100;

inline constexpr DWORD FILE_ACTION_ADDED = 0x00000001;
inline constexpr DWORD FILE_ACTION_REMOVED = 0x00000002;
inline constexpr DWORD FILE_ACTION_MODIFIED = 0x00000003;
inline constexpr DWORD FILE_ACTION_RENAMED_OLD_NAME = 0x00000004;
inline constexpr DWORD FILE_ACTION_RENAMED_NEW_NAME = 0x00000005;

// One record of a change buffer; records start on DWORD boundaries and the
// last one has NextEntryOffset 0. FileNameLength counts bytes, without a
// terminator.
struct FILE_NOTIFY_INFORMATION {
    DWORD NextEntryOffset;
    DWORD Action;
    DWORD FileNameLength;
    WCHAR FileName[1];
};
using PFILE_NOTIFY_INFORMATION = FILE_NOTIFY_INFORMATION*;

using LPOVERLAPPED_COMPLETION_ROUTINE = void (*)(DWORD errorCode, DWORD numberOfBytesTransfered,
    LPOVERLAPPED overlapped);

// The buffer must be DWORD-aligned (ERROR_NOACCESS). With an OVERLAPPED the
// call returns TRUE at once and the read completes later through its event,
// GetOverlappedResult or the handle's completion port; without one it waits
// for a change. Watching a subtree and completion routines are not available
// here (ERROR_NOT_SUPPORTED); one read may be pending per handle
// (ERROR_INVALID_PARAMETER for a second). The handle needs FILE_LIST_DIRECTORY
// access and must be a directory (ERROR_INVALID_PARAMETER).
BOOL ReadDirectoryChangesW(HANDLE directory, LPVOID buffer, DWORD bufferLength, BOOL watchSubtree,
    DWORD notifyFilter, LPDWORD bytesReturned, LPOVERLAPPED overlapped,
    LPOVERLAPPED_COMPLETION_ROUTINE completionRoutine);
