/*
 * Gives the frame, GPU surface and trimming half of the window backend its neutral answers:
 * requests return at once, capabilities and acquired frames are value-initialised, and Attach
 * answers false. The window procedure drives the second group of methods from paint, timer, size
 * and power messages.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::Show(bool) { }
void Win32WindowBackend::Hide() { }
void Win32WindowBackend::SetFrameSource(std::unique_ptr<IRenderTarget>) { }
void Win32WindowBackend::SetRenderHandler(WindowRenderHandler) { }
// The window procedure calls this inside a catch block before rethrowing a render failure, so an
// exception thrown here would replace the original one.
void Win32WindowBackend::RequestFrame() { }
void Win32WindowBackend::SetFrameTickHandler(std::function<void(const FrameTick&)>) { }
std::int32_t Win32WindowBackend::RequestFrameTick() { return NotPresentable; }
void Win32WindowBackend::StopFrameClock() { }
void Win32WindowBackend::SetGpuOptions(const RendererOptions&) { }
void Win32WindowBackend::PresentHidden() { }
CpuFrameFormat Win32WindowBackend::GetCpuFrameFormat() const { return { 1, 1 }; }
CpuFrameAcquireResult Win32WindowBackend::AcquireFrame(const CpuFrameRequest&) { return {}; }
void Win32WindowBackend::Trim(std::uint8_t) { }
GpuFrameCapabilities Win32WindowBackend::GetGpuCapabilities() const { return {}; }
bool Win32WindowBackend::Attach(const GpuDeviceBinding&) { return false; }
void Win32WindowBackend::Detach(void*) { }
GpuSurfaceResult Win32WindowBackend::EnsureSurface(const GpuDeviceBinding&, PixelSize) { return {}; }
GpuFrameAcquireResult Win32WindowBackend::AcquireFrame(const GpuDeviceBinding&, const CpuFrameRequest&) { return {}; }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::RenderFrame(const PixelRect*, std::size_t) { }
LRESULT Win32WindowBackend::OnPaint() { return 0; }
void Win32WindowBackend::OnRedrawRequest() { }
void Win32WindowBackend::OnRedrawTimer() { }
void Win32WindowBackend::OnTrimTimer() { }
void Win32WindowBackend::OnFrameTick() { }
void Win32WindowBackend::EnterSizeMove() { }
void Win32WindowBackend::ExitSizeMove() { }
void Win32WindowBackend::KillTrimTimer() { }
// The window procedure passes 1 for WM_COMPACTING and a session lock, and 2 for suspend and
// standby.
void Win32WindowBackend::TrimFrameSource(std::uint8_t) { }
void Win32WindowBackend::TrimForMinimize() { }
void Win32WindowBackend::ScheduleResourceTrim() { }
// OnNcDestroy calls this after it has set m_hwnd to null, so the steps here cannot rely on the
// handle.
void Win32WindowBackend::DetachPresentationSurfaces() { }

} // namespace Tovalin::Platform::Win32
