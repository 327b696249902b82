#pragma once

// Test hooks of the directory-change reads. Not part of Win32.

namespace Win32Compat::Testing {

// The next directory-change read that completes with changes loses them, as
// when the system's own buffer overflows: it completes with
// ERROR_NOTIFY_ENUM_DIR and zero bytes.
void LoseNextDirectoryChanges();

// Clears a loss not yet spent.
void ResetDirectoryChanges();

} // namespace Win32Compat::Testing
