/*
 * Takes an icon and applies icon handles with empty bodies, so neither call changes the window.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetIcon(std::shared_ptr<DesktopIcon>) { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::ApplyIconHandles() { }

} // namespace Tovalin::Platform::Win32
