#pragma once

#include <cstdint>

namespace Tovalin {

// Whether the open pane lies over the content or pushes it aside, and whether
// a strip of the pane stays while it is closed.
enum class SplitViewDisplayMode : std::int32_t {
    Overlay = 0,
    Inline = 1,
    CompactOverlay = 2,
    CompactInline = 3,
};

// The edge of the split view that holds the pane.
enum class SplitViewPanePlacement : std::int32_t {
    Left = 0,
    Right = 1,
};

// Why the split view closes its pane itself.
enum class SplitViewPaneCloseReason : std::int32_t {
    Automation = 0,
    LightDismiss = 1,
    EscapeKey = 2,
};

} // namespace Tovalin
