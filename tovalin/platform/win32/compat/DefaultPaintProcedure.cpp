#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"

#include "tovalin/platform/win32/compat/WinUser.h"
#include "tovalin/platform/win32/compat/WinUserPaint.h"

namespace Win32Compat::Internal {

bool DefaultPaintProcedure(HWND window, UINT message, WPARAM, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_PAINT: {
        // Validates the update region, so that an unhandled WM_PAINT does not come back.
        PAINTSTRUCT paint {};
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        result = 0;
        return true;
    }
    case WM_ERASEBKGND:
        // Classes have no background brush here: nothing is erased.
        result = 0;
        return true;
    case WM_SYNCPAINT:
        result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace Win32Compat::Internal
