/*
 * Pointer input becomes one interaction at a time: reshaping a stroke, moving the selection,
 * stretching a selection rectangle, or drawing a pending stroke. A press picks the interaction and
 * saves what is needed to undo it, moves apply it live, and a release or a lost capture commits
 * it. Cancelling uses the saved state to put strokes or selection back. The document owns the
 * committed strokes and m_selection refers to them by index, in ascending order. Reshaping and
 * moving alter strokes in the document during the drag, while a pending stroke stays outside it
 * until the commit.
 */
#include "app/canvas/InkSurface.h"

#include "app/ink/InkMosaicSource.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace Scrivlet {

using Tovalin::Cursor;
using Tovalin::Point;
using Tovalin::PointerButton;
using Tovalin::PointerEventArgs;
using Tovalin::Rect;

namespace {

// How far a drag must get from the press point before it changes a stroke, so that a slightly
// shaky click moves nothing. The test uses squares: an offset of (2, 2) gives 8, below 9, and is
// ignored, while (3, 0) gives 9 and passes.
constexpr double InkSurfaceMoveThreshold = 3.0;
// Positions closer than 0.6 units to the last applied one are skipped.
constexpr double InkSurfaceMinimumStepSquared = 0.36;
// Replaces the alpha of the chosen highlighter colour. 88 of 255 is about 35 percent opacity, so
// what lies below stays readable.
constexpr std::uint8_t InkSurfaceHighlighterAlpha = 88;

// Standard cursor ids.
constexpr std::int32_t InkSurfaceArrowCursor = 0;
constexpr std::int32_t InkSurfaceCrossCursor = 3;
constexpr std::int32_t InkSurfaceSizeWestEastCursor = 5;
constexpr std::int32_t InkSurfaceSizeNorthSouthCursor = 6;
constexpr std::int32_t InkSurfaceSizeAllCursor = 7;
constexpr std::int32_t InkSurfaceTopLeftCornerCursor = 16;
constexpr std::int32_t InkSurfaceTopRightCornerCursor = 17;

// Left squared to avoid a square root, so limits compared with it must be squared too.
double InkSurfaceDistanceSquared(Point a, Point b) noexcept
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// Tools that keep the whole trail of positions. The others keep just a start point and a current
// end point.
bool InkSurfaceIsFreehand(InkTool kind) noexcept
{
    return kind == InkTool::Pen || kind == InkTool::Highlighter || kind == InkTool::Eraser || kind == InkTool::Mosaic;
}

// Edges included, unlike Rect::Contains.
bool InkSurfaceContainsClosed(const Rect& rect, Point point) noexcept
{
    // With the edges counted, even a rectangle of zero width or height contains the points lying
    // on it.
    return point.x >= rect.x && point.x <= rect.Right() && point.y >= rect.y && point.y <= rect.Bottom();
}

} // namespace

// While nothing is captured, events from any pointer are accepted. Once one is captured, a second
// finger or pen cannot disturb the interaction.
bool InkSurface::IsFromOtherPointer(const PointerEventArgs& args) const noexcept
{
    return m_capturedPointer != nullptr && args.GetPointer() != m_capturedPointer;
}

// Without a pointer in the event the interaction still runs, but m_capturedPointer is not set, so
// IsFromOtherPointer does not filter for it.
void InkSurface::CapturePointer(PointerEventArgs& args)
{
    Tovalin::Pointer* pointer = args.GetPointer();
    if (pointer == nullptr)
        return;
    pointer->Capture(this);
    m_capturedPointer = pointer;
}

// Shift may be held along with Control, but Alt or Super turns the override off. This runs on each
// accepted move, so an unchanged value returns early to avoid a repaint every time.
void InkSurface::UpdateModifiers(Tovalin::KeyModifiers modifiers)
{
    const bool controlOnly = (modifiers & Tovalin::KeyModifier::Control) != 0
        && (modifiers & (Tovalin::KeyModifier::Alt | Tovalin::KeyModifier::Super)) == 0;
    const bool value = controlOnly && m_tool != InkTool::None && !m_editFrame;
    if (value == m_controlOverride)
        return;
    m_controlOverride = value;
    // During an interaction the cursor belongs to that interaction and is left alone.
    if (IsIdle())
        UpdateCursor();
    Repaint();
}

void InkSurface::OnPointerPressed(PointerEventArgs& args)
{
    if (IsFromOtherPointer(args))
        return;
    if (!IsIdle() || !m_marksVisible || !m_document || m_tool == InkTool::None)
        return;
    const PointerButton button = args.GetButton();
    // The right button counts for the eraser alone, where StartDrawing turns it into eraseWhole.
    if (button != PointerButton::Left && !(button == PointerButton::Right && m_tool == InkTool::Eraser))
        return;
    // OnPointerReleased compares with this, so letting go of another button does not end the
    // interaction.
    m_pressedButton = static_cast<int>(button);
    UpdateModifiers(args.GetModifiers());
    PruneSelection();
    const Point position = args.GetPosition(*this);
    const bool shift = (args.GetModifiers() & Tovalin::KeyModifier::Shift) != 0;
    const bool selectionMode = IsSelectionModeActive();

    // A repeated click on a text note opens it for editing. Passing its index marks an existing
    // note, whereas StartDrawing passes no index to ask for a new one. A repeated click that hits
    // anything else falls through and is treated like a single one.
    if (button == PointerButton::Left && (selectionMode || m_tool == InkTool::Text) && args.GetClickCount() > 1) {
        const std::optional<std::uint64_t> hit = m_document->HitTest(position);
        if (hit && m_document->StrokeKind(*hit) == InkTool::Text) {
            CancelInteraction(true);
            if (!m_selection.empty()) {
                ClearSelection();
                Repaint();
            }
            args.SetHandled(true);
            if (m_textNoteRequested)
                m_textNoteRequested(position, static_cast<std::size_t>(*hit));
            return;
        }
    }

    // The order of the tests decides what wins where targets overlap: a handle of the single
    // selected stroke, then the Shift toggle, then the stroke under the pointer, then the inside
    // of the selection's bounds, and last a selection rectangle. Shift over empty space goes
    // straight to an additive rectangle.
    if (selectionMode && button == PointerButton::Left) {
        if (!shift && m_selection.size() == 1) {
            const std::optional<InkHandle> handle = m_document->HitTestHandle(m_selection.front(), position);
            if (handle) {
                StartReshaping(args, position, *handle);
                return;
            }
        }
        const std::optional<std::uint64_t> hit = m_document->HitTest(position);
        if (shift && hit) {
            // The selection must stay ascending and free of duplicates, as the binary search below
            // and the union in OnPointerMoved depend on it. One lookup serves both cases: with {2,
            // 5, 9}, a hit on 5 leaves {2, 9}, and a hit on 7 is inserted before 9 to give {2, 5,
            // 7, 9}.
            const auto at = std::lower_bound(m_selection.begin(), m_selection.end(), *hit);
            if (at != m_selection.end() && *at == *hit)
                m_selection.erase(at);
            else
                m_selection.insert(at, *hit);
            RecordRevisionSeen();
            Repaint();
            Raise(m_activationRequested);
            args.SetHandled(true);
            return;
        }
        if (!shift && hit) {
            // Pressing a stroke that is already selected keeps the whole selection, so a group can
            // be dragged by any of its members. Pressing another stroke selects that one alone.
            if (!std::binary_search(m_selection.begin(), m_selection.end(), *hit))
                m_selection.assign(1, *hit);
            StartMoving(args, position);
            return;
        }
        if (!shift) {
            // A press in a gap between selected strokes still drags them, as long as it falls
            // within their common bounds.
            const std::optional<Rect> bounds = SelectionBounds();
            if (bounds && InkSurfaceContainsClosed(*bounds, position)) {
                StartMoving(args, position);
                return;
            }
        }
        StartMarquee(args, position, shift);
        return;
    }

    // Outside selection mode the Select tool has nothing to draw (a text
    // note being edited turns selection mode off).
    if (m_tool == InkTool::Select)
        return;
    // The block above takes the left button only, so a right press with the eraser gets here even
    // in selection mode.
    StartDrawing(args, position, button);
}

// Expects exactly one selected stroke. Bounds and endpoints are saved as they were at the press,
// because each later drag is given these values and the current position rather than a step from
// the last one. The saved endpoints also serve to commit or cancel.
void InkSurface::StartReshaping(PointerEventArgs& args, Point position, InkHandle handle)
{
    const std::size_t index = m_selection.front();
    m_document->RestartFade(index, Now());
    m_selection.assign(1, index);
    RecordRevisionSeen();
    m_reshapeHandle = handle;
    m_moveStarted = false;
    m_pressPoint = position;
    m_boundsAtPress = m_document->StrokeBounds(index).value_or(Rect {});
    // Cleared first so that the endpoints of an earlier reshape cannot linger here.
    m_startAtPress = Point {};
    m_endAtPress = Point {};
    m_document->GetEndpoints(index, m_startAtPress, m_endAtPress);
    m_reshaping = true;
    SetCursor(HandleCursor(handle));
    CapturePointer(args);
    args.SetHandled(true);
}

void InkSurface::StartMoving(PointerEventArgs& args, Point position)
{
    // Must come before the moving state is set, since cancelling would clear it again.
    CancelInteraction(true);
    RecordRevisionSeen();
    const std::int64_t now = Now();
    for (const std::size_t index : m_selection)
        m_document->RestartFade(index, now);
    m_moving = true;
    m_moveStarted = false;
    // The press point stays fixed and gives the total offset, while m_lastMovePoint advances and
    // gives each step.
    m_pressPoint = position;
    m_lastMovePoint = position;
    m_moveOffsetX = 0.0;
    m_moveOffsetY = 0.0;
    Raise(m_activationRequested);
    SetCursor(Cursor::FromStandard(InkSurfaceSizeAllCursor));
    CapturePointer(args);
    Repaint();
    args.SetHandled(true);
}

void InkSurface::StartMarquee(PointerEventArgs& args, Point position, bool additive)
{
    CancelInteraction(true);
    // Copied before the selection is cleared. Cancelling restores it, and an additive rectangle
    // merges its hits into it.
    m_savedSelection = m_selection;
    m_marqueeAdditive = additive;
    if (!additive)
        ClearSelection();
    m_marquee = true;
    SetCursor(Cursor::FromStandard(InkSurfaceCrossCursor));
    m_pressPoint = position;
    m_marqueeRect = Rect { position.x, position.y, 0.0, 0.0 };
    RecordRevisionSeen();
    Raise(m_activationRequested);
    CapturePointer(args);
    Repaint();
    args.SetHandled(true);
}

void InkSurface::StartDrawing(PointerEventArgs& args, Point position, PointerButton button)
{
    if (!m_selection.empty()) {
        ClearSelection();
        // The adorners are not part of the pending stroke's small repaints.
        Repaint();
    }
    // Text creates no pending stroke and takes no capture; the handler is asked for a new note at
    // this position.
    if (m_tool == InkTool::Text) {
        args.SetHandled(true);
        if (m_textNoteRequested)
            m_textNoteRequested(position, std::nullopt);
        return;
    }
    CancelInteraction(true);
    // Raised before the stroke exists so that handlers can supply a mosaic source in time for the
    // first preview, which stays empty without one.
    if (m_tool == InkTool::Mosaic)
        Raise(m_mosaicCaptureRequested);
    m_pendingStroke = CreatePendingStroke(position);
    m_pendingStroke->eraseWhole = button == PointerButton::Right;
    if (m_pendingStroke->kind == InkTool::Mosaic) {
        m_pendingStroke->mosaicCells.clear();
        ClearMosaicScratch();
        UpdateMosaicPreview();
    } else if (m_pendingStroke->kind == InkTool::Eraser && !ApplyEraserStep()) {
        // The first eraser step has already ended the interaction and destroyed the pending
        // stroke, so capturing the pointer now would leave a capture with nothing to end.
        args.SetHandled(true);
        return;
    }
    // Needs the pending stroke in place, because the cursor is chosen from its kind and
    // eraseWhole.
    UpdateCursor();
    CapturePointer(args);
    // A segment of no length covers the dot that a press without movement draws.
    InvalidateSegment(position, position);
    args.SetHandled(true);
}

// The style is copied into the stroke, so changing the tool's settings later does not alter it.
InkStroke InkSurface::CreatePendingStroke(Point position) const
{
    InkStroke stroke;
    stroke.kind = m_tool;
    stroke.points.push_back(position);
    switch (m_tool) {
    case InkTool::Pen:
        stroke.color = m_styles.penColor;
        stroke.thickness = m_styles.penThickness;
        break;
    case InkTool::Highlighter:
        stroke.color = m_styles.highlighterColor;
        stroke.color.a = InkSurfaceHighlighterAlpha;
        stroke.thickness = m_styles.highlighterThickness;
        break;
    case InkTool::Line:
        stroke.color = m_styles.lineColor;
        stroke.thickness = m_styles.lineThickness;
        break;
    case InkTool::Arrow:
        stroke.color = m_styles.arrowColor;
        stroke.thickness = m_styles.arrowThickness;
        stroke.arrowHeadStyle = m_styles.arrowHeadStyle;
        stroke.arrowHeadPlacement = m_styles.arrowHeadPlacement;
        break;
    case InkTool::Rectangle:
        stroke.color = m_styles.rectangleColor;
        stroke.thickness = m_styles.rectangleThickness;
        stroke.shapeMode = m_styles.rectangleMode;
        break;
    case InkTool::Ellipse:
        stroke.color = m_styles.ellipseColor;
        stroke.thickness = m_styles.ellipseThickness;
        stroke.shapeMode = m_styles.ellipseMode;
        break;
    case InkTool::Eraser:
        stroke.thickness = m_styles.UsableEraserDiameter();
        break;
    case InkTool::Mosaic:
        stroke.thickness = m_styles.mosaicWidth;
        break;
    default:
        break;
    }
    // The eraser and the mosaic get neither brush nor path here; one works on existing strokes,
    // the other paints cells.
    if (stroke.kind != InkTool::Eraser && stroke.kind != InkTool::Mosaic) {
        stroke.brush = Tovalin::SolidColorBrush::Create(stroke.color);
        stroke.RebuildPath();
    }
    return stroke;
}

// Also called by OnPointerReleased, so the position of the release is applied before the commit.
void InkSurface::OnPointerMoved(PointerEventArgs& args)
{
    if (IsFromOtherPointer(args))
        return;
    UpdateModifiers(args.GetModifiers());
    const Point position = args.GetPosition(*this);

    if (m_marquee) {
        // The rectangle may be pulled in any direction, so its corner is the smaller coordinate
        // and its size is the absolute difference. Pressing at (50, 40) and dragging to (20, 70)
        // gives x 20, y 40, width 30 and height 30.
        m_marqueeRect = Rect { std::min(m_pressPoint.x, position.x), std::min(m_pressPoint.y, position.y),
            std::abs(position.x - m_pressPoint.x), std::abs(position.y - m_pressPoint.y) };
        std::vector<std::uint64_t> hits;
        if (m_document)
            m_document->StrokesInRect(m_marqueeRect, hits);
        m_marqueeHits.assign(hits.begin(), hits.end());
        if (m_marqueeAdditive) {
            std::vector<std::size_t> merged;
            // Merges with the selection saved at the press, not with the last result, so strokes
            // the rectangle no longer touches drop out again. Saved {1, 4} with hits {4, 6} gives
            // {1, 4, 6}. Both inputs must be sorted.
            std::set_union(m_savedSelection.begin(), m_savedSelection.end(), m_marqueeHits.begin(),
                m_marqueeHits.end(), std::back_inserter(merged));
            m_selection = std::move(merged);
        } else {
            m_selection = m_marqueeHits;
        }
        PruneSelection();
        Repaint();
        args.SetHandled(true);
        return;
    }
    if (m_reshaping) {
        args.SetHandled(true);
        if (m_selection.size() != 1 || !m_document || !HasMoveThresholdPassed(position))
            return;
        // Taken before the stroke changes, so that the area it leaves is repainted as well as the
        // one it enters.
        const std::optional<Rect> before = SelectionBounds();
        m_document->DragHandle(
            m_selection.front(), m_reshapeHandle, m_boundsAtPress, m_startAtPress, m_endAtPress, position);
        InvalidateSelectionChange(before);
        return;
    }
    if (m_moving) {
        args.SetHandled(true);
        if (!m_document || !HasMoveThresholdPassed(position))
            return;
        // A skipped step is not lost, as m_lastMovePoint stays where it was: 0.4 units (0.16
        // squared) is skipped, and at 0.8 (0.64) the full 0.8 is applied. A release comes through
        // here with Left as its button and is exempt, so the strokes end exactly under the
        // pointer.
        if (InkSurfaceDistanceSquared(position, m_lastMovePoint) < InkSurfaceMinimumStepSquared
            && args.GetButton() != PointerButton::Left)
            return;
        const std::optional<Rect> before = SelectionBounds();
        const Point step { position.x - m_lastMovePoint.x, position.y - m_lastMovePoint.y };
        for (const std::size_t index : m_selection)
            m_document->MoveStroke(index, step);
        m_lastMovePoint = position;
        // The sum of all steps so far. From a press at (10, 10), moves to (14, 10) and (20, 13)
        // apply steps (4, 0) and (6, 3), and the offset becomes (10, 3). Commit records it and
        // cancel reverses it.
        m_moveOffsetX = position.x - m_pressPoint.x;
        m_moveOffsetY = position.y - m_pressPoint.y;
        InvalidateSelectionChange(before);
        return;
    }
    if (m_pendingStroke) {
        ExtendPendingStroke(args, position);
        return;
    }
    UpdateHoverCursor(position);
}

// Once passed, the threshold stays passed for this drag, so a stroke can be brought back close to
// where it started.
bool InkSurface::HasMoveThresholdPassed(Point position)
{
    if (m_moveStarted)
        return true;
    if (InkSurfaceDistanceSquared(position, m_pressPoint) < InkSurfaceMoveThreshold * InkSurfaceMoveThreshold)
        return false;
    m_moveStarted = true;
    return true;
}

void InkSurface::ExtendPendingStroke(PointerEventArgs& args, Point position)
{
    args.SetHandled(true);
    std::vector<Point>& points = m_pendingStroke->points;
    if (!points.empty() && InkSurfaceDistanceSquared(position, points.back()) < InkSurfaceMinimumStepSquared)
        return;
    if (InkSurfaceIsFreehand(m_pendingStroke->kind)) {
        const Point previous = points.empty() ? position : points.back();
        points.push_back(position);
        // The cached path no longer matches the points.
        m_pendingStroke->path.reset();
        if (m_pendingStroke->kind == InkTool::Mosaic)
            UpdateMosaicPreview();
        // On false the pending stroke is gone, and the points reference with it, so neither may be
        // touched after this.
        if (m_pendingStroke->kind == InkTool::Eraser && !ApplyEraserStep())
            return;
        InvalidateSegment(previous, position);
        return;
    }
    // Two-point shapes begin with the press point alone. The first move adds the end point and
    // later moves replace it, invalidating the old area before the change and the new one after
    // it.
    if (points.size() < 2) {
        points.push_back(position);
    } else {
        InvalidatePendingStroke();
        points.back() = position;
    }
    InvalidatePendingStroke();
}

// Works in increments: m_mosaicAppliedCount is the number of points already painted, so a long
// stroke is not painted again from its start on each move.
void InkSurface::UpdateMosaicPreview()
{
    if (!m_pendingStroke || m_pendingStroke->kind != InkTool::Mosaic)
        return;
    if (!m_mosaicSource) {
        m_pendingStroke->mosaicCells.clear();
        ClearMosaicScratch();
        return;
    }
    // Starts over when the earlier progress cannot belong to this stroke and source: more points
    // painted than the stroke has, or a scratch sized for a different number of cells.
    if (m_mosaicAppliedCount > m_pendingStroke->points.size()
        || m_mosaicScratch.size() != m_mosaicSource->CellCount()) {
        m_pendingStroke->mosaicCells.clear();
        ClearMosaicScratch();
    }
    const std::size_t paintedBefore = m_pendingStroke->mosaicCells.size();
    m_pendingStroke->PaintMosaic(*m_mosaicSource, m_mosaicScratch, m_mosaicAppliedCount);
    m_mosaicAppliedCount = m_pendingStroke->points.size();
    // Whole cells reach further from the path than the tool margin does.
    Rect painted;
    // Only cells added by this call need repainting. If there were 12 before and 15 now, the
    // bounds of cells 12, 13 and 14 are united.
    for (std::size_t cell = paintedBefore; cell < m_pendingStroke->mosaicCells.size(); ++cell)
        painted = Rect::Union(painted, m_pendingStroke->mosaicCells[cell].bounds);
    if (Rect::HasArea(painted))
        InvalidateRect(painted);
}

// Returns false when a nonzero eraseStatus has ended the interaction. The caller must then leave
// m_pendingStroke alone, as cancelling has reset it. Cancelling rather than committing means this
// eraser stroke is never added to the document.
bool InkSurface::ApplyEraserStep()
{
    if (const std::optional<Rect> dirty = m_document->UpdateEraser(*m_pendingStroke))
        InvalidateRect(*dirty);
    if (m_pendingStroke->eraseStatus == 0)
        return true;
    CancelInteraction(true);
    CompactDocument();
    Raise(m_interactionEnded);
    return false;
}

void InkSurface::OnPointerReleased(PointerEventArgs& args)
{
    if (IsFromOtherPointer(args))
        return;
    if (static_cast<int>(args.GetButton()) != m_pressedButton)
        return;
    // The move may itself end the interaction, as an eraser step can, so idleness is tested again
    // before committing.
    if (!IsIdle()) {
        OnPointerMoved(args);
        if (!IsIdle())
            CommitInteraction(true);
        args.SetHandled(true);
        return;
    }
    // With nothing in progress and no capture held the commit returns false, and the event is left
    // unhandled for others.
    if (!CommitInteraction(true)) {
        CompactDocument();
        Raise(m_interactionEnded);
        return;
    }
    args.SetHandled(true);
}

void InkSurface::OnPointerCaptureLost(PointerEventArgs& args)
{
    if (IsFromOtherPointer(args))
        return;
    // Losing the capture keeps the work done so far instead of undoing it. There is no capture
    // left to release.
    CommitInteraction(false);
}

// Returns false only when there was neither an interaction nor a capture to end.
bool InkSurface::CommitInteraction(bool releaseCapture)
{
    if (IsIdle() && m_capturedPointer == nullptr)
        return false;
    // Taken out of the member before the capture is released. With the interaction state cleared
    // as well, a capture-lost event raised by that release finds nothing to commit a second time.
    Tovalin::Pointer* pointer = std::exchange(m_capturedPointer, nullptr);

    if (m_reshaping) {
        m_reshaping = false;
        if (m_selection.size() == 1) {
            // The drags have already shaped the stroke, so the commit is handed the endpoints from
            // the press to compare with or go back to.
            const bool recorded = m_document && m_document->CommitReshape(m_selection.front(), m_startAtPress, m_endAtPress);
            RecordRevisionSeen();
            Repaint();
            if (recorded)
                Raise(m_documentChanged);
        }
    } else if (m_moving) {
        m_moving = false;
        const Point offset { std::exchange(m_moveOffsetX, 0.0), std::exchange(m_moveOffsetY, 0.0) };
        // A click that never passed the threshold has moved nothing and is not committed as a
        // move.
        const bool recorded = m_document && m_moveStarted && m_document->CommitMove(m_selection, offset);
        RecordRevisionSeen();
        Repaint();
        if (recorded)
            Raise(m_documentChanged);
    } else if (m_marquee) {
        // Moves have kept m_selection current, so committing just drops the saved copies.
        m_marquee = false;
        m_savedSelection.clear();
        m_marqueeHits.clear();
        PruneSelection();
        Repaint();
    } else if (m_pendingStroke && m_pendingStroke->kind == InkTool::Mosaic) {
        // A finished mosaic goes to its own handler instead of AddStroke. The pending state is
        // cleared first, so the handler already finds the surface without it.
        InkStroke stroke = std::move(*m_pendingStroke);
        m_pendingStroke.reset();
        ClearMosaicScratch();
        InvalidateStrokeArea(stroke);
        if (m_mosaicCompleted)
            m_mosaicCompleted(std::move(stroke));
    } else if (m_pendingStroke) {
        InkStroke stroke = std::move(*m_pendingStroke);
        m_pendingStroke.reset();
        const bool eraser = stroke.kind == InkTool::Eraser;
        // Only the stroke's own area changes, unless an eraser changed what lies below.
        if (eraser)
            Repaint();
        else
            InvalidateStrokeArea(stroke);
        // The stroke is moved away here, so its area has to be invalidated beforehand.
        const bool added = m_document && m_document->AddStroke(std::move(stroke), m_fadeMode, Now());
        if (added)
            Raise(m_documentChanged);
    }

    UpdateCursor();
    if (releaseCapture && pointer != nullptr)
        pointer->ReleaseCapture();
    CompactDocument();
    Raise(m_interactionEnded);
    return true;
}

void InkSurface::CancelInteraction(bool releaseCapture)
{
    if (IsIdle() && m_capturedPointer == nullptr)
        return;
    if (m_reshaping) {
        // Drags changed the document directly, so the endpoints from the press have to be written
        // back.
        if (m_selection.size() == 1 && m_document)
            m_document->SetEndpoints(m_selection.front(), m_startAtPress, m_endAtPress);
        m_reshaping = false;
    }
    if (m_moving) {
        if (m_document && m_moveStarted) {
            // One step back by the total offset undoes all the small ones: after (4, 0) and (6, 3)
            // each stroke moves by (-10, -3).
            const Point back { -m_moveOffsetX, -m_moveOffsetY };
            for (const std::size_t index : m_selection) {
                m_document->MoveStroke(index, back);
                m_document->RebuildStrokePath(index);
            }
        }
        m_moving = false;
        m_moveOffsetX = 0.0;
        m_moveOffsetY = 0.0;
    }
    if (m_marquee) {
        m_selection = std::move(m_savedSelection);
        m_marquee = false;
        m_savedSelection.clear();
        m_marqueeHits.clear();
        PruneSelection();
    }
    m_pendingStroke.reset();
    ClearMosaicScratch();
    Tovalin::Pointer* pointer = std::exchange(m_capturedPointer, nullptr);
    if (releaseCapture && pointer != nullptr)
        pointer->ReleaseCapture();
    UpdateCursor();
    Repaint();
}

void InkSurface::Commit()
{
    CommitInteraction(true);
}

// The comparison has to happen before CancelInteraction, which resets the state it reads. The
// result tells whether the discarded interaction had done anything noticeable.
bool InkSurface::DiscardInteraction()
{
    bool changed = false;
    if (IsIdle() && !m_pendingStroke && m_capturedPointer == nullptr) {
        return false;
    } else if (m_reshaping) {
        Point start;
        Point end;
        if (m_selection.size() == 1 && m_document && m_document->GetEndpoints(m_selection.front(), start, end)) {
            // A change under half a unit on every coordinate does not count: an endpoint going
            // from x 10 to 10.4 is unchanged, one going to 10.5 is changed.
            changed = std::abs(start.x - m_startAtPress.x) >= 0.5 || std::abs(start.y - m_startAtPress.y) >= 0.5
                || std::abs(end.x - m_endAtPress.x) >= 0.5 || std::abs(end.y - m_endAtPress.y) >= 0.5;
        }
    } else if (m_moving) {
        changed = std::isfinite(m_moveOffsetX) && std::isfinite(m_moveOffsetY)
            && (m_moveOffsetX != 0.0 || m_moveOffsetY != 0.0);
    } else if (m_marquee) {
        changed = true;
    } else if (m_pendingStroke) {
        // A press without movement leaves one point and does not count as a change.
        changed = m_pendingStroke->points.size() >= 2;
    }
    CancelInteraction(true);
    return changed;
}

// Tests handles before bounds and strokes, as a press does, so the cursor shows what pressing here
// would start.
void InkSurface::UpdateHoverCursor(Point position)
{
    if (IsSelectionModeActive() && m_document) {
        if (m_selection.size() == 1) {
            if (const std::optional<InkHandle> handle = m_document->HitTestHandle(m_selection.front(), position)) {
                SetCursor(HandleCursor(*handle));
                return;
            }
        }
        const std::optional<Rect> bounds = SelectionBounds();
        if ((bounds && InkSurfaceContainsClosed(*bounds, position)) || m_document->HitTest(position)) {
            SetCursor(Cursor::FromStandard(InkSurfaceSizeAllCursor));
            return;
        }
    }
    UpdateCursor();
}

Cursor InkSurface::HandleCursor(InkHandle handle) const
{
    switch (handle) {
    case InkHandle::Start:
    case InkHandle::End:
        return Cursor::FromStandard(InkSurfaceSizeAllCursor);
    case InkHandle::Left:
    case InkHandle::Right:
        return Cursor::FromStandard(InkSurfaceSizeWestEastCursor);
    case InkHandle::Top:
    case InkHandle::Bottom:
        return Cursor::FromStandard(InkSurfaceSizeNorthSouthCursor);
    case InkHandle::TopLeft:
    case InkHandle::BottomRight:
        return Cursor::FromStandard(InkSurfaceTopLeftCornerCursor);
    case InkHandle::TopRight:
    case InkHandle::BottomLeft:
        return Cursor::FromStandard(InkSurfaceTopRightCornerCursor);
    }
    // A value outside the listed handles keeps the present cursor.
    return GetCursor().value_or(Cursor {});
}

// The interaction in progress decides first, then selection mode, then the tool. Callers must
// therefore update the state flags before calling this.
void InkSurface::UpdateCursor()
{
    if (m_reshaping) {
        if (static_cast<std::uint8_t>(m_reshapeHandle) <= static_cast<std::uint8_t>(InkHandle::BottomRight))
            SetCursor(HandleCursor(m_reshapeHandle));
        return;
    }
    if (m_moving) {
        SetCursor(Cursor::FromStandard(InkSurfaceSizeAllCursor));
        return;
    }
    if (m_marquee) {
        SetCursor(Cursor::FromStandard(InkSurfaceCrossCursor));
        return;
    }
    if (m_pendingStroke) {
        // Erasing whole strokes shows the ordinary tool cursor; the circle is for partial erasing.
        if (m_pendingStroke->kind == InkTool::Eraser && !m_pendingStroke->eraseWhole)
            SetCursor(EraserCursor());
        else
            SetCursor(CurrentToolCursor(m_pendingStroke->kind));
        return;
    }
    if (IsSelectionModeActive()) {
        SetCursor(Cursor::FromStandard(InkSurfaceArrowCursor));
        return;
    }
    SetCursor(CurrentToolCursor(m_tool));
}


Tovalin::Cursor InkSurface::CurrentToolCursor(InkTool tool)
{
    return ToolCursor(m_toolCursorCache, tool, m_styles, Tovalin::DpiScale { m_renderScaleX, m_renderScaleY });
}

Tovalin::Cursor InkSurface::EraserCursor()
{
    return EraserCircleCursor(m_eraserCursorCache, m_styles, Tovalin::DpiScale { m_renderScaleX, m_renderScaleY });
}

} // namespace Scrivlet
