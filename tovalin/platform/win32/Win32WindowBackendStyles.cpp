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
