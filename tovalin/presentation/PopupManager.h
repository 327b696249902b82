#pragma once

#include "tovalin/presentation/PopupPlacement.h"

namespace Tovalin {

class Popup;
class Visual;

// The popups of one window. This form holds none; the popup work completes it.
class PopupManager {
public:
    virtual ~PopupManager() = default;

    // Clears placement targets inside the removed subtree and closes the
    // popups whose owner or host lies in it.
    virtual void OnElementDetached(Visual& element);
    // Access keys act differently while a popup is open.
    virtual bool HasOpenPopups() const { return false; }
    // Places the open popups again; once per frame.
    virtual void UpdatePopups() {}
    // Closes every popup of the manager, newest first.
    virtual void CloseAll() {}
    // Before a measure or arrange invalidation: the popup that hosts the
    // element is placed again.
    virtual void OnElementInvalidated(Visual&) {}

    // Placement. The host window is the window that shows the popup.
    // The popup's own settings; target, point, size and bounds stay empty.
    static PopupPlacementParameters MakePlacementParameters(const Popup& popup);
    // The placement point in the coordinates of the popup's visual parent
    // when that lives in the host window, else in root coordinates.
    static Point GetPlacementPointInHost(const Popup& popup, const Visual& hostWindow);
    // (1, 1) unless the popup inherits the transform of its target (or
    // owner) and that transform is a usable scale.
    static PopupContentScale GetContentScale(const Popup& popup, const Visual& hostWindow);
    static bool IsPlacementTargetRectUsable(const Popup& popup, const Rect& rect);
    // Places an in-window popup inside the slot its host was arranged in and
    // the window's client content; stores and returns the popup's rectangle.
    static Rect ComputeOverlayPlacement(Popup& popup, const Rect& slot, const Visual& hostWindow,
        const Rect& clientContentRect);
};

} // namespace Tovalin
