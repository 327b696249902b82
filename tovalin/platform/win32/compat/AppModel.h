#pragma once

// Package identity. This platform installs nothing as a package, so a
// process has no identity unless a test gives it one
// (Win32Compat::Testing::SetPackageFullName in StartupTaskTesting.h).

#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>

using UINT32 = std::uint32_t;
using PWSTR = WCHAR*;

// APPMODEL_ERROR_NO_PACKAGE without an identity; otherwise the name's
// length with its terminator in *packageFullNameLength, and the name when
// the buffer holds it (ERROR_INSUFFICIENT_BUFFER when it does not).
LONG GetCurrentPackageFullName(UINT32* packageFullNameLength, PWSTR packageFullName);
