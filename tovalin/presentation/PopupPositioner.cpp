/*
 * Places a popup rectangle beside a target, or at a point, and keeps it within given bounds. Place
 * tries the requested side and then its alternatives; for each one BuildRequest turns side and
 * alignment into anchor and growth edges, PositionAtAnchor computes the raw rectangle, and
 * Constrain moves it into the usable area. The first pass accepts the first side that fits while
 * sliding only along the target's edge. If none fits, a second pass allows flips and slides on
 * both axes and prefers the side that covers the target least. No state is kept between calls, and
 * invalid modes, alignments or flow directions throw std::invalid_argument.
 */
#include "tovalin/presentation/PopupPositioner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace Tovalin {

namespace {

constexpr PlacementAdjustments kSlideBoth = PlacementAdjustments::SlideX | PlacementAdjustments::SlideY;
constexpr PlacementAdjustments kSlideAndFlipBoth
    = kSlideBoth | PlacementAdjustments::FlipX | PlacementAdjustments::FlipY;
// A candidate is compared after a subtraction and an addition: a popup slid
// flush against an edge must still count as inside.
constexpr double kPlacementFitTolerance = 1e-7;
// A later fallback candidate must cover the target clearly less to win.
constexpr double kOverlapTieBreak = 0.5;

bool HasEdge(PlacementEdges edges, PlacementEdges edge) noexcept
{
    return (edges & edge) != PlacementEdges::None;
}

bool HasAdjustment(PlacementAdjustments adjustments, PlacementAdjustments adjustment) noexcept
{
    return (adjustments & adjustment) != PlacementAdjustments::None;
}

// Clears both edges and then adds the opposite of each one that was set, so edges on the other
// axis survive: Bottom and Left swapped over Left and Right give Bottom and Right. A centred axis,
// with neither edge set, stays centred.
PlacementEdges SwapEdgePair(PlacementEdges edges, PlacementEdges first, PlacementEdges second) noexcept
{
    PlacementEdges swapped = edges & ~(first | second);
    if (HasEdge(edges, first))
        swapped = swapped | second;
    if (HasEdge(edges, second))
        swapped = swapped | first;
    return swapped;
}

// The bounds less the margin; a margin above half the bounds shrinks to half.
struct UsableArea {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

UsableArea ComputeUsableArea(const Rect& bounds, double margin) noexcept
{
    // A negative, NaN or infinite margin counts as zero.
    const double m = std::isfinite(margin) && margin > 0.0 ? margin : 0.0;
    // Bounds of width 100 from 0 with margin 4 leave 4 to 96. At width 6 the margin shrinks to 3
    // and the area collapses to the single position 3, so right never falls below left.
    const double mx = std::min(m, bounds.width / 2.0);
    const double my = std::min(m, bounds.height / 2.0);
    UsableArea area;
    area.left = bounds.x + mx;
    area.top = bounds.y + my;
    area.right = area.left + std::max(0.0, bounds.width - 2.0 * mx);
    area.bottom = area.top + std::max(0.0, bounds.height - 2.0 * my);
    return area;
}

bool FitsBetween(double start, double length, double low, double high) noexcept
{
    return start >= low - kPlacementFitTolerance && start + length <= high + kPlacementFitTolerance;
}

bool HasUsableBoundsSize(const Rect& bounds) noexcept
{
    return std::isfinite(bounds.width) && std::isfinite(bounds.height) && bounds.width > 0.0 && bounds.height > 0.0;
}

// Stricter than HasUsableBoundsSize, as the origin must be finite too. Constrain needs this full
// check, while Place asks only about the size before it tests for a fit.
bool CanConstrainWithin(const Rect& bounds) noexcept
{
    return std::isfinite(bounds.x) && std::isfinite(bounds.y) && HasUsableBoundsSize(bounds);
}

// One axis of a rectangle, so both axes share the flip, slide and resize rules.
struct AxisSpan {
    double start = 0.0;
    double length = 0.0;
};

void SlideIntoArea(AxisSpan& span, double low, double high) noexcept
{
    // In an area from 4 to 396, a span of length 100 starting at 350 moves back to 296. A span as
    // long as the area or longer is pinned to the low edge, so its beginning stays visible and the
    // excess runs past the high edge.
    if (span.length < high - low)
        span.start = span.start > high - span.length ? high - span.length : std::max(span.start, low);
    else
        span.start = low;
}

void ResizeIntoArea(AxisSpan& span, double low, double high) noexcept
{
    // std::clamp requires its lower limit not to exceed its upper one, hence the inner max. The
    // length is then cut to what remains after the start: in an area from 4 to 396, a start of 350
    // and length of 100 become length 46.
    span.start = std::clamp(span.start, low, std::max(low, high));
    span.length = std::min(std::max(0.0, span.length), std::max(0.0, high - span.start));
}

bool IsValidMode(PlacementMode mode) noexcept
{
    const auto value = static_cast<std::int32_t>(mode);
    // Relies on Pointer being the lowest and Fill the highest value of the enum; a mode added
    // outside that range would be rejected.
    return value >= static_cast<std::int32_t>(PlacementMode::Pointer)
        && value <= static_cast<std::int32_t>(PlacementMode::Fill);
}

bool IsVerticalSide(PlacementMode mode) noexcept
{
    return mode == PlacementMode::Bottom || mode == PlacementMode::Top;
}

// Right-to-left flow mirrors Start and End only for popups below or above.
PopupPlacementAlignment ResolveAlignment(const PopupPlacementParameters& parameters)
{
    const PopupPlacementAlignment alignment = parameters.alignment;
    // Center has no mirror image, so it returns before the flow direction is checked; a bad
    // direction throws only for Start and End.
    if (alignment == PopupPlacementAlignment::Center)
        return alignment;
    if (alignment != PopupPlacementAlignment::Start && alignment != PopupPlacementAlignment::End)
        throw std::invalid_argument("Invalid popup placement alignment.");
    if (parameters.flowDirection != 0 && parameters.flowDirection != 1)
        throw std::invalid_argument("Invalid popup flow direction.");
    // The mode here is that of the candidate side, so mirroring is decided afresh for each side
    // that Place tries.
    if (parameters.flowDirection == 1 && IsVerticalSide(parameters.mode))
        return alignment == PopupPlacementAlignment::Start ? PopupPlacementAlignment::End
                                                           : PopupPlacementAlignment::Start;
    return alignment;
}

struct EdgePair {
    // The anchor picks the point on the target, and the growth says which way the popup extends
    // from it. An axis with no edge set is centred.
    PlacementEdges anchor = PlacementEdges::None;
    PlacementEdges growth = PlacementEdges::None;
};

// The anchor and growth edges of a side for Start, Center and End.
EdgePair EdgesForSide(PlacementMode mode, PopupPlacementAlignment alignment)
{
    using E = PlacementEdges;
    // Array indexing does no range check, so this depends on ResolveAlignment having rejected
    // unknown values, and on Start, Center and End being numbered 0, 1 and 2 in the order of the
    // tables.
    const auto index = static_cast<std::size_t>(alignment);
    switch (mode) {
    case PlacementMode::Pointer:
        // Alignment is ignored: the popup hangs down and to the right of the point.
        return { E::Top | E::Left, E::Bottom | E::Right };
    case PlacementMode::Bottom: {
        // For a target at (100, 50) sized 80 by 20 and a popup 200 wide, Start puts the popup's
        // left edge at 100, Center at 40 and End at -20, all with its top at 70.
        constexpr std::array<EdgePair, 3> edges { { { E::Bottom | E::Left, E::Bottom | E::Right },
            { E::Bottom, E::Bottom }, { E::Bottom | E::Right, E::Bottom | E::Left } } };
        return edges[index];
    }
    case PlacementMode::Top: {
        constexpr std::array<EdgePair, 3> edges { { { E::Top | E::Left, E::Top | E::Right }, { E::Top, E::Top },
            { E::Top | E::Right, E::Top | E::Left } } };
        return edges[index];
    }
    case PlacementMode::Right: {
        constexpr std::array<EdgePair, 3> edges { { { E::Top | E::Right, E::Bottom | E::Right },
            { E::Right, E::Right }, { E::Bottom | E::Right, E::Top | E::Right } } };
        return edges[index];
    }
    case PlacementMode::Left: {
        constexpr std::array<EdgePair, 3> edges { { { E::Top | E::Left, E::Bottom | E::Left }, { E::Left, E::Left },
            { E::Bottom | E::Left, E::Top | E::Left } } };
        return edges[index];
    }
    case PlacementMode::Fill:
        return {};
    }
    throw std::invalid_argument("Invalid popup placement mode.");
}

// At most four sides are tried; they live in a fixed array.
struct PlacementCandidates {
    std::array<PlacementMode, 4> modes {};
    std::size_t count = 0;
};

PlacementCandidates ListCandidates(PlacementMode mode) noexcept
{
    using M = PlacementMode;
    // The opposite side comes second because it keeps the popup on the same axis; the two
    // perpendicular sides follow. The order matters, as the first fit wins and near ties go to the
    // earlier side.
    switch (mode) {
    case M::Bottom:
        return { { M::Bottom, M::Top, M::Right, M::Left }, 4 };
    case M::Top:
        return { { M::Top, M::Bottom, M::Right, M::Left }, 4 };
    case M::Right:
        return { { M::Right, M::Left, M::Bottom, M::Top }, 4 };
    case M::Left:
        return { { M::Left, M::Right, M::Bottom, M::Top }, 4 };
    default:
        // Pointer has no alternative side. An invalid mode also passes through here, and
        // BuildRequest then throws for it.
        return { { mode }, 1 };
    }
}

// The requested offset turned to suit another side: away from the target
// stays away from it.
Point TurnOffsetForSide(PlacementMode requested, PlacementMode candidate, Point offset) noexcept
{
    if (candidate == requested || !IsValidMode(candidate) || candidate == PlacementMode::Pointer)
        return offset;
    const bool requestedVertical = IsVerticalSide(requested);
    const bool candidateVertical = IsVerticalSide(candidate);
    // Opposite sides mirror only the component that points away from the target: (3, 8) for Bottom
    // becomes (3, -8) for Top.
    if (requestedVertical == candidateVertical)
        return requestedVertical ? Point { offset.x, -offset.y } : Point { -offset.x, offset.y };
    if (requestedVertical) {
        // On a perpendicular side the two components trade places: (3, 8) for Bottom becomes (8,
        // 3) for Right and (-8, 3) for Left. Taking the absolute value gives the same distance
        // whether the request was for Bottom with 8 or Top with -8.
        const double along = std::abs(offset.y);
        return Point { candidate == PlacementMode::Left ? -along : along, offset.x };
    }
    const double along = std::abs(offset.x);
    return Point { offset.y, candidate == PlacementMode::Top ? -along : along };
}

// The slide of the first pass runs only along the target's edge. Sliding on the other axis could
// push the popup over its target, so a side without enough room must fail and let the next one
// try.
PlacementAdjustments CrossAxisSlide(PlacementMode mode) noexcept
{
    if (mode == PlacementMode::Pointer)
        return kSlideBoth;
    return IsVerticalSide(mode) ? PlacementAdjustments::SlideX : PlacementAdjustments::SlideY;
}

bool LiesInsideUsableArea(const Rect& rect, const PopupPlacementRequest& request) noexcept
{
    const UsableArea area = ComputeUsableArea(request.bounds, request.margin);
    return FitsBetween(rect.x, rect.width, area.left, area.right)
        && FitsBetween(rect.y, rect.height, area.top, area.bottom);
}

double OverlapArea(const Rect& a, const Rect& b) noexcept
{
    // Clamping each extent at zero keeps separate rectangles from giving a negative width, or a
    // false positive area from two negative extents. Rectangles that merely touch overlap by 0.
    const double width = std::max(0.0, std::min(a.Right(), b.Right()) - std::max(a.x, b.x));
    const double height = std::max(0.0, std::min(a.Bottom(), b.Bottom()) - std::max(a.y, b.y));
    return width * height;
}

PopupPlacementResult MakeResult(const PopupConstrainedRect& constrained, PlacementMode mode) noexcept
{
    return PopupPlacementResult { constrained.rect, mode, constrained.anchorEdges, constrained.growthEdges };
}

} // namespace

// Adds three parts on each axis: the anchor point on the target, a shift of none, half or all of
// the popup's length depending on growth, and the offset. Size passes through unchanged, and
// bounds are not looked at here.
Rect PopupPositioner::PositionAtAnchor(const PopupPlacementRequest& request)
{
    const Rect& anchor = request.anchorRect;
    const PlacementEdges a = request.anchorEdges;
    const PlacementEdges g = request.growthEdges;
    const double width = request.popupSize.width;
    const double height = request.popupSize.height;

    // The centre is the default when neither horizontal edge is set; if both were set, Left would
    // win.
    double ax = anchor.x + anchor.width / 2.0;
    if (HasEdge(a, PlacementEdges::Left))
        ax = anchor.x;
    else if (HasEdge(a, PlacementEdges::Right))
        ax = anchor.x + anchor.width;
    double ay = anchor.y + anchor.height / 2.0;
    if (HasEdge(a, PlacementEdges::Top))
        ay = anchor.y;
    else if (HasEdge(a, PlacementEdges::Bottom))
        ay = anchor.y + anchor.height;

    // Growing left places the popup's right edge on the anchor, so the shift is the full width;
    // growing right needs no shift.
    double gx = -width / 2.0;
    if (HasEdge(g, PlacementEdges::Left))
        gx = -width;
    else if (HasEdge(g, PlacementEdges::Right))
        gx = 0.0;
    double gy = -height / 2.0;
    if (HasEdge(g, PlacementEdges::Top))
        gy = -height;
    else if (HasEdge(g, PlacementEdges::Bottom))
        gy = 0.0;

    return Rect { ax + gx + request.offset.x, ay + gy + request.offset.y, width, height };
}

// Handles each axis separately in the order flip, slide, resize. The order matters: a flip can
// keep the popup off the target, a slide only moves it, and a resize cuts just what the first two
// couldn't bring inside.
PopupConstrainedRect PopupPositioner::Constrain(const PopupPlacementRequest& request)
{
    PopupConstrainedRect result { PositionAtAnchor(request), request.anchorEdges, request.growthEdges };
    // With bounds that are empty or not finite there is nothing to clamp against, so the raw
    // position and the original edges are returned.
    if (!CanConstrainWithin(request.bounds))
        return result;

    const UsableArea area = ComputeUsableArea(request.bounds, request.margin);
    const PlacementAdjustments adjustments = request.adjustments;
    Rect& rect = result.rect;

    AxisSpan horizontal { rect.x, rect.width };
    if (HasAdjustment(adjustments, PlacementAdjustments::FlipX)
        && !FitsBetween(horizontal.start, horizontal.length, area.left, area.right)) {
        PopupPlacementRequest flipped = request;
        flipped.anchorEdges = SwapEdgePair(result.anchorEdges, PlacementEdges::Left, PlacementEdges::Right);
        flipped.growthEdges = SwapEdgePair(result.growthEdges, PlacementEdges::Left, PlacementEdges::Right);
        const Rect flippedRect = PositionAtAnchor(flipped);
        // A flip is kept only if it fits completely. Otherwise the original position goes on to
        // the slide, and the reported edges stay as they were.
        if (FitsBetween(flippedRect.x, flippedRect.width, area.left, area.right)) {
            horizontal.start = flippedRect.x;
            result.anchorEdges = flipped.anchorEdges;
            result.growthEdges = flipped.growthEdges;
        }
    }
    if (HasAdjustment(adjustments, PlacementAdjustments::SlideX))
        SlideIntoArea(horizontal, area.left, area.right);
    if (HasAdjustment(adjustments, PlacementAdjustments::ResizeX))
        ResizeIntoArea(horizontal, area.left, area.right);

    AxisSpan vertical { rect.y, rect.height };
    if (HasAdjustment(adjustments, PlacementAdjustments::FlipY)
        && !FitsBetween(vertical.start, vertical.length, area.top, area.bottom)) {
        // The vertical position depends only on the vertical flags, so the
        // request's own edges serve whatever the horizontal axis did.
        PopupPlacementRequest flipped = request;
        flipped.anchorEdges = SwapEdgePair(request.anchorEdges, PlacementEdges::Top, PlacementEdges::Bottom);
        flipped.growthEdges = SwapEdgePair(request.growthEdges, PlacementEdges::Top, PlacementEdges::Bottom);
        const Rect flippedRect = PositionAtAnchor(flipped);
        if (FitsBetween(flippedRect.y, flippedRect.height, area.top, area.bottom)) {
            vertical.start = flippedRect.y;
            // Swaps the edges in the result, not those of the request, so that a horizontal flip
            // already recorded there is preserved.
            result.anchorEdges = SwapEdgePair(result.anchorEdges, PlacementEdges::Top, PlacementEdges::Bottom);
            result.growthEdges = SwapEdgePair(result.growthEdges, PlacementEdges::Top, PlacementEdges::Bottom);
        }
    }
    if (HasAdjustment(adjustments, PlacementAdjustments::SlideY))
        SlideIntoArea(vertical, area.top, area.bottom);
    if (HasAdjustment(adjustments, PlacementAdjustments::ResizeY))
        ResizeIntoArea(vertical, area.top, area.bottom);

    rect = Rect { horizontal.start, vertical.start, horizontal.length, vertical.length };
    return result;
}

PopupPlacementRequest PopupPositioner::BuildRequest(const PopupPlacementParameters& parameters)
{
    // Resolved before the mode is checked, so parameters with both a bad alignment and a bad mode
    // report the alignment.
    const PopupPlacementAlignment alignment = ResolveAlignment(parameters);
    if (!IsValidMode(parameters.mode))
        throw std::invalid_argument("Invalid popup placement mode.");

    PopupPlacementRequest request;
    request.popupSize = parameters.popupSize;
    request.anchorRect = parameters.targetRect;
    request.offset = parameters.offset;
    request.bounds = parameters.bounds;
    request.margin = parameters.margin;
    // A pointer popup only slides; the other modes may also flip to the far side of the target.
    request.adjustments = parameters.mode == PlacementMode::Pointer ? kSlideBoth : kSlideAndFlipBoth;
    const EdgePair edges = EdgesForSide(parameters.mode, alignment);
    request.anchorEdges = edges.anchor;
    request.growthEdges = edges.growth;
    return request;
}

PopupPlacementResult PopupPositioner::Place(const PopupPlacementParameters& parameters)
{
    // Fill returns the bounds untouched, without the margin, and skips every check on alignment
    // and flow direction.
    if (parameters.mode == PlacementMode::Fill)
        return PopupPlacementResult { parameters.bounds, PlacementMode::Fill, PlacementEdges::None,
            PlacementEdges::None };

    const PlacementCandidates candidates = ListCandidates(parameters.mode);
    // Holds each candidate's full request, with its turned offset and its own adjustments, for
    // reuse in the second pass. Only the first count entries are filled.
    std::array<PopupPlacementRequest, 4> kept {};
    for (std::size_t index = 0; index < candidates.count; ++index) {
        const PlacementMode mode = candidates.modes[index];
        PopupPlacementParameters candidate = parameters;
        candidate.mode = mode;
        candidate.offset = TurnOffsetForSide(parameters.mode, mode, parameters.offset);
        // BuildRequest anchors on targetRect, so the point has to be put there as an empty
        // rectangle.
        if (mode == PlacementMode::Pointer)
            candidate.targetRect = Rect { parameters.placementPoint.x, parameters.placementPoint.y, 0.0, 0.0 };
        kept[index] = BuildRequest(candidate);

        // A copy is narrowed for this pass, leaving the kept request with its wider adjustments.
        // With bounds 400 by 300, margin 4, a target at (100, 250) sized 80 by 20 and a popup 120
        // by 100, Bottom with Start spans y 270 to 370 and misses the limit of 296; Top spans 150
        // to 250 and is returned.
        PopupPlacementRequest slideOnly = kept[index];
        slideOnly.adjustments = CrossAxisSlide(mode);
        const PopupConstrainedRect constrained = Constrain(slideOnly);
        // Without a usable size no side could ever pass the fit test, so the requested side is
        // accepted at once.
        if (!HasUsableBoundsSize(parameters.bounds) || LiesInsideUsableArea(constrained.rect, slideOnly))
            return MakeResult(constrained, mode);
    }

    // Nothing fits: let every candidate flip and slide on both axes and take
    // the one that hides the target least.
    PopupConstrainedRect chosen = Constrain(kept[0]);
    // The requested side leads until another beats it. Pointer has a single candidate, so the loop
    // below does not run for it.
    std::size_t chosenIndex = 0;
    double chosenOverlap = OverlapArea(chosen.rect, parameters.targetRect);
    for (std::size_t index = 1; index < candidates.count; ++index) {
        const PopupConstrainedRect constrained = Constrain(kept[index]);
        const double overlap = OverlapArea(constrained.rect, parameters.targetRect);
        // Overlap is an area: against a current 100, a later side with 99.8 loses and one with
        // 99.4 wins. This stops rounding noise from moving the popup away from a preferred side.
        if (overlap < chosenOverlap - kOverlapTieBreak) {
            chosen = constrained;
            chosenIndex = index;
            chosenOverlap = overlap;
        }
    }
    return MakeResult(chosen, candidates.modes[chosenIndex]);
}

} // namespace Tovalin
