#pragma once

// The path of an open file or directory, in the layer's path form: the
// absolute POSIX path that CreateFileW accepts, with no volume prefix.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD FILE_NAME_NORMALIZED = 0x0;
inline constexpr DWORD FILE_NAME_OPENED = 0x8;
inline constexpr DWORD VOLUME_NAME_DOS = 0x0;
inline constexpr DWORD VOLUME_NAME_GUID = 0x1;
inline constexpr DWORD VOLUME_NAME_NT = 0x2;
inline constexpr DWORD VOLUME_NAME_NONE = 0x4;

// Where the file is now (links resolved, renames since the open followed),
// for FILE_NAME_NORMALIZED and FILE_NAME_OPENED alike. VOLUME_NAME_DOS and
// VOLUME_NAME_NONE give the same path; VOLUME_NAME_GUID and VOLUME_NAME_NT
// are not available (ERROR_NOT_SUPPORTED). Returns the length without the
// terminator, or, when the buffer is too small, the size needed with it;
// 0 on failure (ERROR_FILE_NOT_FOUND once the file has been deleted).
DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR filePath, DWORD filePathLength, DWORD flags);
