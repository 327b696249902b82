/*
 * Paints the ink surface and works out which areas need repainting when ink or the selection
 * changes. Render lays down the board colour, then the strokes, the selection frames and finally
 * the edit frame, so later parts cover earlier ones. The strokes are split at an index: those
 * below it can come from a cached layer, the rest are drawn live. The invalidation methods have to
 * cover whatever the drawing puts outside the plain geometry, so their margins, the pen widths and
 * the handle size must change together.
 */
#include "app/canvas/InkSurface.h"

#include "app/ink/InkStrokeDrawing.h"
#include "app/canvas/InkSurfaceLayer.h"
#include "app/ink/InkMosaicSource.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/DrawingContext.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>

namespace Scrivlet {

using Tovalin::Color;
using Tovalin::DrawingContext;
using Tovalin::Pen;
using Tovalin::Point;
using Tovalin::Rect;

namespace {

constexpr Color InkSurfaceWhiteboardColor = Color::FromArgb(255, 0xF8, 0xF8, 0xF6);
constexpr Color InkSurfaceBlackboardColor = Color::FromArgb(255, 0x14, 0x14, 0x16);
constexpr Color InkSurfaceMarqueeFill = Color::FromArgb(30, 0x00, 0x78, 0xD7);
// Also sets how far InvalidateSelectionChange reaches past the selection, so larger handles are
// still repainted in full.
constexpr double InkSurfaceHandleDiameter = 10.0;

std::shared_ptr<Tovalin::Brush> InkSurfaceBrush(Color color)
{
    return Tovalin::SolidColorBrush::Create(color);
}

// The dark under-line and the light dashes over it that frame selections and text boxes.
struct InkSurfaceFramePens {
    Pen under;
    Pen dashes;
    Pen handleOutline;
    std::shared_ptr<Tovalin::Brush> handleFill;
};

// The pens are built on the first call and then shared by every surface, so callers get a const
// reference and must not depend on per-surface settings.
const InkSurfaceFramePens& InkSurfaceFrame()
{
    static const InkSurfaceFramePens pens = [] {
        InkSurfaceFramePens made;
        made.under.Brush = InkSurfaceBrush(Color::FromArgb(255, 0x20, 0x20, 0x24));
        made.under.Thickness = 3.0;
        made.under.StartLineCap = Tovalin::PenLineCap::Round;
        made.under.EndLineCap = Tovalin::PenLineCap::Round;
        made.under.LineJoin = Tovalin::PenLineJoin::Miter;
        made.under.MiterLimit = 10.0;
        made.dashes.Brush = InkSurfaceBrush(Color::FromArgb(255, 0xF8, 0xF8, 0xFA));
        made.dashes.Thickness = 1.0;
        made.dashes.DashCap = Tovalin::PenLineCap::Flat;
        made.dashes.LineJoin = Tovalin::PenLineJoin::Miter;
        made.dashes.MiterLimit = 10.0;
        made.dashes.DashArray = { 5.0, 4.0 };
        made.handleOutline.Brush = InkSurfaceBrush(Color::FromArgb(255, 0xA8, 0xA8, 0xB0));
        made.handleOutline.Thickness = 1.0;
        made.handleFill = InkSurfaceBrush(Color::FromArgb(255, 255, 255, 255));
        return made;
    }();
    return pens;
}

} // namespace

// The margin goes on each side of a segment and follows the active tool's current style. It uses
// the full thickness although a centred line reaches out only half of it: a pen of 6 gives 6 + 2 =
// 8, while the line itself needs 3.
double InkSurface::InvalidationMargin() const noexcept
{
    double margin = 4.0;
    switch (m_tool) {
    case InkTool::Pen:
        margin = m_styles.penThickness;
        break;
    case InkTool::Highlighter:
        margin = m_styles.highlighterThickness;
        break;
    case InkTool::Line:
        margin = m_styles.lineThickness;
        break;
    case InkTool::Rectangle:
        margin = m_styles.rectangleThickness;
        break;
    case InkTool::Ellipse:
        margin = m_styles.ellipseThickness;
        break;
    case InkTool::Arrow:
        // The floor of 12 holds up to a thickness of 3; beyond that the margin grows with the
        // line, so a thickness of 5 gives 20.
        margin = std::max(12.0, 4.0 * m_styles.arrowThickness);
        break;
    case InkTool::Text:
        margin = m_styles.textFontSize;
        break;
    case InkTool::Eraser:
        margin = m_styles.UsableEraserDiameter();
        break;
    case InkTool::Mosaic:
        margin = m_styles.mosaicWidth;
        break;
    // Tools without a case keep the starting 4, which makes 6 with the extra 2.
    default:
        break;
    }
    return margin + 2.0;
}

void InkSurface::Repaint()
{
    InvalidateVisual();
}

// The points may come in either order. From (10, 20) to (4, 30) with a margin of 5 gives x -1, y
// 15, width 16 and height 20. Two equal points still give a square of twice the margin.
void InkSurface::InvalidateSegment(Point from, Point to)
{
    const double margin = InvalidationMargin();
    InvalidateRect(Rect { std::min(from.x, to.x) - margin, std::min(from.y, to.y) - margin,
        std::abs(to.x - from.x) + 2.0 * margin, std::abs(to.y - from.y) + 2.0 * margin });
}

void InkSurface::InvalidatePendingStroke()
{
    if (m_pendingStroke)
        InvalidateStrokeArea(*m_pendingStroke);
}

void InkSurface::InvalidateStrokeArea(const InkStroke& stroke)
{
    // Without points there is no box to compute, so the whole surface is repainted.
    if (stroke.points.empty()) {
        Repaint();
        return;
    }
    // Both corners start from the first point; starting from zero would stretch the box to the
    // origin.
    Point low = stroke.points.front();
    Point high = low;
    for (const Point& point : stroke.points) {
        low = Point { std::min(low.x, point.x), std::min(low.y, point.y) };
        high = Point { std::max(high.x, point.x), std::max(high.y, point.y) };
    }
    // The box corners go in as a diagonal, so the tool's margin is added around the whole box.
    InvalidateSegment(low, high);
    // Mosaic cells have their own bounds, which the box around the points need not cover, so they
    // are invalidated separately.
    Rect cells;
    for (const InkMosaicCell& cell : stroke.mosaicCells)
        cells = Rect::Union(cells, cell.bounds);
    if (Rect::HasArea(cells))
        InvalidateRect(cells);
}

// The caller takes the bounds before changing the selection and passes them here afterwards,
// because the new place is read from the current selection.
void InkSurface::InvalidateSelectionChange(const std::optional<Rect>& before)
{
    // Only the selection's old and new places change, with their frames and
    // the handles that stand out of them.
    const std::optional<Rect> after = SelectionBounds();
    Rect changed;
    if (before)
        changed = *before;
    if (after)
        changed = Rect::Union(changed, *after);
    // With no area on either side there is nothing to limit the repaint to.
    if (!Rect::HasArea(changed)) {
        Repaint();
        return;
    }
    // A handle is centred on the frame, so half of it, 5 units, stands outside; the other 2 cover
    // its outline and the frame's 1.5-unit overhang.
    const double reach = InkSurfaceHandleDiameter / 2.0 + 2.0;
    InvalidateRect(Rect { changed.x - reach, changed.y - reach, changed.width + 2.0 * reach, changed.height + 2.0 * reach });
}

// Only the layer's content is released. The object itself must stay, since RenderStrokes calls it
// without a null check and can fill it again.
void InkSurface::DropLayer() noexcept
{
    m_layer->Release();
}

void InkSurface::Render(DrawingContext& context)
{
    const Rect bounds = GetLocalBounds();
    // Written as a negated comparison so that a NaN size returns here too.
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0))
        return;
    // Any other board mode paints no background.
    if (m_boardMode == InkBoardMode::Whiteboard)
        context.FillRectangle(bounds, InkSurfaceWhiteboardColor);
    else if (m_boardMode == InkBoardMode::Blackboard)
        context.FillRectangle(bounds, InkSurfaceBlackboardColor);

    // RenderStrokes and RenderSelectionAdorners use m_document without checking it, so this test
    // has to stay ahead of both.
    if (m_marksVisible && m_document) {
        RenderStrokes(context, bounds);
        if (!m_pendingStroke)
            RenderSelectionAdorners(context);
    }

    // The edit frame does not depend on m_marksVisible or on a document.
    if (m_editFrame && m_editFrame->width > 0.0 && m_editFrame->height > 0.0) {
        const Rect& frame = *m_editFrame;
        DrawFrameRect(context, frame);
        DrawHandle(context, Point { frame.x, frame.y });
        DrawHandle(context, Point { frame.Right(), frame.y });
        DrawHandle(context, Point { frame.Right(), frame.Bottom() });
        DrawHandle(context, Point { frame.x, frame.Bottom() });
    }
}

// Returns the index of the lowest stroke that may still change; everything below it can be cached.
// With 10 strokes, a moving selection that starts at 6 and an edited stroke at 4, the limit is 4,
// and a stroke fading at 2 lowers it to 2.
std::uint64_t InkSurface::StableStrokeCount(std::int64_t now) const
{
    const InkDocument& document = *m_document;
    std::uint64_t limit = document.ActiveCount();
    // Strokes in hand change without a new revision.
    if ((m_moving || m_reshaping) && !m_selection.empty())
        limit = std::min<std::uint64_t>(limit, m_selection.front());
    if (m_editedStroke)
        limit = std::min<std::uint64_t>(limit, *m_editedStroke);
    // A fading stroke and every stroke above it are drawn live.
    const std::vector<InkFadeGroup>& groups = document.FadeGroups();
    // Scanning upwards lets the first fading stroke end the search. A group number outside the
    // list means the stroke does not fade. The fade covers its start time but not its end time.
    for (std::uint64_t index = 0; index < limit; ++index) {
        const std::uint32_t group = document.FadeGroupOf(index);
        if (group < groups.size() && !groups[group].done && groups[group].fadeStart <= now
            && now < groups[group].fadeEnd) {
            limit = index;
            break;
        }
    }
    return limit;
}

void InkSurface::RenderStrokes(DrawingContext& context, const Rect& bounds)
{
    const InkDocument& document = *m_document;
    // The clock is read once, so the split, the layer and the live strokes all judge fading at the
    // same moment.
    const std::int64_t now = Now();
    const InkStroke* pending = m_pendingStroke ? &*m_pendingStroke : nullptr;
    const std::optional<std::uint64_t> excluded = m_editedStroke;
    const std::optional<Rect> cull = LocalCullBounds(context);
    const Rect area = cull ? Rect::Intersect(*cull, bounds) : bounds;

    Tovalin::DpiScale scale;
    if (const Tovalin::IVisualRoot* root = GetVisualRoot())
        scale = root->GetRenderScaling();
    // A pending eraser reaches further down with every stroke it touches:
    // rather than rebuilding the layer below each, its frames (small, as its
    // repaints are) draw everything live, and the layer waits for its commit.
    const bool erasing = pending && pending->kind == InkTool::Eraser;
    // Stays 0 when the layer cannot be used, so every stroke is drawn live. With 12 strokes and 9
    // in the layer, 9 to 11 are drawn live on top of it.
    std::uint64_t liveFrom = 0;
    // The order of the tests matters: the layer is updated only once the transform and scale are
    // known to suit it.
    if (!erasing && InkSurfaceLayer::CanServe(context.GetCurrentTransform(), scale.x, scale.y)
        && m_layer->Update(document, StableStrokeCount(now), now, excluded, bounds.GetSize(), scale.x, scale.y)) {
        m_layer->Draw(context, area);
        liveFrom = m_layer->Count();
    }
    document.RenderRange(context, now, pending, excluded, liveFrom, document.ActiveCount(), cull ? &area : nullptr);
    // A pending eraser has no mark of its own to draw; RenderRange has already been given it.
    if (!pending || pending->kind == InkTool::Eraser)
        return;
    // A mosaic drag repaints a small area per move; drawing every cell
    // painted so far each time would make a long drag cost the square of
    // its length. The scratch marks the same cells the stroke holds.
    if (pending->kind == InkTool::Mosaic && m_mosaicSource && !pending->cut.geometry
        && m_mosaicScratch.size() == m_mosaicSource->CellCount()) {
        DrawMosaicCoverage(context, *m_mosaicSource, m_mosaicScratch, area);
        return;
    }
    DrawStroke(context, *pending, std::nullopt);
}

// A single selected stroke gets its own frame and handles, several get a frame each and one around
// them all. While the marquee is being dragged, handles and the joint frame are left out.
void InkSurface::RenderSelectionAdorners(DrawingContext& context)
{
    if (m_marquee) {
        context.FillRectangle(m_marqueeRect, InkSurfaceMarqueeFill);
        DrawFrameRect(context, m_marqueeRect);
    }
    if (m_selection.empty())
        return;
    if (m_selection.size() == 1 && !m_marquee && (IsSelectionModeActive() || m_reshaping)) {
        const std::size_t index = m_selection.front();
        const InkTool kind = m_document->StrokeKind(index);
        // Lines and arrows are framed along their length, with handles only at the two ends.
        if (kind == InkTool::Line || kind == InkTool::Arrow) {
            Point start;
            Point end;
            if (!m_document->GetEndpoints(index, start, end))
                return;
            DrawFrameLine(context, start, end);
            DrawHandle(context, start);
            DrawHandle(context, end);
            return;
        }
        const std::optional<Rect> bounds = m_document->StrokeBounds(index);
        if (!bounds || !(bounds->width > 0.0) || !(bounds->height > 0.0))
            return;
        DrawFrameRect(context, *bounds);
        if (m_document->IsReshapable(index)) {
            const Rect& b = *bounds;
            const double midX = b.x + b.width / 2.0;
            const double midY = b.y + b.height / 2.0;
            // The handles run clockwise from the top left. Bounds of 100 by 40 at the origin put
            // the middle ones at (50, 0), (100, 20), (50, 40) and (0, 20).
            const Point handles[] = { { b.x, b.y }, { midX, b.y }, { b.Right(), b.y }, { b.Right(), midY },
                { b.Right(), b.Bottom() }, { midX, b.Bottom() }, { b.x, b.Bottom() }, { b.x, midY } };
            for (const Point& handle : handles)
                DrawHandle(context, handle);
        }
        return;
    }
    for (const std::size_t index : m_selection) {
        if (const std::optional<Rect> bounds = m_document->StrokeBounds(index))
            DrawFrameRect(context, *bounds);
    }
    if (!m_marquee && m_selection.size() >= 2) {
        if (const std::optional<Rect> all = SelectionBounds())
            DrawFrameRect(context, *all);
    }
}

// The dark line must come first. It is 3 wide and the dashes are 1, so a dark edge remains on both
// sides and in the gaps, which keeps the frame readable on light and dark boards.
void InkSurface::DrawFrameLine(DrawingContext& context, Point from, Point to) const
{
    const InkSurfaceFramePens& pens = InkSurfaceFrame();
    context.DrawLine(from, to, pens.under);
    context.DrawLine(from, to, pens.dashes);
}

// The sides are separate lines, so no line join applies at the corners; the round caps of the dark
// line close them.
void InkSurface::DrawFrameRect(DrawingContext& context, const Rect& rect) const
{
    const Point topLeft { rect.x, rect.y };
    const Point topRight { rect.Right(), rect.y };
    const Point bottomRight { rect.Right(), rect.Bottom() };
    const Point bottomLeft { rect.x, rect.Bottom() };
    DrawFrameLine(context, topLeft, topRight);
    DrawFrameLine(context, topRight, bottomRight);
    DrawFrameLine(context, bottomRight, bottomLeft);
    DrawFrameLine(context, bottomLeft, topLeft);
}

void InkSurface::DrawHandle(DrawingContext& context, Point center) const
{
    const InkSurfaceFramePens& pens = InkSurfaceFrame();
    // The ellipse calls take a box, so the centre is moved back by half the diameter: (50, 20)
    // becomes a 10 by 10 box at (45, 15).
    const Rect disc { center.x - InkSurfaceHandleDiameter / 2.0, center.y - InkSurfaceHandleDiameter / 2.0,
        InkSurfaceHandleDiameter, InkSurfaceHandleDiameter };
    context.FillEllipse(disc, pens.handleFill);
    context.StrokeEllipse(disc, pens.handleOutline);
}

} // namespace Scrivlet
