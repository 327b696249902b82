#include "tovalin/platform/DesktopCaptureRequest.h"

namespace Tovalin {

bool DesktopCaptureRequest::IsValid() const noexcept
{
    const bool noRegion = X == 0 && Y == 0 && Width == 0 && Height == 0;
    switch (RequestKind) {
    case Display:
        return !DisplayId.empty() && WindowId.empty() && noRegion;
    case NoTarget:
        return DisplayId.empty() && WindowId.empty() && noRegion;
    case Window:
        return DisplayId.empty() && !WindowId.empty() && noRegion;
    case DisplayRegion:
        return !DisplayId.empty() && WindowId.empty() && X >= 0 && Y >= 0 && Width > 0 && Height > 0;
    default:
        return false;
    }
}

} // namespace Tovalin
