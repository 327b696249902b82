#pragma once

// The layer's test interface for window frames. Not part of Win32;
// Win32Compat::Testing::ResetState() restores every default.

#include "tovalin/platform/win32/compat/DwmFrame.h"

#include <optional>

namespace Win32Compat::Testing {

// The margins last given to DwmExtendFrameIntoClientArea; none when never.
std::optional<MARGINS> GetExtendedFrameMargins(HWND window);

struct BlurBehindRecord {
    bool enabled = false;
    // Whether a region came with DWM_BB_BLURREGION and it was empty.
    bool emptyRegion = false;
};
// What DwmEnableBlurBehindWindow last set; none when never.
std::optional<BlurBehindRecord> GetBlurBehind(HWND window);

// Whether DwmSetWindowAttribute knows DWMWA_SYSTEMBACKDROP_TYPE (default
// yes); without, it fails with E_INVALIDARG as on systems before the
// backdrop types came.
void SetSystemBackdropsAvailable(bool available);

// Whether the window runs the modal move and size loop now.
bool IsInSizeMoveLoop(HWND window);

void ResetFrame();

} // namespace Win32Compat::Testing
