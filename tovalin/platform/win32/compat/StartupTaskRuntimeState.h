#pragma once

// What the package identity and the startup task fake share inside the
// layer.

#include <optional>
#include <string>

namespace Win32Compat::Internal {

std::optional<std::u16string> CurrentPackageFullName();

} // namespace Win32Compat::Internal

namespace Win32Compat::Internal {

// Whether this thread is between RoInitialize and its RoUninitialize.
bool IsWindowsRuntimeInitializedOnThisThread();
// RoInitialize calls on all threads not yet matched by RoUninitialize.
int OutstandingWindowsRuntimeInitializations();

} // namespace Win32Compat::Internal
