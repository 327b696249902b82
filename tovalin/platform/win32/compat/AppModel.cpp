/*
 * Reports the process's package name with the Win32 two-call pattern: a first call learns the
 * size, a second fills a buffer of at least that size.
 */
#include "tovalin/platform/win32/compat/AppModel.h"

#include "tovalin/platform/win32/compat/StartupTaskRuntimeState.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <cstring>

LONG GetCurrentPackageFullName(UINT32* packageFullNameLength, PWSTR packageFullName)
{
    if (packageFullNameLength == nullptr)
        return static_cast<LONG>(ERROR_INVALID_PARAMETER);
    const std::optional<std::u16string> name = Win32Compat::Internal::CurrentPackageFullName();
    if (!name)
        return static_cast<LONG>(APPMODEL_ERROR_NO_PACKAGE);
    // Counts WCHARs including the terminator: a name of 10 characters needs 11, and a capacity of
    // 10 is refused with 11 reported.
    const auto needed = static_cast<UINT32>(name->size() + 1);
    if (packageFullName == nullptr || *packageFullNameLength < needed) {
        *packageFullNameLength = needed;
        return static_cast<LONG>(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(packageFullName, name->c_str(), needed * sizeof(WCHAR));
    *packageFullNameLength = needed;
    return static_cast<LONG>(ERROR_SUCCESS);
}
