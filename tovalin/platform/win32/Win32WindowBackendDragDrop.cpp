/*
 * Gives the drag handler setter and the drop target steps empty bodies; OnDestroy calls
 * RevokeDropTarget while the window handle still works.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::SetDragHandler(std::function<void(DragInputEvent&)>) { }

} // namespace Tovalin::Platform::Win32

namespace Tovalin::Platform::Win32 {

void Win32WindowBackend::RegisterDropTarget() { }
void Win32WindowBackend::RevokeDropTarget() { }

} // namespace Tovalin::Platform::Win32
