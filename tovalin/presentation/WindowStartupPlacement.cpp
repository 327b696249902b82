/*
 * Picks a start point by trying sources in a fixed order, where the first that answers wins. The
 * owner's position needs no display service; the other routes find a display and centre the window
 * in it. Nothing is kept between calls, so each one asks the service afresh.
 */
#include "tovalin/presentation/WindowStartupPlacement.h"

#include "tovalin/platform/IDisplayService.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tovalin {

namespace {

// Infinity passes the sign test, so the finite test is what rejects it.
bool IsUsableStartupExtent(double value) noexcept
{
    return std::isfinite(value) && value > 0.0;
}

std::optional<PlatformDisplay> FindStartupDisplay(const StartupPlacementRequest& request, IDisplayService& displays)
{
    // An owner id that the service cannot find is no error: the search goes on to the primary
    // display.
    if (request.centreOnOwner && request.ownerDisplayId) {
        if (std::optional<PlatformDisplay> ownerDisplay = displays.FindDisplay(*request.ownerDisplayId))
            return ownerDisplay;
    }
    if (std::optional<PlatformDisplay> primary = displays.GetPrimaryDisplay())
        return primary;
    std::vector<PlatformDisplay> all = displays.GetDisplays();
    if (all.empty())
        return std::nullopt;
    return std::move(all.front());
}

} // namespace

ScreenPoint CentreOnDisplay(const PlatformDisplay& display, Size size)
{
    PlatformDisplay::DipRect area = display.WorkArea;
    // Negated so that a NaN extent also falls back to the full bounds.
    if (!(area.width > 0.0 && area.height > 0.0))
        area = { 0.0, 0.0, display.Size.width, display.Size.height };
    // In an area 1000 wide at x 100, a 600 wide window starts at 100 + 200 = 300. One 1200 wide
    // gives -100, raised to 0, so it starts at 100.
    return ScreenPoint {
        display.Id,
        area.x + std::max((area.width - size.width) / 2.0, 0.0),
        area.y + std::max((area.height - size.height) / 2.0, 0.0),
    };
}

std::optional<ScreenPoint> ComputeStartupPlacement(const StartupPlacementRequest& request, IDisplayService* displays)
{
    const Size size = request.size;
    if (!IsUsableStartupExtent(size.width) || !IsUsableStartupExtent(size.height))
        return std::nullopt;
    if (request.centreOnOwner && request.ownerPosition) {
        // Centred on the owner as it is, not clamped: a dialog stays with its owner.
        const ScreenPoint& owner = *request.ownerPosition;
        return ScreenPoint {
            owner.displayId,
            owner.x + (request.ownerContentSize.width - size.width) / 2.0,
            owner.y + (request.ownerContentSize.height - size.height) / 2.0,
        };
    }
    if (displays == nullptr)
        return std::nullopt;
    std::optional<PlatformDisplay> display = FindStartupDisplay(request, *displays);
    if (!display)
        return std::nullopt;
    return CentreOnDisplay(*display, size);
}

} // namespace Tovalin
