/*
 * Works out where a tray menu points and where its top-left corner lands, as pure functions
 * without state. ChooseTrayMenuPoint settles on the pointer or the icon's corner for one display,
 * and PlaceTrayMenu turns a point into a corner inside an area. Both decide through the same test
 * whether the icon's bounds outweigh the pointer.
 */
#include "tovalin/presentation/TrayMenuPlacement.h"

#include <algorithm>
#include <cmath>

namespace Tovalin {

namespace {

// How far from the icon a pointer still counts as being on it.
constexpr double TrayAnchorSlack = 32.0;

bool IsUnknownTrayPoint(Point point)
{
    // Both coordinates must be that small: (0, 0) is unknown, while (0, 500) on the left edge is a
    // real position.
    return !std::isfinite(point.x) || !std::isfinite(point.y) || (point.x <= 1.0 && point.y <= 1.0);
}

bool IsNearTrayAnchor(Point point, const Rect& anchor)
{
    return point.x >= anchor.x - TrayAnchorSlack && point.x <= anchor.Right() + TrayAnchorSlack
        && point.y >= anchor.y - TrayAnchorSlack && point.y <= anchor.Bottom() + TrayAnchorSlack;
}

bool PrefersTrayAnchor(Point point, const Rect& anchor)
{
    return IsUnknownTrayPoint(point) || IsNearTrayAnchor(point, anchor);
}

double ClampTrayCoordinate(double value, double extent, double areaStart, double areaExtent)
{
    // A menu as large as the area leaves no room to slide and sits at the start; returning early
    // also keeps the bounds of std::clamp in order.
    const double limit = areaStart + areaExtent - extent;
    if (!(limit > areaStart) || !std::isfinite(value))
        return areaStart;
    return std::clamp(value, areaStart, limit);
}

double UsableTrayExtent(double value, double fallback)
{
    return std::isfinite(value) && value >= 1.0 ? value : fallback;
}

double UsableTrayOrigin(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

} // namespace

Point ChooseTrayMenuPoint(std::string_view displayId, const TrayIconContextMenuEvent& event)
{
    Point point { event.Position.Point.x, event.Position.Point.y };
    // A pointer on another display means nothing here, and the zero point then reads as unknown in
    // the checks below.
    if (!event.Position.DisplayId.empty() && event.Position.DisplayId != displayId)
        point = Point {};
    if (event.IconBounds && event.IconBounds->DisplayId == displayId && event.IconBounds->Bounds.width > 0.0
        && event.IconBounds->Bounds.height > 0.0) {
        const Rect anchor = event.IconBounds->Bounds;
        if (PrefersTrayAnchor(point, anchor))
            return anchor.Position();
    }
    return IsUnknownTrayPoint(point) ? Point {} : point;
}

Point PlaceTrayMenu(Point point, Size size, Rect area, const std::optional<Rect>& anchor)
{
    // The menu size is made usable first because an unusable area falls back to it.
    Size menu { UsableTrayExtent(size.width, 1.0), UsableTrayExtent(size.height, 1.0) };
    area = Rect { UsableTrayOrigin(area.x), UsableTrayOrigin(area.y), UsableTrayExtent(area.width, menu.width),
        UsableTrayExtent(area.height, menu.height) };
    menu = Size { std::min(menu.width, area.width), std::min(menu.height, area.height) };

    double x0 = point.x;
    double above = point.y;
    double below = point.y;
    if (anchor && anchor->width > 0.0 && anchor->height > 0.0 && PrefersTrayAnchor(point, *anchor)) {
        x0 = anchor->x;
        above = anchor->y;
        below = anchor->Bottom();
    }
    // With the area starting at 0 and a menu 300 high, an icon spanning 1040 to 1080 gives 740,
    // above it. An icon spanning 0 to 40 would give -300, so the menu starts at 40, below it.
    const double y0 = above - menu.height >= area.y ? above - menu.height : below;
    return Point { ClampTrayCoordinate(x0, menu.width, area.x, area.width),
        ClampTrayCoordinate(y0, menu.height, area.y, area.height) };
}

} // namespace Tovalin
