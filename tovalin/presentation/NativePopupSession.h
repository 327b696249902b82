#pragma once

#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class PopupRoot;

// A popup shown in a native window of its own: the window, what follows it
// and its owner, and the size the popup was last given.
struct NativePopupSession {
    std::shared_ptr<PopupRoot> root;
    // The root's Closed signal: the popup closes without asking.
    Subscription closedSubscription;
    // The host window's PositionChanged signal: the popups are placed again.
    Subscription ownerMovedSubscription;
    // Device-independent units, content scale included; 0 until computed.
    double width = 0.0;
    double height = 0.0;
    // The content scale the size was computed at.
    PopupContentScale scale;
    bool sizeValid = false;
    // Showing waits until the popup's target can be placed.
    bool showPending = false;
    bool shown = false;
};

} // namespace Tovalin
