#pragma once

#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/properties/Rect.h"

#include <optional>
#include <string_view>

namespace Tovalin {

// Where a tray menu opening on the given display should point: the pointer,
// or the icon's corner when the pointer is unknown, on another display, or
// right over the icon.
Point ChooseTrayMenuPoint(std::string_view displayId, const TrayIconContextMenuEvent& event);

// The menu's top-left corner inside an area (the work area of a display, in
// the display's coordinates): above the reference when it fits there, else
// below, then slid into the area.
Point PlaceTrayMenu(Point point, Size size, Rect area, const std::optional<Rect>& anchor);

} // namespace Tovalin
