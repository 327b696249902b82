#pragma once

#include "tovalin/platform/win32/compat/WinUserIcons.h"

#include <cstdint>
#include <memory>

namespace Tovalin {
class Bitmap;
class DesktopIcon;
} // namespace Tovalin

namespace Tovalin::Platform::Win32 {

// An icon of the representation that fits (width, height), resampled to that
// size when both are positive and it differs; alpha is kept and the mask is
// empty. Owned by the caller (DestroyIcon); null on any failure.
HICON CreateIconFromImage(const std::shared_ptr<DesktopIcon>& source, std::int32_t width, std::int32_t height);

// A cursor of the bitmap's own size with the hot spot rounded and clamped
// into the image. Owned by the caller (DestroyCursor); null on any failure.
HCURSOR CreateCursorFromBitmap(const Bitmap& bitmap, double hotSpotX, double hotSpotY);

} // namespace Tovalin::Platform::Win32
