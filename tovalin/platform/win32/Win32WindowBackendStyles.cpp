/*
 * Gives the window backend an ordinary window with the system's frame. The setters take their
 * argument and store nothing, so no later call can see what was asked for, and the Apply methods
 * change nothing on the window. Queries answer with constants: a value-initialized transparency
 * level, and false from the system menu, menu command and frame size calls. The one call that
 * reaches the system is the hit test.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetCanResize(bool) { }
void Win32WindowBackend::SetCanMinimize(bool) { }
void Win32WindowBackend::SetCanMaximize(bool) { }
void Win32WindowBackend::SetDecorationState(const WindowDecorationRequest&) { }
void Win32WindowBackend::SetShowInTaskbar(bool) { }
void Win32WindowBackend::SetTopmost(bool) { }
void Win32WindowBackend::SetDesktopOverlay(bool) { }
void Win32WindowBackend::SetInputPassthrough(bool) { }
void Win32WindowBackend::SetNativeMenu(std::vector<NativeMenuItem>) { }
void Win32WindowBackend::SetTransparencyLevels(std::vector<WindowTransparencyLevel>) { }
WindowTransparencyLevel Win32WindowBackend::GetTransparencyLevel() const { return {}; }
void Win32WindowBackend::SetTransparencyChangedHandler(std::function<void(WindowTransparencyLevel)>) { }
void Win32WindowBackend::SetNonClientHitTestHandler(std::function<WindowChromeHitTest(Point)>) { }
void Win32WindowBackend::SetNonClientPointerPressHandler(std::function<void()>) { }
bool Win32WindowBackend::ShowSystemMenu(Point) { return false; }
void Win32WindowBackend::SetFrameTheme(FrameTheme) { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

// The style depends on no setter, so SetCanResize(false) leaves the same WS_OVERLAPPEDWINDOW bits.
DWORD Win32WindowBackend::ComputeWindowStyle() const { return WS_OVERLAPPEDWINDOW; }
DWORD Win32WindowBackend::ComputeExtendedStyle() const { return 0; }
void Win32WindowBackend::ApplyWindowStyle() { }
void Win32WindowBackend::ApplyExtendedStyleAndOwner() { }
void Win32WindowBackend::ApplyDwmFrame() { }
void Win32WindowBackend::ApplyFrameThemeAttributes() { }
void Win32WindowBackend::ApplyTransparencyLevels() { }
void Win32WindowBackend::ReassertOverlayTopmost() { }
bool Win32WindowBackend::UsesSystemFrame() const { return true; }
bool Win32WindowBackend::OnNcCalcSize(WPARAM, LPARAM, LRESULT&) { return false; }
// The default window procedure decides which frame part lies at lParam, in keeping with
// UsesSystemFrame being true.
LRESULT Win32WindowBackend::NonClientHitTest(LPARAM lParam) { return DefWindowProcW(m_hwnd, 0x84, 0, lParam); }
void Win32WindowBackend::RaiseNonClientPointerPress() { }
bool Win32WindowBackend::RunMenuCommand(WORD) { return false; }
void Win32WindowBackend::ForgetNativeMenu() { }

} // namespace Tovalin::Platform::Win32
