#pragma once

// The process's window station and the flags of user objects.

#include "tovalin/platform/win32/compat/WinTypes.h"

inline constexpr int UOI_FLAGS = 1;
inline constexpr DWORD WSF_VISIBLE = 0x0001;

struct USEROBJECTFLAGS {
    BOOL fInherit;
    BOOL fReserved;
    DWORD dwFlags;
};

// The interactive window station of the session; never null.
HWINSTA GetProcessWindowStation();

// Only UOI_FLAGS of the process's window station is answered. A buffer
// smaller than USEROBJECTFLAGS fails with ERROR_INSUFFICIENT_BUFFER and
// reports the size needed.
BOOL GetUserObjectInformationW(HANDLE object, int index, PVOID info, DWORD length, LPDWORD lengthNeeded);
