#pragma once

// The status an OVERLAPPED record keeps in Internal, as the kernel keeps it,
// shared by every kind of overlapped I/O of the layer. Internal to the layer.

#include "tovalin/platform/win32/compat/WinTypes.h"

namespace Win32Compat::Internal {

ULONG_PTR OverlappedStatusFromError(DWORD error);
DWORD ErrorFromOverlappedStatus(ULONG_PTR status);

} // namespace Win32Compat::Internal
