#pragma once

#include "tovalin/library/content/SplitViewDisplayMode.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// Raised before a split view closes its pane itself; a handler that sets
// Cancel keeps the pane open.
class PaneClosingEventArgs : public RoutedEventArgs {
public:
    explicit PaneClosingEventArgs(SplitViewPaneCloseReason reason) noexcept : Reason(reason) {}

    SplitViewPaneCloseReason Reason;
    bool Cancel = false;
};

} // namespace Tovalin
