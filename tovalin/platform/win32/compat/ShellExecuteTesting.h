#pragma once

// The layer's test interface for ShellExecuteW: what the program asked the
// shell to do, and what the shell answers. Not part of Win32.

#include "tovalin/platform/win32/compat/ShellExecute.h"

#include <optional>
#include <string>
#include <vector>

namespace Win32Compat::Testing {

// One ShellExecuteW or ShellExecuteExW call; a null string argument is recorded as none.
struct ShellExecuteRecord {
    HWND window = nullptr;
    std::optional<std::u16string> operation;
    std::optional<std::u16string> file;
    std::optional<std::u16string> parameters;
    std::optional<std::u16string> directory;
    int showCommand = 0;
    // ShellExecuteExW only: present with its fMask.
    std::optional<ULONG> mask;
};

// Requests so far, oldest first; taking them empties the record.
std::vector<ShellExecuteRecord> TakeShellExecuteRequests();

// What ShellExecuteW returns on the virtual desktop from now on: a value above 32 for success
// (default 42), 32 or less for a refusal.
void SetShellExecuteResult(INT_PTR result);

// Makes ShellExecuteExW fail from now on with this error (for example
// ERROR_ACCESS_DISABLED_BY_POLICY for a blocked file); 0 restores success.
void SetShellExecuteExError(DWORD error);

// Restores the default answer and clears the record. Part of ResetState().
void ResetShellExecute();

} // namespace Win32Compat::Testing
