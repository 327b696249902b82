#pragma once

// Mouse and pointer input: the classic mouse messages a window receives,
// capture, leave and hover tracking, double clicks, the message clock and the
// pen and touch pointer records; standard cursors and cursors from files.

#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/WinUserIcons.h"

#include <cstdint>

// INT32 is left undeclared: libjpeg's headers, which share translation
// units with this one in unity builds, declare it as long.
using UINT32 = std::uint32_t;
using UINT64 = std::uint64_t;

// Cursor, activation and capture messages.
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_MOUSEACTIVATE = 0x0021;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;

// Answers to WM_MOUSEACTIVATE.
inline constexpr LRESULT MA_ACTIVATE = 1;
inline constexpr LRESULT MA_ACTIVATEANDEAT = 2;
inline constexpr LRESULT MA_NOACTIVATE = 3;
inline constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// The class style that lets a window's client area get double clicks.
inline constexpr UINT CS_DBLCLKS = 0x0008;

// Client double clicks (WM_LBUTTONDBLCLK is with the notification area's
// messages), for windows whose class has CS_DBLCLKS.
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_XBUTTONDBLCLK = 0x020D;

// Key and button state in the wParam of client mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;
inline constexpr WPARAM MK_XBUTTON1 = 0x0020;
inline constexpr WPARAM MK_XBUTTON2 = 0x0040;

// Leave and hover tracking.
inline constexpr UINT WM_NCMOUSEHOVER = 0x02A0;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;

inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_NONCLIENT = 0x00000010;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// Pointer messages: the low word of wParam is the pointer id, the high word
// the pointer flags' low 16 bits; lParam is the screen point.
inline constexpr UINT WM_NCPOINTERUPDATE = 0x0241;
inline constexpr UINT WM_NCPOINTERDOWN = 0x0242;
inline constexpr UINT WM_NCPOINTERUP = 0x0243;
inline constexpr UINT WM_POINTERUPDATE = 0x0245;
inline constexpr UINT WM_POINTERDOWN = 0x0246;
inline constexpr UINT WM_POINTERUP = 0x0247;
inline constexpr UINT WM_POINTERENTER = 0x0249;
inline constexpr UINT WM_POINTERLEAVE = 0x024A;
inline constexpr UINT WM_POINTERACTIVATE = 0x024B;
inline constexpr UINT WM_POINTERCAPTURECHANGED = 0x024C;
inline constexpr UINT WM_POINTERWHEEL = 0x024E;
inline constexpr UINT WM_POINTERHWHEEL = 0x024F;

// Answers to WM_POINTERACTIVATE.
inline constexpr LRESULT PA_ACTIVATE = 1;
inline constexpr LRESULT PA_NOACTIVATE = 3;

inline WORD GET_POINTERID_WPARAM(WPARAM wParam)
{
    return static_cast<WORD>(wParam & 0xFFFF);
}

using POINTER_INPUT_TYPE = DWORD;
inline constexpr POINTER_INPUT_TYPE PT_POINTER = 1;
inline constexpr POINTER_INPUT_TYPE PT_TOUCH = 2;
inline constexpr POINTER_INPUT_TYPE PT_PEN = 3;
inline constexpr POINTER_INPUT_TYPE PT_MOUSE = 4;
inline constexpr POINTER_INPUT_TYPE PT_TOUCHPAD = 5;

using POINTER_FLAGS = UINT32;
inline constexpr POINTER_FLAGS POINTER_FLAG_NONE = 0x00000000;
inline constexpr POINTER_FLAGS POINTER_FLAG_NEW = 0x00000001;
inline constexpr POINTER_FLAGS POINTER_FLAG_INRANGE = 0x00000002;
inline constexpr POINTER_FLAGS POINTER_FLAG_INCONTACT = 0x00000004;
inline constexpr POINTER_FLAGS POINTER_FLAG_FIRSTBUTTON = 0x00000010;
inline constexpr POINTER_FLAGS POINTER_FLAG_SECONDBUTTON = 0x00000020;
inline constexpr POINTER_FLAGS POINTER_FLAG_THIRDBUTTON = 0x00000040;
inline constexpr POINTER_FLAGS POINTER_FLAG_FOURTHBUTTON = 0x00000080;
inline constexpr POINTER_FLAGS POINTER_FLAG_FIFTHBUTTON = 0x00000100;
inline constexpr POINTER_FLAGS POINTER_FLAG_PRIMARY = 0x00002000;
inline constexpr POINTER_FLAGS POINTER_FLAG_CONFIDENCE = 0x00004000;
inline constexpr POINTER_FLAGS POINTER_FLAG_CANCELED = 0x00008000;
inline constexpr POINTER_FLAGS POINTER_FLAG_DOWN = 0x00010000;
inline constexpr POINTER_FLAGS POINTER_FLAG_UPDATE = 0x00020000;
inline constexpr POINTER_FLAGS POINTER_FLAG_UP = 0x00040000;
inline constexpr POINTER_FLAGS POINTER_FLAG_WHEEL = 0x00080000;
inline constexpr POINTER_FLAGS POINTER_FLAG_HWHEEL = 0x00100000;
inline constexpr POINTER_FLAGS POINTER_FLAG_CAPTURECHANGED = 0x00200000;
inline constexpr POINTER_FLAGS POINTER_FLAG_HASTRANSFORM = 0x00400000;

enum POINTER_BUTTON_CHANGE_TYPE {
    POINTER_CHANGE_NONE = 0,
    POINTER_CHANGE_FIRSTBUTTON_DOWN = 1,
    POINTER_CHANGE_FIRSTBUTTON_UP = 2,
    POINTER_CHANGE_SECONDBUTTON_DOWN = 3,
    POINTER_CHANGE_SECONDBUTTON_UP = 4,
    POINTER_CHANGE_THIRDBUTTON_DOWN = 5,
    POINTER_CHANGE_THIRDBUTTON_UP = 6,
    POINTER_CHANGE_FOURTHBUTTON_DOWN = 7,
    POINTER_CHANGE_FOURTHBUTTON_UP = 8,
    POINTER_CHANGE_FIFTHBUTTON_DOWN = 9,
    POINTER_CHANGE_FIFTHBUTTON_UP = 10,
};

struct POINTER_INFO {
    POINTER_INPUT_TYPE pointerType;
    UINT32 pointerId;
    UINT32 frameId;
    POINTER_FLAGS pointerFlags;
    HANDLE sourceDevice;
    HWND hwndTarget;
    POINT ptPixelLocation;
    POINT ptHimetricLocation;
    POINT ptPixelLocationRaw;
    POINT ptHimetricLocationRaw;
    DWORD dwTime;
    UINT32 historyCount;
    std::int32_t InputData;
    DWORD dwKeyStates;
    UINT64 PerformanceCount;
    POINTER_BUTTON_CHANGE_TYPE ButtonChangeType;
};

using TOUCH_FLAGS = UINT32;
inline constexpr TOUCH_FLAGS TOUCH_FLAG_NONE = 0x00000000;

using TOUCH_MASK = UINT32;
inline constexpr TOUCH_MASK TOUCH_MASK_NONE = 0x00000000;
inline constexpr TOUCH_MASK TOUCH_MASK_CONTACTAREA = 0x00000001;
inline constexpr TOUCH_MASK TOUCH_MASK_ORIENTATION = 0x00000002;
inline constexpr TOUCH_MASK TOUCH_MASK_PRESSURE = 0x00000004;

struct POINTER_TOUCH_INFO {
    POINTER_INFO pointerInfo;
    TOUCH_FLAGS touchFlags;
    TOUCH_MASK touchMask;
    RECT rcContact;
    RECT rcContactRaw;
    UINT32 orientation;
    UINT32 pressure;
};

using PEN_FLAGS = UINT32;
inline constexpr PEN_FLAGS PEN_FLAG_NONE = 0x00000000;
inline constexpr PEN_FLAGS PEN_FLAG_BARREL = 0x00000001;
inline constexpr PEN_FLAGS PEN_FLAG_INVERTED = 0x00000002;
inline constexpr PEN_FLAGS PEN_FLAG_ERASER = 0x00000004;

using PEN_MASK = UINT32;
inline constexpr PEN_MASK PEN_MASK_NONE = 0x00000000;
inline constexpr PEN_MASK PEN_MASK_PRESSURE = 0x00000001;
inline constexpr PEN_MASK PEN_MASK_ROTATION = 0x00000002;
inline constexpr PEN_MASK PEN_MASK_TILT_X = 0x00000004;
inline constexpr PEN_MASK PEN_MASK_TILT_Y = 0x00000008;

struct POINTER_PEN_INFO {
    POINTER_INFO pointerInfo;
    PEN_FLAGS penFlags;
    PEN_MASK penMask;
    UINT32 pressure;
    UINT32 rotation;
    std::int32_t tiltX;
    std::int32_t tiltY;
};

// Standard cursors for LoadCursorW with a null instance (IDC_ARROW is with the icons).
#ifndef IDC_IBEAM
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_HAND MAKEINTRESOURCEW(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
#endif

inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT IMAGE_CURSOR = 2;
inline constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
inline constexpr UINT LR_LOADFROMFILE = 0x00000010;
inline constexpr UINT LR_DEFAULTSIZE = 0x00000040;
inline constexpr UINT LR_SHARED = 0x00008000;

// Capture: mouse input of the calling thread's input goes to the window
// until it releases it or another window takes it; the window losing it gets
// WM_CAPTURECHANGED with the new capture window in lParam.
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// TME_LEAVE posts WM_MOUSELEAVE (WM_NCMOUSELEAVE with TME_NONCLIENT) once
// the cursor leaves the window's client (non-client) area; TME_HOVER posts
// WM_MOUSEHOVER after it rests there for the hover time. Fails with
// ERROR_INVALID_PARAMETER for a wrong cbSize and ERROR_INVALID_WINDOW_HANDLE
// for a window that is not there.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);

// The time (GetTickCount milliseconds) and the screen cursor position (x in
// the low word, y in the high word, both signed) of the message the thread
// last took from its queue.
LONG GetMessageTime();
DWORD GetMessagePos();

// The pointer's latest frame as the calling thread last saw it: fail with
// ERROR_INVALID_PARAMETER for a pointer id the system does not know (any
// more), or a record of another pointer type (pen or touch info of the other).
BOOL GetPointerType(UINT32 pointerId, POINTER_INPUT_TYPE* pointerType);
BOOL GetPointerInfo(UINT32 pointerId, POINTER_INFO* pointerInfo);
BOOL GetPointerPenInfo(UINT32 pointerId, POINTER_PEN_INFO* penInfo);
BOOL GetPointerTouchInfo(UINT32 pointerId, POINTER_TOUCH_INFO* touchInfo);

// Only IMAGE_CURSOR and IMAGE_ICON from a file (LR_LOADFROMFILE) or the
// system's own (null instance, standard id) are known. From a file, the first
// image of a .cur or .ico whose image is a 32-bit DIB; a file that cannot be
// opened gives null with ERROR_FILE_NOT_FOUND, any other file ERROR_INVALID_DATA.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int width, int height, UINT flags);
