#pragma once

#include "tovalin/controls/PopupPlacement.h"

namespace Tovalin {

class Popup;

// Places a popup of a given size against a target inside bounds. Pure
// functions of their input (but GetTargetRect, which reads the popup);
// nothing is allocated.
class PopupPositioner {
public:
    // Tries the requested side, then the others, and takes the first that
    // fits after sliding along the edge; when none fits, the one that covers
    // the target least. Throws what BuildRequest throws.
    static PopupPlacementResult Place(const PopupPlacementParameters& parameters);
    // The edge-level form of the requested placement. Throws
    // std::invalid_argument for a bad alignment, flow direction or mode,
    // the alignment checked first.
    static PopupPlacementRequest BuildRequest(const PopupPlacementParameters& parameters);
    // Flips, slides and resizes as the request allows to keep the popup
    // inside its bounds less the margin.
    static PopupConstrainedRect Constrain(const PopupPlacementRequest& request);
    // The rectangle the edges and offset give, before any adjustment.
    static Rect PositionAtAnchor(const PopupPlacementRequest& request);
    // The placement point for PlacementMode::Pointer, else the placement
    // target's bounds in its root; empty without a target or a mapping.
    static Rect GetTargetRect(const Popup& popup);
};

} // namespace Tovalin
