#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::BeginMoveDrag() { }
void Win32WindowBackend::SetCursor(const Cursor&) { }
void Win32WindowBackend::SetPointerInputHandler(std::function<void(const PointerInputFrame&)>) { }
void Win32WindowBackend::SetCapture(const PlatformPointerCaptureRequest&) { }
void Win32WindowBackend::ReleaseCapture(std::uint64_t) { }
void Win32WindowBackend::SetOutsidePointerPressHandler(std::function<void()>) { }

} // namespace Tovalin::Platform::Win32
