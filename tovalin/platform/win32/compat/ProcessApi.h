#pragma once

// Process identity and its Terminal Services session.

#include "tovalin/platform/win32/compat/WinTypes.h"

DWORD GetCurrentProcessId();

// The user's login session (the kernel's audit session id of the process,
// or 1, Windows' first interactive session, when the kernel keeps none).
// ERROR_INVALID_PARAMETER for a process that does not exist.
BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);
