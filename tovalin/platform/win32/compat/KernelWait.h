#pragma once

// Waiting on kernel objects, and the seam through which a thread's message
// queue waits on its own wake-up descriptor and kernel objects together.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD INFINITE = 0xFFFFFFFF;
inline constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
inline constexpr DWORD WAIT_ABANDONED = 0x00000080;
inline constexpr DWORD WAIT_ABANDONED_0 = 0x00000080;
inline constexpr DWORD WAIT_IO_COMPLETION = 0x000000C0;
inline constexpr DWORD WAIT_TIMEOUT = 0x00000102;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
inline constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

namespace Win32Compat::Internal {

// Waits as WaitForMultipleObjects(count, handles, FALSE, timeoutMs) does, and
// also ends with WAIT_OBJECT_0 + count when `descriptor` (when not negative)
// becomes readable first. The descriptor is only polled, never read.
DWORD WaitForAnyHandleOrDescriptor(DWORD count, const HANDLE* handles, int descriptor, DWORD timeoutMs);

} // namespace Win32Compat::Internal
