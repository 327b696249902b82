#pragma once

// The layer's test interface for pen and touch: a digitizer reporting one
// pointer frame at a time. Not part of Win32; Win32Compat::Testing::ResetState()
// forgets every pointer.

#include "tovalin/platform/win32/compat/WinUserPointer.h"

namespace Win32Compat::Testing {

// One pen or touch frame at the record's ptPixelLocation (screen pixels).
// The layer fills pointerType, the message time (dwTime 0: the input clock)
// and the target (the pointer's capture window, else the window under the
// point), keeps the record for GetPointerInfo / GetPointerPenInfo /
// GetPointerTouchInfo, and posts WM_POINTERDOWN (POINTER_FLAG_DOWN),
// WM_POINTERUP (POINTER_FLAG_UP) or WM_POINTERUPDATE to the target's thread.
// False when no window is under the point.
bool InjectPenFrame(const POINTER_PEN_INFO& pen);
bool InjectTouchFrame(const POINTER_TOUCH_INFO& touch);

// A mouse-type pointer frame (PT_MOUSE), as Windows sends with mouse-in-pointer
// on: DefWindowProcW turns it into the classic mouse message.
bool InjectMousePointerFrame(const POINTER_INFO& info);

// The system forgets the pointer: its info can no longer be read.
void ForgetPointer(UINT32 pointerId);

// Forgets every pointer. Part of ResetState().
void ResetPointers();

} // namespace Win32Compat::Testing
