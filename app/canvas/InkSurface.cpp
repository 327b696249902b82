/*
 * Holds the state of one annotation surface and keeps it consistent with a shared document that
 * can change underneath it. The selection is a list of stroke indices, valid only for the document
 * revision in m_seenRevision; a foreign revision drops it, while the surface's own edits record
 * the new revision so that it survives. Setters return early on equal values, and those that would
 * disturb a gesture cancel it before changing the state it was started with. Fade ticks invalidate
 * just the area that is fading, while most other changes repaint everything.
 */
#include "app/canvas/InkSurface.h"

#include "app/ink/InkMosaicSource.h"
#include "app/canvas/InkSurfaceLayer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Scrivlet {

using Tovalin::Point;
using Tovalin::PointerEventArgs;
using Tovalin::Rect;
using Tovalin::RoutedEventArgs;

InkSurface::InkSurface()
    : m_layer(std::make_unique<InkSurfaceLayer>())
{
    SetIsClipToBoundsEnabled(true);
    UpdateCursor();
    HandleRoutedPointer(Tovalin::Visual::PointerPressedEvent(), &InkSurface::OnPointerPressed);
    HandleRoutedPointer(Tovalin::Visual::PointerMovedEvent(), &InkSurface::OnPointerMoved);
    HandleRoutedPointer(Tovalin::Visual::PointerReleasedEvent(), &InkSurface::OnPointerReleased);
    // Losing the capture keeps what was drawn; the capture is already gone.
    // Another pointer's capture ending (a second finger lifted) is not ours.
    HandleRoutedPointer(Tovalin::Visual::PointerCaptureLostEvent(), &InkSurface::OnPointerCaptureLost);
    AddHandler(Tovalin::Visual::PointerExitedEvent(), [this](Tovalin::LogicalObject&, RoutedEventArgs&) {
        if (!m_moving && !m_reshaping && !m_pendingStroke)
            UpdateCursor();
    });
}

InkSurface::~InkSurface()
{
    m_layer.reset();
    m_toolCursorCache = InkToolCursorCache {};
    m_eraserCursorCache = InkEraserCursorCache {};
    m_styles = InkToolStyles {};
    // Swapping with a temporary frees the buffer at once; clear() would keep the capacity.
    std::vector<std::size_t>().swap(m_selection);
    std::vector<std::size_t>().swap(m_savedSelection);
    std::vector<std::size_t>().swap(m_marqueeHits);
    m_pendingStroke.reset();
    std::vector<std::uint8_t>().swap(m_mosaicScratch);
    m_mosaicSource.reset();
    m_documentChanged = nullptr;
    m_activationRequested = nullptr;
    m_interactionEnded = nullptr;
    m_textNoteRequested = nullptr;
    m_mosaicCompleted = nullptr;
    m_mosaicCaptureRequested = nullptr;
    m_document.reset();
}

void InkSurface::HandleRoutedPointer(
    const Tovalin::RoutedEventBase* routedEvent, void (InkSurface::*handler)(PointerEventArgs&))
{
    AddHandler(routedEvent, [this, handler](Tovalin::LogicalObject&, RoutedEventArgs& args) {
        // Arguments of another type are silently ignored, so handlers can rely on a real
        // PointerEventArgs.
        if (auto* pointerArgs = dynamic_cast<PointerEventArgs*>(&args))
            (this->*handler)(*pointerArgs);
    });
}

std::int64_t InkSurface::Now() const noexcept
{
    return m_document ? m_document->Now() : 0;
}

void InkSurface::Raise(const std::function<void()>& callback) const
{
    if (callback)
        callback();
}

void InkSurface::SetDocument(std::shared_ptr<InkDocument> document)
{
    // The gesture has to end while m_document is still the old one, since its strokes and indices
    // belong there. The same goes for the selection and the edited stroke, which mean nothing in
    // the new document.
    CancelInteraction(true);
    ClearSelection();
    m_editedStroke.reset();
    m_editFrame.reset();
    m_fadeArea.reset();
    m_document = std::move(document);
    // The layer recognises its document by address and counters, which a new document allocated in
    // the same place could match.
    DropLayer();
    m_seenRevision = m_document ? m_document->Revision() : 0;
    Repaint();
}

void InkSurface::SetTool(InkTool tool)
{
    if (tool == m_tool)
        return;
    // Cancelled while m_tool still names the tool that began the gesture.
    CancelInteraction(true);
    m_tool = tool;
    ClearSelection();
    m_controlOverride = false;
    UpdateCursor();
}

void InkSurface::SetToolStyles(const InkToolStyles& styles)
{
    if (styles == m_styles)
        return;
    CancelInteraction(true);
    m_styles = styles;
    UpdateCursor();
}

void InkSurface::SetBoardMode(InkBoardMode mode)
{
    if (mode == m_boardMode)
        return;
    m_boardMode = mode;
    Repaint();
}

void InkSurface::SetAnnotationsVisible(bool visible)
{
    if (visible == m_marksVisible)
        return;
    m_marksVisible = visible;
    m_fadeArea.reset();
    if (!visible) {
        CancelInteraction(true);
        ClearSelection();
        UpdateCursor();
        // Hidden marks may stay hidden for long: their screenful of pixels is not kept for them.
        DropLayer();
    }
    Repaint();
}

void InkSurface::SetRenderScale(double x, double y)
{
    // Zero, negative, infinite and NaN scales all become 1, so a scale of (0, 1.5) is stored as
    // (1, 1.5).
    const auto usable = [](double value) { return std::isfinite(value) && value > 0.0 ? value : 1.0; };
    x = usable(x);
    y = usable(y);
    if (x == m_renderScaleX && y == m_renderScaleY)
        return;
    m_renderScaleX = x;
    m_renderScaleY = y;
    // Only an image cursor is rebuilt for the new scale; other kinds stay as they are.
    const std::optional<Tovalin::Cursor> cursor = GetCursor();
    if (cursor && cursor->GetKind() == Tovalin::Cursor::Image)
        UpdateCursor();
}

void InkSurface::SetMosaicSource(std::shared_ptr<const InkMosaicSource> source)
{
    if (source == m_mosaicSource)
        return;
    m_mosaicSource = std::move(source);
    ClearMosaicScratch();
    if (!m_pendingStroke || m_pendingStroke->kind != InkTool::Mosaic)
        return;
    // Cells painted so far came from the previous source, so they are dropped and the whole stroke
    // is painted again from point 0. The applied count then covers all its points: with 40 points
    // it becomes 40.
    m_pendingStroke->mosaicCells.clear();
    if (m_mosaicSource)
        m_pendingStroke->PaintMosaic(*m_mosaicSource, m_mosaicScratch, 0);
    m_mosaicAppliedCount = m_pendingStroke->points.size();
    InvalidatePendingStroke();
}

void InkSurface::SetTextEditFrame(std::optional<std::size_t> editedStroke, std::optional<Rect> frame)
{
    if (editedStroke == m_editedStroke && frame == m_editFrame)
        return;
    m_editedStroke = editedStroke;
    m_editFrame = frame;
    // Opening a frame ends selection mode, which IsSelectionModeActive also refuses while a frame
    // is set. Removing the frame does not bring the selection back.
    if (frame) {
        m_controlOverride = false;
        ClearSelection();
    }
    Repaint();
}

void InkSurface::RefreshFromDocument()
{
    m_fadeArea.reset();
    if (m_document && m_document->Revision() != m_seenRevision) {
        CancelInteraction(true);
        ClearSelection();
        // Recorded after the cancel and before PruneSelection, which then sees a known revision
        // and merely drops strokes that are no longer visible.
        RecordRevisionSeen();
    }
    PruneSelection();
    Repaint();
}

void InkSurface::OnFadeTick(std::int64_t now)
{
    if (!m_document) {
        m_fadeArea.reset();
        return;
    }
    const std::size_t selectedBefore = m_selection.size();
    if (m_moving || m_reshaping) {
        // Strokes in hand do not fade away.
        for (const std::size_t index : m_selection) {
            if (m_document->IsStrokeFading(index, now))
                m_document->RestartFade(index, now);
        }
    } else {
        // Outside a move or reshape, a stroke leaves the selection as soon as it starts to fade,
        // not when it is gone.
        std::erase_if(m_selection, [&](std::size_t index) {
            return !m_document->IsVisibleAt(index, now) || m_document->IsStrokeFading(index, now);
        });
    }
    PruneSelection();
    if (m_selection.size() != selectedBefore)
        Repaint();

    // The previous area is included because strokes that finished fading are no longer in the new
    // bounds but still on screen. If the last tick covered x 0 to 50 and this one 80 to 100, 0 to
    // 100 is invalidated. When nothing fades any more, the old area is invalidated one last time
    // and then forgotten.
    const std::optional<Rect> fading = m_document->FadingBounds(now);
    if (fading && m_fadeArea)
        InvalidateRect(Rect::Union(*fading, *m_fadeArea));
    else if (fading)
        InvalidateRect(*fading);
    else if (m_fadeArea)
        InvalidateRect(*m_fadeArea);
    m_fadeArea = fading;
}

bool InkSurface::IsIdle() const noexcept
{
    // A captured pointer alone does not count as busy here; callers that care test it separately.
    return !m_pendingStroke && !m_moving && !m_reshaping && !m_marquee;
}

bool InkSurface::IsSelectionModeActive() const noexcept
{
    return m_marksVisible && !m_editFrame && (m_tool == InkTool::Select || m_controlOverride);
}

std::optional<Rect> InkSurface::SelectionBounds() const
{
    if (!m_document)
        return std::nullopt;
    std::optional<Rect> bounds;
    for (const std::size_t index : m_selection) {
        const std::optional<Rect> stroke = m_document->StrokeBounds(index);
        // Strokes without bounds are skipped, so the result is empty only if no selected stroke
        // has any.
        if (!stroke)
            continue;
        bounds = bounds ? Rect::Union(*bounds, *stroke) : *stroke;
    }
    return bounds;
}

void InkSurface::RecordRevisionSeen() noexcept
{
    if (m_document)
        m_seenRevision = m_document->Revision();
}

void InkSurface::ClearMosaicScratch() noexcept
{
    m_mosaicScratch.clear();
    m_mosaicAppliedCount = 0;
}

void InkSurface::PruneSelection()
{
    // During a move, reshape or marquee the revision is not compared, so the gesture keeps its
    // selection even if the document changes meanwhile. The check catches up on the first call
    // afterwards.
    if (m_document && m_document->Revision() != m_seenRevision && !m_moving && !m_reshaping && !m_marquee) {
        if (!m_selection.empty()) {
            ClearSelection();
            Repaint();
        }
        RecordRevisionSeen();
    }
    if (!m_document) {
        ClearSelection();
        return;
    }
    std::erase_if(m_selection, [&](std::size_t index) { return !m_document->IsVisible(index); });
}

bool InkSurface::Escape()
{
    // A running gesture is cancelled first and the call ends there; clearing the selection takes a
    // call made while idle. False means there was nothing to cancel or clear.
    if (!IsIdle()) {
        CancelInteraction(true);
        CompactDocument();
        return true;
    }
    if (m_selection.empty())
        return false;
    ClearSelection();
    Repaint();
    return true;
}

bool InkSurface::DeleteSelection()
{
    if (!IsIdle())
        return false;
    PruneSelection();
    if (!m_document || m_selection.empty())
        return false;
    if (!m_document->DeleteStrokes(m_selection))
        return false;
    ClearSelection();
    Repaint();
    // Must precede the callback: a handler that calls RefreshFromDocument would otherwise take
    // this deletion for a foreign change.
    RecordRevisionSeen();
    Raise(m_documentChanged);
    return true;
}

void InkSurface::CompactDocument()
{
    // Compacting renumbers strokes, and only m_selection is translated below. Gesture state and
    // m_editedStroke also hold indices, so it waits until no gesture, capture or text edit is
    // open.
    if (!m_document || !IsIdle() || m_capturedPointer != nullptr || m_editFrame)
        return;
    PruneSelection();
    const std::vector<std::uint64_t> table = m_document->Compact(Now());
    if (table.empty())
        return;
    // The table maps old indices to new ones. With table {0, DroppedStroke, 1}, a selection {1, 2}
    // becomes {DroppedStroke, 1} and then {1}. Indices past the table's end are dropped too.
    for (std::size_t& index : m_selection)
        index = index < table.size() ? table[index] : InkDocument::DroppedStroke;
    std::erase(m_selection, InkDocument::DroppedStroke);
    // Without this the next PruneSelection would see an unknown revision and throw away the
    // selection just translated.
    RecordRevisionSeen();
    Repaint();
}

} // namespace Scrivlet
