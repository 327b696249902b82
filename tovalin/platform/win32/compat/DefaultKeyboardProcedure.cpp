#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"

namespace Win32Compat::Internal {

bool DefaultKeyboardProcedure(HWND, UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

} // namespace Win32Compat::Internal
