#pragma once

// Ordinal (code-unit by code-unit) string search, as kernel32 offers it.
//
// With bIgnoreCase, both strings are compared after ICU's simple case
// folding of each code point (a surrogate pair folds as one code point; a
// code point whose folding would change its length in UTF-16 is left as it
// is, so positions stay those of the source). Windows uses its own
// uppercase table, which differs from Unicode's simple folding for a few
// code points (the dotless and dotted i, the Kelvin and Ångström signs,
// final sigma among them); those compare as Unicode folds them here.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr DWORD FIND_STARTSWITH = 0x00100000;
inline constexpr DWORD FIND_ENDSWITH = 0x00200000;
inline constexpr DWORD FIND_FROMSTART = 0x00400000;
inline constexpr DWORD FIND_FROMEND = 0x00800000;

// The index in the source of the first (FIND_FROMSTART) or last
// (FIND_FROMEND) match, or whether the source starts or ends with the
// value; -1 with ERROR_SUCCESS when there is none. -1 as a count means "up
// to the terminator". -1 with ERROR_INVALID_PARAMETER for a null string, a
// count below -1 or not exactly one of the four flags.
int FindStringOrdinal(DWORD findStringOrdinalFlags, LPCWSTR stringSource, int sourceCount, LPCWSTR stringValue,
    int valueCount, BOOL ignoreCase);
