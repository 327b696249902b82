/*
 * Finds a module handle by name or by an address inside a loaded image, after refusing unknown or
 * conflicting flags.
 */
#include "tovalin/platform/win32/compat/SystemInfo.h"
#include "tovalin/platform/win32/compat/WinError.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"

#include <dlfcn.h>

BOOL GetModuleHandleExW(DWORD flags, LPCWSTR moduleName, HMODULE* module)
{
    constexpr DWORD knownFlags = GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT
        | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS;
    if (module == nullptr)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    *module = nullptr;
    // Pinning and leaving the count unchanged exclude each other, though each is accepted alone.
    const bool pinAndUnchanged = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0
        && (flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT) != 0;
    if ((flags & ~knownFlags) != 0 || pinAndUnchanged)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if ((flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
        // Module handles carry no reference count here: pinning changes nothing.
        *module = GetModuleHandleW(moduleName);
        return *module != nullptr ? TRUE : FALSE;
    }
    // Here moduleName is an address, not a string. The dladdr call only tells whether a loaded
    // image contains it; every hit yields the handle that GetModuleHandleW gives for null.
    Dl_info image {};
    if (moduleName == nullptr || dladdr(reinterpret_cast<const void*>(moduleName), &image) == 0)
        return FailWithLastError(ERROR_MOD_NOT_FOUND);
    *module = GetModuleHandleW(nullptr);
    return TRUE;
}
