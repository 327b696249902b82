#pragma once

// UTF-8 <-> UTF-16 conversion with the documented contract of the Windows
// calls: -1 as a length means "up to and including the terminator", a zero
// output size asks for the size needed, and failures return 0 with the
// reason in GetLastError. Only the UTF-8 code page is provided.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
inline constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH multiByteStr, int multiByteCount,
    LPWSTR wideCharStr, int wideCharCount);

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH wideCharStr, int wideCharCount,
    LPSTR multiByteStr, int multiByteCount, LPCCH defaultChar, LPBOOL usedDefaultChar);
