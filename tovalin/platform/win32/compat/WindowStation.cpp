#include "tovalin/platform/win32/compat/WindowStation.h"

#include "tovalin/platform/win32/compat/CompatTesting.h"
#include "tovalin/platform/win32/compat/WinError.h"

#include <atomic>

struct HWINSTA__ {
    int unused;
};

namespace {

HWINSTA__ processWindowStation {};
std::atomic<bool> windowStationVisible {true};


} // namespace

HWINSTA GetProcessWindowStation()
{
    return &processWindowStation;
}

BOOL GetUserObjectInformationW(HANDLE object, int index, PVOID info, DWORD length, LPDWORD lengthNeeded)
{
    if (object != static_cast<HANDLE>(&processWindowStation))
        return FailWithLastError(ERROR_INVALID_HANDLE);
    if (index != UOI_FLAGS)
        return FailWithLastError(ERROR_INVALID_PARAMETER);
    if (lengthNeeded != nullptr)
        *lengthNeeded = sizeof(USEROBJECTFLAGS);
    if (info == nullptr || length < sizeof(USEROBJECTFLAGS))
        return FailWithLastError(ERROR_INSUFFICIENT_BUFFER);
    auto* flags = static_cast<USEROBJECTFLAGS*>(info);
    flags->fInherit = FALSE;
    flags->fReserved = FALSE;
    flags->dwFlags = windowStationVisible.load() ? WSF_VISIBLE : 0;
    return TRUE;
}

namespace Win32Compat::Testing {

void SetWindowStationVisible(bool visible)
{
    windowStationVisible.store(visible);
}

} // namespace Win32Compat::Testing
