#include "tovalin/platform/win32/compat/HotKeyDelivery.h"

namespace Win32Compat::Internal {

bool DeliverHotKey(UINT, UINT)
{
    return false;
}

} // namespace Win32Compat::Internal
