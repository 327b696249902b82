#include "tovalin/platform/DesktopCaptureRequest.h"

namespace Tovalin {

bool DesktopCaptureRequest::IsValid() const noexcept
{
    const bool noRegion = x == 0 && y == 0 && width == 0 && height == 0;
    switch (requestKind) {
    case Display:
        return !displayId.empty() && windowId.empty() && noRegion;
    case NoTarget:
        return displayId.empty() && windowId.empty() && noRegion;
    case Window:
        return displayId.empty() && !windowId.empty() && noRegion;
    case DisplayRegion:
        return !displayId.empty() && windowId.empty() && x >= 0 && y >= 0 && width > 0 && height > 0;
    default:
        return false;
    }
}

} // namespace Tovalin
