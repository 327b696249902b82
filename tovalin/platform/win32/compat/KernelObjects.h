#pragma once

// Kernel object handles. Files, events, mutexes and pipe ends share one
// handle table, so CloseHandle closes any of them and a handle of one kind
// passed where another is expected fails with ERROR_INVALID_HANDLE.

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <string>

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using PSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

BOOL CloseHandle(HANDLE object);

namespace Win32Compat {

// Named events, mutexes and pipes live in the user's private object folder.
// When the last named object this thread asked for failed because that folder
// is not private (ERROR_ACCESS_DENIED), this says which folder and why, e.g.
// "the folder /run/user/1000/tovalin-objects is writable by others"; empty
// otherwise. Windows has no such folder, so it has no such text.
std::string PrivateObjectFolderProblem();

} // namespace Win32Compat
