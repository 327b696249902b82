/*
 * Answers null for native control attachments, popup surfaces and popup window options, so a
 * caller has to test the pointer before using it. Popup surfaces are reported as recyclable, and
 * the dismiss parent token is 0.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

#include "tovalin/presentation/WindowPlatformState.h"

namespace Tovalin::Platform::Win32 {

std::unique_ptr<INativeControlAttachment> Win32WindowBackend::AttachNativeControl(
    std::function<NativeHandleValue(const NativeHandleValue&)>)
{
    return nullptr;
}

std::unique_ptr<INativeControlAttachment> Win32WindowBackend::AttachNativeControl(const NativeHandleValue&)
{
    return nullptr;
}

bool Win32WindowBackend::CanRecyclePopupSurfaces() const noexcept { return true; }
std::uint64_t Win32WindowBackend::GetDismissParentSurfaceToken() const { return 0; }
std::unique_ptr<IWindowBackend> Win32WindowBackend::CreatePopupSurface(const PopupSurfaceOptions&) { return nullptr; }

std::unique_ptr<WindowPlatformState> CreatePopupWindowOptions(const PopupSurfaceOptions&) { return nullptr; }

} // namespace Tovalin::Platform::Win32
