#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/FlagEnumOperators.h"

#include <cstdint>

namespace Tovalin {

// Where a popup goes relative to its target. Values outside the list are
// refused by the positioner.
enum class PlacementMode : std::int32_t {
    Pointer = 0,
    Bottom = 1,
    Top = 2,
    Right = 3,
    Left = 4,
    // The whole bounds; only in-window hosts can fill.
    Fill = 5,
};

// Along the edge the popup is placed at: horizontal for Bottom and Top,
// vertical for Right and Left.
enum class PopupPlacementAlignment : std::int32_t {
    Start = 0,
    Center = 1,
    End = 2,
};

// As anchor edges they pick a point of the anchor rectangle; as growth edges
// the direction the popup extends from it. No flag on an axis means its centre.
enum class PlacementEdges : std::uint8_t {
    None = 0,
    Top = 1,
    Bottom = 2,
    Left = 4,
    Right = 8,
};

template <>
inline constexpr bool kEnableFlagOperators<PlacementEdges> = true;

enum class PlacementAdjustments : std::uint32_t {
    None = 0,
    SlideX = 1,
    SlideY = 2,
    FlipX = 4,
    FlipY = 8,
    ResizeX = 16,
    ResizeY = 32,
};

template <>
inline constexpr bool kEnableFlagOperators<PlacementAdjustments> = true;

// A popup's placement as its settings describe it. All values share one
// coordinate space: the host window's root for in-window popups, one
// display's screen coordinates for native popups.
struct PopupPlacementParameters {
    PlacementMode mode = PlacementMode::Pointer;
    PopupPlacementAlignment alignment = PopupPlacementAlignment::Start;
    // 0 left to right, 1 right to left.
    std::int32_t flowDirection = 0;
    Rect targetRect;
    // Used by PlacementMode::Pointer.
    Point placementPoint;
    Size popupSize;
    Point offset;
    // Where the popup must fit.
    Rect bounds;
    // Distance kept from the bounds' edges.
    double margin = 4.0;
};

// One candidate placement in terms of edges; also what a window backend's
// popup positioner receives and what a popup root stores.
struct PopupPlacementRequest {
    Size popupSize;
    Rect anchorRect;
    PlacementEdges anchorEdges = PlacementEdges::None;
    PlacementEdges growthEdges = PlacementEdges::None;
    PlacementAdjustments adjustments = PlacementAdjustments::None;
    Point offset;
    Rect bounds;
    double margin = 0.0;
};

// A request's rectangle after flipping, sliding and resizing, with the edges
// that produced it.
struct PopupConstrainedRect {
    Rect rect;
    PlacementEdges anchorEdges = PlacementEdges::None;
    PlacementEdges growthEdges = PlacementEdges::None;
};

struct PopupPlacementResult {
    Rect rect;
    // The candidate that was chosen; differs from the requested mode after a flip.
    PlacementMode placement = PlacementMode::Pointer;
    PlacementEdges anchorEdges = PlacementEdges::None;
    PlacementEdges growthEdges = PlacementEdges::None;
};

// The scale at which a popup's content is drawn, per axis.
struct PopupContentScale {
    double x = 1.0;
    double y = 1.0;

    bool operator==(const PopupContentScale&) const = default;
};

} // namespace Tovalin
