#pragma once

namespace Tovalin {

// The side of a window that shows overlays and popups for the elements it
// hosts. Popup-showing controls find it with VisualTree::GetOverlayHost; its
// open and close operations arrive with the popup and overlay managers.
class IOverlayHost {
public:
    virtual ~IOverlayHost() = default;
};

} // namespace Tovalin
