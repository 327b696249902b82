#include "tovalin/platform/DesktopCaptureRequest.h"

namespace Tovalin {

bool DesktopCaptureRequest::IsValid() const noexcept
{
    const bool noRegion = Region.X == 0 && Region.Y == 0 && Region.Width == 0 && Region.Height == 0;
    switch (Kind) {
    case DesktopCaptureKind::Display:
        return !DisplayId.empty() && WindowId.empty() && noRegion;
    case DesktopCaptureKind::WholeDesktop:
        return DisplayId.empty() && WindowId.empty() && noRegion;
    case DesktopCaptureKind::Window:
        return DisplayId.empty() && !WindowId.empty() && noRegion;
    case DesktopCaptureKind::DisplayRegion:
        return !DisplayId.empty() && WindowId.empty() && Region.X >= 0 && Region.Y >= 0 && Region.Width > 0
            && Region.Height > 0;
    }
    return false;
}

} // namespace Tovalin
