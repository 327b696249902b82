#pragma once

// What the desktop bridge tells the layer's drag and drop: another program's
// drag over a top-level window of this process. Not part of Win32.

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Win32Compat::Internal {

// One step of another program's drag over a top-level window of the layer.
struct DesktopDragStep {
    // The same for every step of one drag.
    std::uint64_t drag = 0;
    HWND window = nullptr;
    // In screen coordinates.
    POINT point {};
    // DROPEFFECT_* the source allows, and the key state it implies.
    DWORD allowed = 0;
    DWORD keyState = 0;
    // The drag's formats with their bytes.
    std::shared_ptr<const std::vector<DesktopBridge::DesktopClipboardFormat>> data;
};

// Each call returns at once: the window's thread runs DragEnter, DragOver or
// DragLeave of the target under the point (as DoDragDrop does for a drag of
// its own), then `answer` with the effect accepted, on that thread. Nothing
// is answered (false) when the window's thread registered no target. Called
// with no lock of the layer held.
bool DesktopDragOver(DesktopDragStep step, std::function<void(DWORD)> answer);
// The drag left the window or ended without a drop.
void DesktopDragLeave(std::uint64_t drag, HWND window);
// The drag was dropped: Drop on the target under the point when it accepted
// the drag, else DragLeave; `answer` gets the final effect.
bool DesktopDrop(DesktopDragStep step, std::function<void(DWORD)> answer);

} // namespace Win32Compat::Internal
