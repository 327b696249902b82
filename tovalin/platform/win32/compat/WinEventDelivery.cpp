#include "tovalin/platform/win32/compat/WinEventDelivery.h"

namespace Win32Compat::Internal {

void RaiseWinEvent(DWORD, HWND, LONG, LONG)
{
}

} // namespace Win32Compat::Internal
