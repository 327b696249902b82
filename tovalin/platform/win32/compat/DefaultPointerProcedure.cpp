#include "tovalin/platform/win32/compat/DefaultWindowProcedures.h"

#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserHooks.h"
#include "tovalin/platform/win32/compat/WinUserPointer.h"
#include "tovalin/platform/win32/compat/WinUser.h"

namespace Win32Compat::Internal {

namespace {

// The classic mouse message a mouse-type pointer frame stands for.
UINT ClassicMouseMessageOf(UINT message, POINTER_BUTTON_CHANGE_TYPE change)
{
    if (message == WM_POINTERUPDATE)
        return WM_MOUSEMOVE;
    switch (change) {
    case POINTER_CHANGE_FIRSTBUTTON_DOWN: return WM_LBUTTONDOWN;
    case POINTER_CHANGE_FIRSTBUTTON_UP: return WM_LBUTTONUP;
    case POINTER_CHANGE_SECONDBUTTON_DOWN: return WM_RBUTTONDOWN;
    case POINTER_CHANGE_SECONDBUTTON_UP: return WM_RBUTTONUP;
    case POINTER_CHANGE_THIRDBUTTON_DOWN: return WM_MBUTTONDOWN;
    case POINTER_CHANGE_THIRDBUTTON_UP: return WM_MBUTTONUP;
    case POINTER_CHANGE_FOURTHBUTTON_DOWN:
    case POINTER_CHANGE_FIFTHBUTTON_DOWN: return WM_XBUTTONDOWN;
    case POINTER_CHANGE_FOURTHBUTTON_UP:
    case POINTER_CHANGE_FIFTHBUTTON_UP: return WM_XBUTTONUP;
    default: return message == WM_POINTERDOWN ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    }
}

WPARAM MouseKeysOfPointer(const POINTER_INFO& info)
{
    WPARAM keys = 0;
    if ((info.pointerFlags & POINTER_FLAG_FIRSTBUTTON) != 0)
        keys |= MK_LBUTTON;
    if ((info.pointerFlags & POINTER_FLAG_SECONDBUTTON) != 0)
        keys |= MK_RBUTTON;
    if ((info.pointerFlags & POINTER_FLAG_THIRDBUTTON) != 0)
        keys |= MK_MBUTTON;
    if ((info.pointerFlags & POINTER_FLAG_FOURTHBUTTON) != 0)
        keys |= MK_XBUTTON1;
    if ((info.pointerFlags & POINTER_FLAG_FIFTHBUTTON) != 0)
        keys |= MK_XBUTTON2;
    return keys;
}

LPARAM DefaultPointerLParam(POINT point)
{
    return static_cast<LPARAM>(
        static_cast<DWORD>(static_cast<WORD>(point.x)) | (static_cast<DWORD>(static_cast<WORD>(point.y)) << 16));
}

// The parent of a child window; null for top-level windows.
HWND ParentOfChild(HWND window)
{
    if ((static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)) & WS_CHILD) == 0)
        return nullptr;
    return GetParent(window);
}

} // namespace

// A mouse-type pointer message the window left to DefWindowProcW becomes the
// classic mouse message, sent to the same window.
bool DefaultPointerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // A child asks its parent first; a top-level window activates.
    if (message == WM_MOUSEACTIVATE) {
        HWND parent = ParentOfChild(window);
        result = parent != nullptr ? SendMessageW(parent, message, wParam, lParam) : 0;
        if (result == 0)
            result = MA_ACTIVATE;
        return true;
    }
    // A child whose parent sets the cursor leaves it; nothing else is set here.
    if (message == WM_SETCURSOR) {
        HWND parent = ParentOfChild(window);
        result = parent != nullptr ? SendMessageW(parent, message, wParam, lParam) : FALSE;
        return true;
    }
    // Wheels go up the parent chain until a window handles them.
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL) {
        HWND parent = ParentOfChild(window);
        result = parent != nullptr ? SendMessageW(parent, message, wParam, lParam) : 0;
        return true;
    }
    if (message != WM_POINTERUPDATE && message != WM_POINTERDOWN && message != WM_POINTERUP)
        return false;
    POINTER_INFO info {};
    if (!GetPointerInfo(GET_POINTERID_WPARAM(wParam), &info) || info.pointerType != PT_MOUSE)
        return false;
    const UINT classic = ClassicMouseMessageOf(message, info.ButtonChangeType);
    POINT client = info.ptPixelLocation;
    ScreenToClient(window, &client);
    WPARAM keys = MouseKeysOfPointer(info);
    if (classic == WM_XBUTTONDOWN || classic == WM_XBUTTONUP) {
        const bool fourth = info.ButtonChangeType == POINTER_CHANGE_FOURTHBUTTON_DOWN
            || info.ButtonChangeType == POINTER_CHANGE_FOURTHBUTTON_UP;
        keys |= static_cast<WPARAM>(fourth ? XBUTTON1 : XBUTTON2) << 16;
    }
    SendMessageW(window, classic, keys, DefaultPointerLParam(client));
    result = 0;
    return true;
}

} // namespace Win32Compat::Internal
