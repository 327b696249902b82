#pragma once

// Global memory blocks, the currency of the clipboard and of drag and drop:
// a fixed block's handle is its address, a movable block's handle is not,
// and its address is reached through GlobalLock, which counts locks.

#include "tovalin/platform/win32/compat/WinTypes.h"

using SIZE_T = ULONG_PTR;
using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;
// GlobalFlags: the lock count is in the low byte.
inline constexpr UINT GMEM_LOCKCOUNT = 0x00FF;
inline constexpr UINT GMEM_DISCARDED = 0x4000;
inline constexpr UINT GMEM_INVALID_HANDLE = 0x8000;

// Null with ERROR_NOT_ENOUGH_MEMORY, or ERROR_INVALID_PARAMETER for unknown
// flags. A movable block of 0 bytes is made discarded.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address; null for an unknown handle (ERROR_INVALID_HANDLE)
// and for a discarded block (ERROR_DISCARDED). Movable blocks count locks.
LPVOID GlobalLock(HGLOBAL memory);
// Nonzero while the block stays locked; 0 with ERROR_SUCCESS once unlocked,
// with ERROR_NOT_LOCKED when it was not locked.
BOOL GlobalUnlock(HGLOBAL memory);
// 0 for an unknown handle (ERROR_INVALID_HANDLE) or a discarded block.
SIZE_T GlobalSize(HGLOBAL memory);
// Null on success; the handle itself on failure (ERROR_INVALID_HANDLE).
HGLOBAL GlobalFree(HGLOBAL memory);
// Lock count and GMEM_DISCARDED; GMEM_INVALID_HANDLE for an unknown handle.
UINT GlobalFlags(HGLOBAL memory);
