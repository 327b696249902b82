/*
 * Finds strokes and handles under a point or inside a marquee, and carries out moving and
 * reshaping. During a drag, MoveStroke and DragHandle change the strokes directly and write no
 * history. On release, CommitMove or CommitReshape records the whole gesture as one entry, after
 * dropping the redo tail. Strokes under the hand have their fade restarted so that they stay.
 */
#include "app/ink/InkDocument.h"

#include "app/ink/InkHitTesting.h"
#include "app/ink/InkStrokeGeometry.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

using Tovalin::Point;
using Tovalin::Rect;

namespace {

// Endpoints of lines and arrows never come closer than this while dragged.
constexpr double SelectionMinimumSegment = 8.0;
// Reshaped boxes never get smaller than this on either axis.
constexpr double SelectionMinimumBox = 4.0;

// These kinds are reshaped through their first and last points alone.
bool SelectionIsReshapableKind(InkTool kind) noexcept
{
    return kind == InkTool::Line || kind == InkTool::Arrow || kind == InkTool::Rectangle || kind == InkTool::Ellipse;
}

double SelectionDistanceSquared(Point a, Point b) noexcept
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The moving end at p, pulled out along anchor->p to the minimum length.
Point SelectionKeepApart(Point anchor, Point p) noexcept
{
    const double length = std::hypot(p.x - anchor.x, p.y - anchor.y);
    if (length >= SelectionMinimumSegment)
        return p;
    // With both points in one place there is no direction to follow, so the end is put to the
    // right of the anchor.
    if (length <= 1e-9)
        return Point { anchor.x + SelectionMinimumSegment, anchor.y };
    // From anchor (0, 0), a pointer at (3, 4) is 5 away, so the scale is 1.6 and the end lands at
    // (4.8, 6.4), exactly 8 away.
    const double scale = SelectionMinimumSegment / length;
    return Point { anchor.x + (p.x - anchor.x) * scale, anchor.y + (p.y - anchor.y) * scale };
}

// Touching edges count as inside.
bool SelectionWithin(const Rect& inner, const Rect& outer) noexcept
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right()
        && inner.Bottom() <= outer.Bottom();
}

// The box a marquee must hold wholly to select the stroke.
Rect SelectionBox(const InkStroke& stroke)
{
    // Once a stroke is cut, only what is left of it has to fit, so the parts erased don't get in
    // the way.
    if (stroke.cut.geometry)
        return TransformBounds(stroke.cut.geometry->Bounds(), stroke.cut.transform);
    if (stroke.kind == InkTool::Text)
        return TextStrokeBounds(stroke);
    const Rect content = StrokeContentBounds(stroke);
    const bool ungrown = stroke.kind == InkTool::Rectangle || stroke.kind == InkTool::Mosaic
        || (stroke.kind == InkTool::Ellipse && stroke.shapeMode == InkShapeMode::Fill);
    if (ungrown)
        return content;
    return GrowRect(content, stroke.thickness / 2.0);
}

} // namespace

std::optional<std::uint64_t> InkDocument::HitTest(Point point) const
{
    const std::int64_t now = Now();
    // Goes from the newest stroke to the oldest, so the one added last wins where strokes overlap.
    for (std::uint64_t index = m_activeCount; index-- > 0;) {
        if (IsVisibleAt(index, now) && StrokeContainsPoint(point, m_strokes[index]))
            return index;
    }
    return std::nullopt;
}

std::optional<InkHandle> InkDocument::HitTestHandle(std::uint64_t index, Point point) const
{
    if (!IsReshapable(index))
        return std::nullopt;
    const InkStroke& stroke = m_strokes[index];
    if (stroke.points.size() < 2)
        return std::nullopt;
    if (stroke.kind == InkTool::Line || stroke.kind == InkTool::Arrow) {
        const double toStart = SelectionDistanceSquared(point, stroke.points.front());
        const double toEnd = SelectionDistanceSquared(point, stroke.points.back());
        // When both ends are equally near and within reach, the end handle wins.
        if (toEnd <= InkHandleReachSquared && toEnd <= toStart)
            return InkHandle::End;
        if (toStart <= InkHandleReachSquared)
            return InkHandle::Start;
        return std::nullopt;
    }
    const Rect bounds = PaddedBounds(stroke);
    // Corners come first, and a later handle replaces an equally near one, so an edge handle wins
    // a tie with a corner. Starting from the reach itself rules out handles further away.
    static constexpr InkHandle order[] = { InkHandle::TopLeft, InkHandle::TopRight, InkHandle::BottomLeft,
        InkHandle::BottomRight, InkHandle::Left, InkHandle::Right, InkHandle::Top, InkHandle::Bottom };
    std::optional<InkHandle> found;
    double best = InkHandleReachSquared;
    for (InkHandle handle : order) {
        const double distance = SelectionDistanceSquared(point, InkHandlePosition(handle, bounds));
        if (distance <= best) {
            best = distance;
            found = handle;
        }
    }
    return found;
}

// Clears out even when the marquee is rejected, so no earlier result remains. Indices are returned
// in rising order.
void InkDocument::StrokesInRect(const Rect& rect, std::vector<std::uint64_t>& out) const
{
    out.clear();
    // Written as a negated comparison so that a NaN size is rejected as well.
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return;
    const std::int64_t now = Now();
    for (std::uint64_t index = 0; index < m_activeCount; ++index) {
        if (IsVisibleAt(index, now) && SelectionWithin(SelectionBox(m_strokes[index]), rect))
            out.push_back(index);
    }
}

bool InkDocument::IsReshapable(std::uint64_t index) const
{
    // Visibility is tested first, before the index is used to read the stroke.
    return IsVisible(index) && SelectionIsReshapableKind(m_strokes[index].kind);
}

void InkDocument::MoveStroke(std::uint64_t index, Point offset)
{
    // A stroke being handled must not fade away under the pointer.
    RestartFade(index, Now());
    // This shifts the stroke without recording anything; CommitMove rebuilds the path and writes
    // the entry when the drag is over.
    if (index < m_activeCount)
        m_strokes[index].Translate(offset, false);
}

// Expects the strokes to have been moved already and stores only the total offset, which Undo
// subtracts and Redo adds.
bool InkDocument::CommitMove(std::span<const std::uint64_t> indices, Point offset)
{
    // Comes before the early returns because the drag may have moved the strokes even when no
    // entry is written.
    for (std::uint64_t index : indices) {
        if (index < m_strokes.size())
            m_strokes[index].RebuildPath();
    }
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y) || (offset.x == 0.0 && offset.y == 0.0))
        return false;
    // Only strokes visible now go into the entry, so undo leaves the others where they are.
    std::vector<std::uint64_t> kept = VisibleStrokes(indices);
    if (kept.empty())
        return false;
    DiscardRedo();
    InkHistoryEntry entry;
    entry.action = InkHistoryAction::Move;
    entry.offsetX = offset.x;
    entry.offsetY = offset.y;
    entry.indices = std::move(kept);
    PushHistory(std::move(entry));
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

// Computes the new shape from the bounds and endpoints at the press, not from the current ones.
// Each call stands alone, so rounding and the minimum sizes don't build up during the drag.
void InkDocument::DragHandle(
    std::uint64_t index, InkHandle handle, const Rect& boundsAtPress, Point startAtPress, Point endAtPress, Point pointer)
{
    // A pointer off the number line would poison the endpoints and make every
    // later path rebuild throw.
    if (!IsReshapable(index) || !std::isfinite(pointer.x) || !std::isfinite(pointer.y))
        return;
    RestartFade(index, Now());
    InkStroke& stroke = m_strokes[index];
    if (stroke.kind == InkTool::Line || stroke.kind == InkTool::Arrow) {
        // The opposite end stays at its place from the press, and the dragged one is kept at the
        // minimum distance from it.
        if (handle == InkHandle::End)
            stroke.SetEndpoints(startAtPress, SelectionKeepApart(startAtPress, pointer));
        else if (handle == InkHandle::Start)
            stroke.SetEndpoints(SelectionKeepApart(endAtPress, pointer), endAtPress);
        return;
    }
    const Rect& b = boundsAtPress;
    // The handles sit on the padded bounds, which lie outside the endpoints. Bounds 110 wide
    // around endpoints 100 apart give a margin of 5 on each side, to be taken off again below.
    const double marginX = std::max(0.0, (b.width - std::abs(endAtPress.x - startAtPress.x)) / 2.0);
    const double marginY = std::max(0.0, (b.height - std::abs(endAtPress.y - startAtPress.y)) / 2.0);
    double left = b.x;
    double top = b.y;
    double right = b.x + b.width;
    double bottom = b.y + b.height;
    // The first switch sets the horizontal edge and the second the vertical one. Corner handles
    // appear in both, while an edge handle changes a single side.
    switch (handle) {
    case InkHandle::Right:
    case InkHandle::TopRight:
    case InkHandle::BottomRight:
        right = pointer.x;
        break;
    case InkHandle::Left:
    case InkHandle::TopLeft:
    case InkHandle::BottomLeft:
        left = pointer.x;
        break;
    default:
        break;
    }
    switch (handle) {
    case InkHandle::Bottom:
    case InkHandle::BottomLeft:
    case InkHandle::BottomRight:
        bottom = pointer.y;
        break;
    case InkHandle::Top:
    case InkHandle::TopLeft:
    case InkHandle::TopRight:
        top = pointer.y;
        break;
    default:
        break;
    }
    // A handle dragged past the opposite side flips the box instead of giving it a negative size.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const Point start { left + marginX, top + marginY };
    // With margin 5 and edges at 10 and 110, the endpoints are 15 and 105. A box dragged down to 6
    // wide would leave 6 - 10 = -4, so the outer maximum brings the width back to 4.
    const double width = std::max(std::max(right - left, SelectionMinimumBox) - 2.0 * marginX, SelectionMinimumBox);
    const double height = std::max(std::max(bottom - top, SelectionMinimumBox) - 2.0 * marginY, SelectionMinimumBox);
    stroke.SetEndpoints(start, Point { start.x + width, start.y + height });
}

// Sets the endpoints without writing history or restarting the fade.
void InkDocument::SetEndpoints(std::uint64_t index, Point start, Point end)
{
    if (IsReshapable(index))
        m_strokes[index].SetEndpoints(start, end);
}

bool InkDocument::CommitReshape(std::uint64_t index, Point startBefore, Point endBefore)
{
    if (!IsReshapable(index) || index >= m_activeCount)
        return false;
    const InkStroke& stroke = m_strokes[index];
    if (stroke.points.size() < 2)
        return false;
    // Copied as values before DiscardRedo resizes the stroke list. The stroke itself survives
    // that, since its index is below the active count.
    const Point first = stroke.points.front();
    const Point last = stroke.points.back();
    // A reshape in which no coordinate changed by more than half a unit is not recorded, so a mere
    // click on a handle adds no undo step and keeps the redo tail.
    const bool unchanged = std::abs(first.x - startBefore.x) <= 0.5 && std::abs(first.y - startBefore.y) <= 0.5
        && std::abs(last.x - endBefore.x) <= 0.5 && std::abs(last.y - endBefore.y) <= 0.5;
    if (unchanged)
        return false;
    DiscardRedo();
    InkHistoryEntry entry;
    entry.action = InkHistoryAction::Reshape;
    entry.strokeIndex = index;
    entry.startBefore = startBefore;
    entry.endBefore = endBefore;
    entry.startAfter = first;
    entry.endAfter = last;
    PushHistory(std::move(entry));
    ++m_changesSinceCompaction;
    AdvanceRevision();
    return true;
}

} // namespace Scrivlet
