/*
 * Takes pointer, cursor, capture and drag requests without acting on them, and tells the window
 * procedure that pointer messages were not handled. A false answer here sends the pointer,
 * non-client mouse and cursor messages on to the default procedure.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::BeginMoveDrag() { }
void Win32WindowBackend::SetCursor(const Cursor&) { }
void Win32WindowBackend::SetPointerInputHandler(std::function<void(const PointerInputFrame&)>) { }
void Win32WindowBackend::BeginResizeDrag(std::int32_t) { }
void Win32WindowBackend::CapturePointer(const PointerCaptureOwner&) { }
void Win32WindowBackend::ReleasePointerCapture(std::uint64_t) { }
Win32WindowBackend* Win32WindowBackend::BackendFromWindowHandle(HWND) { return nullptr; }
void Win32WindowBackend::SetOutsidePointerPressHandler(std::function<void()>) { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

LRESULT Win32WindowBackend::HandleMouseMessage(UINT, WPARAM, LPARAM) { return 0; }
bool Win32WindowBackend::HandlePointerMessage(UINT, WPARAM) { return false; }
bool Win32WindowBackend::HandleNonClientMouseMessage(UINT, LPARAM) { return false; }
bool Win32WindowBackend::HandleMouseLeave(bool) { return false; }
void Win32WindowBackend::OnCaptureChanged(HWND) { }
bool Win32WindowBackend::ApplyCursor() { return false; }
void Win32WindowBackend::OnOutsidePointerPress() { }
void Win32WindowBackend::UpdateOutsidePressHook() { }
void Win32WindowBackend::ResetPointerState() { }
// Turns a message time in milliseconds into microseconds. The cast comes before the product
// because 32 bits would overflow: 5,000,000 gives 5,000,000,000, above the limit of 4,294,967,295.
std::int64_t Win32WindowBackend::MessageTimestamp(DWORD messageTime) { return static_cast<std::int64_t>(messageTime) * 1000; }

} // namespace Tovalin::Platform::Win32
