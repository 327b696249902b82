#pragma once

// Process environment, executable path and temporary folder.
//
// The Windows folder variables are answered from their Linux counterparts
// unless the environment sets them itself: LOCALAPPDATA is $XDG_DATA_HOME
// (default ~/.local/share), APPDATA is $XDG_CONFIG_HOME (default ~/.config)
// and TEMP is the user's own temporary folder: $TMPDIR when only this user
// can enter it, else "tovalin-<uid>" made private inside $TMPDIR (default
// /tmp). As on Windows, these folders are never shared with other users: a
// user without a home folder gets them below $XDG_RUNTIME_DIR (when private)
// or below that temporary folder, and a folder of that name that someone
// else made or opened up leaves the variable unanswered.

#include "tovalin/platform/win32/compat/WinTypes.h"

// Length without the terminator on success; the size needed, terminator
// included, when the buffer is too small; 0 with ERROR_ENVVAR_NOT_FOUND when
// the variable is not set (0 with ERROR_SUCCESS when it is set but empty).
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size);

// Only the executable (a null module) is known. A name that does not fit is
// cut to size - 1 units and terminated; the result is then `size` with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);

// TMP, else TEMP, with a trailing separator. Same length conventions as
// GetEnvironmentVariableW; 0 with the reason as the last error when the
// user has no private temporary folder.
DWORD GetTempPath2W(DWORD bufferLength, LPWSTR buffer);
