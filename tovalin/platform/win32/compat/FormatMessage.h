#pragma once

// System message texts and the local heap they are handed out on.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdarg>
#include <cstddef>

using HLOCAL = HANDLE;
using SIZE_T = std::size_t;

inline constexpr UINT LMEM_FIXED = 0x0000;
inline constexpr UINT LMEM_ZEROINIT = 0x0040;
inline constexpr UINT LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// Fixed blocks only (a movable block is ERROR_INVALID_PARAMETER).
HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
// NULL on success, as on Windows.
HLOCAL LocalFree(HLOCAL memory);

inline constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
inline constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
inline constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
inline constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
inline constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;
inline constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000;
inline constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FF;

inline constexpr WORD LANG_NEUTRAL = 0x00;
inline constexpr WORD LANG_ENGLISH = 0x09;
inline constexpr WORD SUBLANG_NEUTRAL = 0x00;
inline constexpr WORD SUBLANG_DEFAULT = 0x01;
inline constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
inline constexpr WORD SUBLANG_ENGLISH_US = 0x01;

constexpr DWORD MAKELANGID(WORD primary, WORD sub)
{
    return static_cast<DWORD>(sub) << 10 | primary;
}

// FORMAT_MESSAGE_FROM_SYSTEM only, in English: the system's texts for the
// errors this layer reports, each ending in "\r\n" as Windows writes them
// (with FORMAT_MESSAGE_MAX_WIDTH_MASK the line break becomes a space).
// Other widths and inserts are not available (ERROR_INVALID_PARAMETER);
// an error without a text is ERROR_MR_MID_NOT_FOUND, a language other than
// neutral or English ERROR_RESOURCE_LANG_NOT_FOUND. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is really an LPWSTR* that
// receives a LocalAlloc block of at least `size` characters. Returns the
// characters stored without the terminator; 0 on failure.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
    va_list* arguments);
