#pragma once

// Kernel object handles. Files, events, mutexes and pipe ends share one
// handle table, so CloseHandle closes any of them and a handle of one kind
// passed where another is expected fails with ERROR_INVALID_HANDLE.

#include "tovalin/platform/win32/compat/WinTypes.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

BOOL CloseHandle(HANDLE object);
