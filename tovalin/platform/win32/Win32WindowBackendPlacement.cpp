/*
 * Answers questions about a window's size, place, state and display with fixed values, and takes
 * requests to change them without acting. Optional answers are empty, except that DisplayToClient
 * gives a point. The window procedure calls the second group of methods when Windows reports a
 * size, position, display or DPI change.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetClientSize(const Size&) { }
void Win32WindowBackend::SetSizeLimits(const Size&, const Size&) { }
void Win32WindowBackend::SetWindowState(WindowState) { }
WindowState Win32WindowBackend::GetWindowState() const { return WindowState::Normal; }
void Win32WindowBackend::SetDpiChangedHandler(std::function<void(DpiScale)>) { }
void Win32WindowBackend::SetInputStateHandler(std::function<void(WindowInputState)>) { }
void Win32WindowBackend::SetWindowStateHandler(std::function<void(WindowState)>) { }
WindowClientPixelSize Win32WindowBackend::GetClientPixelSize() const { return {}; }
DpiScale Win32WindowBackend::GetDpiScale() const { return {}; }
void Win32WindowBackend::SetPosition(const ScreenPoint&) { }
std::optional<ScreenPoint> Win32WindowBackend::GetPosition() const { return std::nullopt; }
void Win32WindowBackend::SetPositionChangedHandler(std::function<void(ScreenPoint)>) { }
std::optional<ScreenPoint> Win32WindowBackend::ClientToDisplay(const Point&) { return std::nullopt; }
// The coordinates are copied with no offset or scaling, so (120, 45) comes back as (120, 45), and
// the optional is never empty.
std::optional<Point> Win32WindowBackend::DisplayToClient(const ScreenPoint& position) { return Point {position.x, position.y}; }
bool Win32WindowBackend::IsExposed() const { return false; }
void Win32WindowBackend::SetExposureChangedHandler(std::function<void(bool)>) { }
std::optional<std::string> Win32WindowBackend::GetDisplayId() const { return std::nullopt; }
void Win32WindowBackend::SetDisplayChangedHandler(std::function<void(std::optional<std::string>)>) { }
bool Win32WindowBackend::Activate() { return false; }
void Win32WindowBackend::SetActivatable(bool) { }
void Win32WindowBackend::SetPointerActivationObserver(std::function<bool()>) { }
void Win32WindowBackend::Raise() { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::UpdatePosition() { }
void Win32WindowBackend::UpdateExposure(bool) { }
void Win32WindowBackend::UpdateDisplayAssociation() { }
void Win32WindowBackend::UpdateWindowState() { }
// Runs after the default handling of activation and focus messages, and once more from
// OnNcDestroy, where m_hwnd is already null.
void Win32WindowBackend::UpdateInputState() { }
// Decides both WM_MOUSEACTIVATE and WM_POINTERACTIVATE. With true, a mouse press goes on to the
// default procedure and a pointer press answers PA_ACTIVATE.
bool Win32WindowBackend::CanActivateOnPointer() { return true; }
LRESULT Win32WindowBackend::OnGetMinMaxInfo(LPARAM) { return 0; }
void Win32WindowBackend::OnDpiChanged(WPARAM, LPARAM) { }
void Win32WindowBackend::StoreClientPixelSize() { }
void Win32WindowBackend::ApplyWindowState(WindowState, bool, bool) { }

} // namespace Tovalin::Platform::Win32
