/*
 * Draws committed and pending ink strokes into a drawing context. Render takes the current time
 * and goes through RenderAt to RenderRange, which filters the strokes, wraps fading ones in an
 * opacity layer and hands the rest to DrawStroke. DrawStroke applies a cut, if there is one, as a
 * fill or a clip, and leaves uncut shapes to InkDrawingShape. LocalCullBounds yields a rectangle
 * in the form RenderRange takes as its cull. Code here that changes the context's clip or edge
 * mode first sets an InkDrawingRestorePoint, so leaving the function puts the context back.
 */
#include "app/ink/InkStrokeDrawing.h"

#include "app/ink/InkDocument.h"
#include "app/ink/InkHitTesting.h"
#include "app/ink/InkMosaicSource.h"
#include "app/ink/InkStrokeGeometry.h"

#include "tovalin/platform/Thickness.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/TextLayout.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

using Tovalin::DrawingContext;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

// The edge mode that turns anti-aliasing off, so neighbouring mosaic cells meet without seams.
constexpr std::uint8_t InkDrawingAliasedEdges = 1;

bool InkDrawingIsFinite(Point p) noexcept
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Boxes that only share an edge do not overlap: one from 0 to 10 and one from 10 to 20 fail on 10
// < 10.
bool InkDrawingOverlaps(const Rect& a, const Rect& b) noexcept
{
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Puts the context's saves and edge mode back as they were when it was made.
class InkDrawingRestorePoint {
public:
    explicit InkDrawingRestorePoint(DrawingContext& context) noexcept : m_context(context) { }
    InkDrawingRestorePoint(const InkDrawingRestorePoint&) = delete;
    InkDrawingRestorePoint& operator=(const InkDrawingRestorePoint&) = delete;
    ~InkDrawingRestorePoint() { Restore(); }

    bool IsSet() const noexcept { return m_set; }
    // Only the first call records; a later one keeps the older state. DrawStroke relies on this
    // for a cut mosaic, which sets the point once for the clip and again for the edge mode.
    void Set()
    {
        if (m_set)
            return;
        m_saveCount = m_context.GetSaveCount();
        m_edgeMode = m_context.GetEdgeMode();
        m_set = true;
    }
    // The flag is cleared first, so a second call, such as the destructor's after an explicit one,
    // does nothing.
    void Restore()
    {
        if (!m_set)
            return;
        m_set = false;
        m_context.SetEdgeMode(m_edgeMode);
        m_context.RestoreToCount(m_saveCount);
    }

private:
    DrawingContext& m_context;
    std::int32_t m_saveCount = 0;
    std::uint8_t m_edgeMode = 0;
    bool m_set = false;
};

// Needs at least two points, which InkDrawingShape checks. The heads come first because the shaft
// depends on them: at a valid head it ends in the middle of the head's back edge, not at the tip.
void InkDrawingArrow(DrawingContext& context, const InkStroke& stroke, const Tovalin::Pen& pen)
{
    const InkArrowHeads heads = ComputeArrowHeads(stroke, pen.Thickness);
    const InkArrowShaft shaft = ArrowShaftEnds(stroke, heads);
    context.DrawLine(shaft.start, shaft.end, pen);
    const auto drawHead = [&](Point tip, const InkArrowHead& head) {
        if (!head.valid)
            return;
        if (stroke.arrowHeadStyle == InkArrowHeadStyle::Filled) {
            // Path building throws for points beyond the finite range; such a head has nothing to fill.
            if (!InkDrawingIsFinite(tip) || !InkDrawingIsFinite(head.wing1) || !InkDrawingIsFinite(head.wing2))
                return;
            Tovalin::PathGeometryBuilder builder;
            builder.MoveTo(tip);
            builder.LineTo(head.wing1);
            builder.LineTo(head.wing2);
            builder.Close();
            context.FillGeometry(builder.Build(), Tovalin::Matrix::Identity(), stroke.brush);
            return;
        }
        // An unfilled head is the closed triangle drawn as three lines with the stroke's own pen.
        context.DrawLine(tip, head.wing1, pen);
        context.DrawLine(head.wing1, head.wing2, pen);
        context.DrawLine(tip, head.wing2, pen);
    };
    drawHead(stroke.points.back(), heads.atEnd);
    drawHead(stroke.points.front(), heads.atStart);
}

// The caller guarantees at least one point, since front and back are read before the switch. Line
// and Arrow check for a second point themselves.
void InkDrawingShape(DrawingContext& context, const InkStroke& stroke)
{
    const Tovalin::Pen pen = MakeStrokePen(stroke);
    const Point first = stroke.points.front();
    const Point last = stroke.points.back();
    switch (stroke.kind) {
    case InkTool::Pen:
    case InkTool::Highlighter:
        // InkStroke::Translate drops the cached path during a live move; the raw points below then
        // stand in for it.
        if (stroke.path) {
            context.StrokeGeometry(*stroke.path, Tovalin::Matrix::Identity(), pen);
            return;
        }
        // A view refuses points beyond the finite range by throwing; such a stroke has nothing to draw.
        if (!std::all_of(stroke.points.begin(), stroke.points.end(), InkDrawingIsFinite))
            return;
        context.StrokeGeometry(Tovalin::PathView(stroke.points.data(), stroke.points.size()), Tovalin::Matrix::Identity(), pen);
        return;
    case InkTool::Line:
        if (stroke.points.size() >= 2)
            context.DrawLine(first, last, pen);
        return;
    case InkTool::Arrow:
        if (stroke.points.size() >= 2)
            InkDrawingArrow(context, stroke, pen);
        return;
    case InkTool::Rectangle: {
        const Rect box = InkBoxOf(first, last);
        // Written as a negation so that a size that is not a number is refused along with zero. A
        // rectangle dragged straight across, with height 0, draws nothing.
        if (!(box.width > 0.0 && box.height > 0.0))
            return;
        if (stroke.shapeMode == InkShapeMode::Fill)
            context.FillRectangle(box, stroke.brush);
        else
            context.DrawBorder(box, Tovalin::Thickness(pen.Thickness), stroke.brush);
        return;
    }
    case InkTool::Ellipse: {
        const Rect box = InkBoxOf(first, last);
        if (!(box.width > 0.0 && box.height > 0.0))
            return;
        if (stroke.shapeMode == InkShapeMode::Fill)
            context.FillEllipse(box, stroke.brush);
        else
            context.StrokeEllipse(box, pen);
        return;
    }
    default:
        return;
    }
}

} // namespace

// An override that is present wins over stroke.cut even when it holds no geometry; the stroke is
// then drawn whole.
void DrawStroke(
    DrawingContext& context, const InkStroke& stroke, const std::optional<InkCutGeometry>& override, const Rect* area)
{
    if (stroke.points.empty())
        return;
    const InkCutGeometry& cut = override ? *override : stroke.cut;
    InkDrawingRestorePoint restore(context);
    if (cut.geometry) {
        // A cut that covers no area leaves no ink to draw.
        if (cut.geometry->Bounds().IsEmpty())
            return;
        // For these kinds the cut geometry is the remaining ink itself, so a single fill replaces
        // the shape and no pen is involved.
        if (stroke.kind != InkTool::Text && stroke.kind != InkTool::Mosaic) {
            context.FillGeometry(*cut.geometry, cut.transform, stroke.brush);
            return;
        }
        // Recorded before the push, so the clip comes off again on every return below. If the push
        // is refused, nothing is drawn, as the content would otherwise appear without its cut.
        restore.Set();
        if (!context.PushClipGeometry(*cut.geometry, cut.transform))
            return;
    }
    if (stroke.kind == InkTool::Text) {
        if (stroke.textLayout && area != nullptr)
            stroke.textLayout->DrawClipped(stroke.points.front(), *area,
                [&](const Tovalin::GlyphRun& run) { context.DrawGlyphRun(run, stroke.color); });
        else if (stroke.textLayout)
            Tovalin::TextLayout::DrawWithColor(context, *stroke.textLayout, stroke.points.front(), stroke.color);
        return;
    }
    if (stroke.kind == InkTool::Mosaic) {
        restore.Set();
        context.SetEdgeMode(InkDrawingAliasedEdges);
        for (const InkMosaicCell& cell : stroke.mosaicCells)
            context.FillRectangle(cell.bounds, cell.color);
        return;
    }
    InkDrawingShape(context, stroke);
}

void DrawMosaicCoverage(DrawingContext& context, const InkMosaicSource& source, const std::vector<std::uint8_t>& mask,
    const Rect& area)
{
    const double s = source.cellSize;
    // One index reads both the mask and the colours below, so each must have an entry per cell.
    // Positions are divided by the cell size, so it must be finite and above zero.
    if (source.columns == 0 || source.rows == 0 || mask.size() != source.CellCount()
        || source.colors.size() != mask.size() || !std::isfinite(s) || !(s > 0.0))
        return;
    // Clamping to the source keeps negative positions out of cellOf, where converting one to an
    // unsigned index would be undefined.
    const double left = std::max(area.x, 0.0);
    const double top = std::max(area.y, 0.0);
    const double right = std::min(area.Right(), source.width);
    const double bottom = std::min(area.Bottom(), source.height);
    // Also false for an area that is not a number.
    if (!(left < right) || !(top < bottom))
        return;
    // Gives the cell that holds a position, held to the last one. With cells of 16 and 7 columns,
    // an area from 20 to 50 spans columns 1 to 3, and position 112 gives 7, held to 6.
    const auto cellOf = [s](double at, std::uint64_t count) {
        return std::min(static_cast<std::uint64_t>(at / s), count - 1);
    };
    const std::uint64_t lastColumn = cellOf(right, source.columns);
    const std::uint64_t lastRow = cellOf(bottom, source.rows);
    InkDrawingRestorePoint restore(context);
    restore.Set();
    context.SetEdgeMode(InkDrawingAliasedEdges);
    for (std::uint64_t r = cellOf(top, source.rows); r <= lastRow; ++r) {
        const double y = static_cast<double>(r) * s;
        for (std::uint64_t c = cellOf(left, source.columns); c <= lastColumn; ++c) {
            // Cells are stored row by row: with 7 columns, row 2 and column 3 give index 17.
            const std::uint64_t index = r * source.columns + c;
            if (mask[index] == 0)
                continue;
            const double x = static_cast<double>(c) * s;
            // Cut at the area's edge, as a painted cell is.
            const Rect bounds { x, y, std::min(s, source.width - x), std::min(s, source.height - y) };
            if (bounds.width > 0.0 && bounds.height > 0.0)
                context.FillRectangle(bounds, source.colors[index]);
        }
    }
}

// Times are in nanoseconds. For a fade from 0 to 2 s, the time 0.5 s gives e = 0.25 and an opacity
// of 1 - 2.5 * 0.0625, about 0.84. A span of zero divides to infinity, which the clamp turns into
// 1, so the stroke is fully faded.
double FadeOpacity(const InkFadeGroup& group, std::int64_t time) noexcept
{
    if (!(group.fadeStart < time))
        return 1.0;
    const double elapsed = static_cast<double>(time - group.fadeStart) / 1e9;
    const double span = static_cast<double>(group.fadeEnd - group.fadeStart) / 1e9;
    const double e = std::clamp(elapsed / span, 0.0, 1.0);
    return 1.0 - (3.0 - 2.0 * e) * e * e;
}

std::optional<Rect> LocalCullBounds(const DrawingContext& context)
{
    const bool limited = context.IsLimitedToDamage();
    if (!limited && !context.IsClipActive())
        return std::nullopt;
    const Tovalin::Matrix& toTarget = context.GetCurrentTransform();
    Tovalin::Matrix fromTarget;
    // Under rotation or skew a target rectangle is no longer a rectangle in local space, and
    // without an inverse there is no way back to it. No value means that the caller must not cull.
    if (toTarget.m12 != 0.0 || toTarget.m21 != 0.0 || !toTarget.TryInvert(fromTarget))
        return std::nullopt;
    std::optional<Rect> area;
    if (limited) {
        area = context.GetFrameBounds();
        const auto damage = context.GetDamageRects();
        if (!damage.empty()) {
            Rect covered;
            // All damage is merged into one enclosing box, so a stroke lying between two damaged
            // corners still passes.
            for (const Rect& rect : damage)
                covered = Rect::Union(covered, rect);
            area = Rect::Intersect(*area, covered);
        }
    }
    // The early return above leaves at least one of the two limits in force, so the area is set by
    // the time it is dereferenced.
    if (context.IsClipActive())
        area = area ? Rect::Intersect(*area, context.GetClipBounds()) : context.GetClipBounds();
    // A pixel more than the exact area, so rounding can only let more strokes through.
    const Rect local = fromTarget.TransformBounds(*area);
    return Rect { local.x - 1.0, local.y - 1.0, local.width + 2.0, local.height + 2.0 };
}

void InkDocument::Render(DrawingContext& context, const InkStroke* pending, std::optional<std::uint64_t> excluded) const
{
    RenderAt(context, Now(), pending, excluded);
}

void InkDocument::RenderAt(
    DrawingContext& context, std::int64_t time, const InkStroke* pending, std::optional<std::uint64_t> excluded) const
{
    // No culling here: transforms pushed since the visual began are not in
    // the context's record, so only the visual itself knows its space.
    RenderRange(context, time, pending, excluded, 0, m_activeCount, nullptr);
    // The pending stroke goes last and so lies on top. A pending eraser has no ink of its own; it
    // only changes how RenderRange draws the others.
    if (pending && pending->kind != InkTool::Eraser)
        DrawStroke(context, *pending);
}

void InkDocument::RenderRange(DrawingContext& context, std::int64_t time, const InkStroke* pending,
    std::optional<std::uint64_t> excluded, std::uint64_t first, std::uint64_t end, const Rect* cull) const
{
    const InkStroke* eraser = pending && pending->kind == InkTool::Eraser ? pending : nullptr;
    // The end is held to both the active count and the stored strokes, so a caller may pass a
    // larger one.
    const std::uint64_t stop = std::min({ end, m_activeCount, static_cast<std::uint64_t>(m_strokes.size()) });
    for (std::uint64_t i = first; i < stop; ++i) {
        if (excluded && *excluded == i)
            continue;
        const InkStroke& stroke = m_strokes[i];
        if (stroke.kind == InkTool::Eraser || (stroke.kind == InkTool::Text && stroke.text.empty()) || HiddenCount(i) != 0)
            continue;
        // Whole-stroke erasing shows while the eraser moves.
        if (eraser && std::binary_search(eraser->erasedStrokes.begin(), eraser->erasedStrokes.end(), i))
            continue;
        if (IsExpired(i, time))
            continue;
        // Padded bounds cover every pixel a stroke draws, so a stroke outside the cull draws nothing there.
        if (cull && !InkDrawingOverlaps(PaddedBounds(stroke), *cull))
            continue;

        double opacity = 1.0;
        const std::uint32_t group = FadeGroupOf(i);
        // A group index outside the list means that the stroke does not fade, and it stays at full
        // opacity.
        if (group < m_fadeGroups.size())
            opacity = FadeOpacity(m_fadeGroups[group], time);
        const bool layered = opacity < 1.0;
        if (layered)
            context.PushOpacity(opacity, PaddedBounds(stroke));

        const InkCutRecord* record = nullptr;
        if (eraser && !eraser->eraseWhole) {
            // Finds this stroke's cut from the moving eraser; the records must be sorted by index.
            // The result is passed to DrawStroke as the override, so the cut shows while
            // stroke.cut stays as it was.
            const auto found = std::lower_bound(eraser->cutRecords.begin(), eraser->cutRecords.end(), i,
                [](const InkCutRecord& r, std::uint64_t index) { return r.index < index; });
            if (found != eraser->cutRecords.end() && found->index == i)
                record = &*found;
        }
        if (record)
            DrawStroke(context, stroke, record->after, cull);
        else
            DrawStroke(context, stroke, std::nullopt, cull);

        // Must match the push above, or the layer would also fade the strokes that follow.
        if (layered)
            context.PopOpacity();
    }
}

} // namespace Scrivlet
