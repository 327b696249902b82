#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

bool Win32WindowBackend::CanRecyclePopupSurfaces() const noexcept { return false; }
std::uint64_t Win32WindowBackend::GetDismissParentSurfaceToken() const { return 0; }
std::unique_ptr<IWindowBackend> Win32WindowBackend::CreatePopupSurface(const PopupSurfaceOptions&) { return nullptr; }

} // namespace Tovalin::Platform::Win32
