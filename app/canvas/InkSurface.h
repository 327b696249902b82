#pragma once

#include "app/ink/InkDocument.h"
#include "app/ink/InkHitTesting.h"
#include "app/canvas/InkToolCursors.h"
#include "app/ink/InkToolStyles.h"
#include "tovalin/controls/Control.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/controls/Cursor.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Tovalin {
class DrawingContext;
class Pointer;
class PointerEventArgs;
class RoutedEventArgs;
class RoutedEventBase;
} // namespace Tovalin

namespace Scrivlet {

struct InkMosaicSource;
class InkSurfaceLayer;

// The control that shows one display's annotations and turns pointer input
// into them. The canvas window stretches it over its client area and
// forwards tool, styles, modes and the mosaic source to it.
class InkSurface final : public Tovalin::Control {
public:
    using DocumentChangedHandler = std::function<void()>;
    using ActivationRequestedHandler = std::function<void()>;
    using InteractionEndedHandler = std::function<void()>;
    using TextNoteRequestedHandler = std::function<void(Tovalin::Point, std::optional<std::size_t>)>;
    using MosaicCompletedHandler = std::function<void(InkStroke)>;
    using MosaicCaptureRequestedHandler = std::function<void()>;

    InkSurface();
    ~InkSurface() override;

    void SetDocument(std::shared_ptr<InkDocument> document);
    const std::shared_ptr<InkDocument>& GetDocument() const noexcept { return m_document; }
    void SetTool(InkTool tool);
    InkTool GetTool() const noexcept { return m_tool; }
    void SetToolStyles(const InkToolStyles& styles);
    const InkToolStyles& GetToolStyles() const noexcept { return m_styles; }
    void SetFadeMode(InkFadeMode mode) noexcept { m_fadeMode = mode; }
    InkFadeMode GetFadeMode() const noexcept { return m_fadeMode; }
    void SetBoardMode(InkBoardMode mode);
    InkBoardMode GetBoardMode() const noexcept { return m_boardMode; }
    void SetAnnotationsVisible(bool visible);
    bool GetAnnotationsVisible() const noexcept { return m_marksVisible; }
    void SetRenderScale(double x, double y);
    Tovalin::Point GetRenderScale() const noexcept { return { m_renderScaleX, m_renderScaleY }; }
    void SetMosaicSource(std::shared_ptr<const InkMosaicSource> source);
    void SetTextEditFrame(std::optional<std::size_t> editedStroke, std::optional<Tovalin::Rect> frame);

    void UpdateModifiers(Tovalin::KeyModifiers modifiers);
    bool DiscardInteraction();
    void Commit();
    bool Escape();
    bool DeleteSelection();
    void CompactDocument();
    void RefreshFromDocument();
    void OnFadeTick(std::int64_t now);

    void SetDocumentChangedHandler(DocumentChangedHandler handler) { m_documentChanged = std::move(handler); }
    void SetActivationRequestedHandler(ActivationRequestedHandler handler) { m_activationRequested = std::move(handler); }
    void SetInteractionEndedHandler(InteractionEndedHandler handler) { m_interactionEnded = std::move(handler); }
    void SetTextNoteRequestedHandler(TextNoteRequestedHandler handler) { m_textNoteRequested = std::move(handler); }
    void SetMosaicCompletedHandler(MosaicCompletedHandler handler) { m_mosaicCompleted = std::move(handler); }
    void SetMosaicCaptureRequestedHandler(MosaicCaptureRequestedHandler handler)
    {
        m_mosaicCaptureRequested = std::move(handler);
    }

    // State read by the canvas window and tests.
    const std::vector<std::size_t>& GetSelection() const noexcept { return m_selection; }
    const std::optional<InkStroke>& GetPendingStroke() const noexcept { return m_pendingStroke; }
    // No stroke pending, no move, reshape or marquee.
    bool IsIdle() const noexcept;
    // Not idle, or still holding a captured pointer.
    bool IsInteracting() const noexcept { return !IsIdle() || m_capturedPointer != nullptr; }
    const std::optional<Tovalin::Rect>& GetTextEditFrame() const noexcept { return m_editFrame; }
    std::optional<std::size_t> GetEditedStroke() const noexcept { return m_editedStroke; }
    bool IsSelectionModeActive() const noexcept;
    bool IsMoving() const noexcept { return m_moving; }
    bool IsReshaping() const noexcept { return m_reshaping; }
    bool IsMarqueeActive() const noexcept { return m_marquee; }
    // The union of the padded bounds of the selected strokes; absent when none has bounds.
    std::optional<Tovalin::Rect> SelectionBounds() const;

    // The invalidation margin of the current tool, for a growing stroke.
    double InvalidationMargin() const noexcept;

    void Render(Tovalin::DrawingContext& context) override;

    // Pointer handlers, registered on the surface for the direct and bubble phases.
    void OnPointerPressed(Tovalin::PointerEventArgs& args);
    void OnPointerMoved(Tovalin::PointerEventArgs& args);
    void OnPointerReleased(Tovalin::PointerEventArgs& args);
    void OnPointerCaptureLost(Tovalin::PointerEventArgs& args);
    bool CommitInteraction(bool releaseCapture);
    void CancelInteraction(bool releaseCapture);
    void UpdateCursor();

private:
    // Rendering
    void RenderStrokes(Tovalin::DrawingContext& context, const Tovalin::Rect& bounds);
    // Strokes below this index look the same until the revision changes or
    // one of them starts fading: those the retained layer may hold.
    std::uint64_t StableStrokeCount(std::int64_t now) const;
    void RenderSelectionAdorners(Tovalin::DrawingContext& context);
    void DrawFrameLine(Tovalin::DrawingContext& context, Tovalin::Point from, Tovalin::Point to) const;
    void DrawFrameRect(Tovalin::DrawingContext& context, const Tovalin::Rect& rect) const;
    void DrawHandle(Tovalin::DrawingContext& context, Tovalin::Point center) const;
    void InvalidateSegment(Tovalin::Point from, Tovalin::Point to);
    void InvalidatePendingStroke();
    // The box of the stroke's points grown by the tool margin, with its mosaic cells.
    void InvalidateStrokeArea(const InkStroke& stroke);
    void Repaint();
    // After a live move or reshape step: the selection's bounds before it and after it.
    void InvalidateSelectionChange(const std::optional<Tovalin::Rect>& before);
    void DropLayer() noexcept;

    // Pointer input
    void HandleRoutedPointer(
        const Tovalin::RoutedEventBase* routedEvent, void (InkSurface::*handler)(Tovalin::PointerEventArgs&));
    bool IsFromOtherPointer(const Tovalin::PointerEventArgs& args) const noexcept;
    void StartReshaping(Tovalin::PointerEventArgs& args, Tovalin::Point position, InkHandle handle);
    void StartMoving(Tovalin::PointerEventArgs& args, Tovalin::Point position);
    void StartMarquee(Tovalin::PointerEventArgs& args, Tovalin::Point position, bool additive);
    void StartDrawing(Tovalin::PointerEventArgs& args, Tovalin::Point position, Tovalin::PointerButton button);
    InkStroke CreatePendingStroke(Tovalin::Point position) const;
    void ExtendPendingStroke(Tovalin::PointerEventArgs& args, Tovalin::Point position);
    void UpdateMosaicPreview();
    bool ApplyEraserStep();
    void UpdateHoverCursor(Tovalin::Point position);
    void CapturePointer(Tovalin::PointerEventArgs& args);
    void PruneSelection();
    void ClearSelection() noexcept { m_selection.clear(); }
    void RecordRevisionSeen() noexcept;
    void ClearMosaicScratch() noexcept;
    bool HasMoveThresholdPassed(Tovalin::Point position);
    Tovalin::Cursor HandleCursor(InkHandle handle) const;
    Tovalin::Cursor CurrentToolCursor(InkTool tool);
    Tovalin::Cursor EraserCursor();
    // The document's clock: the one its fading runs on.
    std::int64_t Now() const noexcept;
    void Raise(const std::function<void()>& callback) const;

    std::shared_ptr<InkDocument> m_document;
    DocumentChangedHandler m_documentChanged;
    ActivationRequestedHandler m_activationRequested;
    InteractionEndedHandler m_interactionEnded;
    TextNoteRequestedHandler m_textNoteRequested;
    MosaicCompletedHandler m_mosaicCompleted;
    MosaicCaptureRequestedHandler m_mosaicCaptureRequested;
    std::shared_ptr<const InkMosaicSource> m_mosaicSource;
    std::vector<std::uint8_t> m_mosaicScratch;
    std::uint64_t m_mosaicAppliedCount = 0;
    std::optional<InkStroke> m_pendingStroke;
    std::optional<std::size_t> m_editedStroke;
    std::optional<Tovalin::Rect> m_editFrame;
    std::optional<Tovalin::Rect> m_fadeArea;
    std::vector<std::size_t> m_selection;
    std::vector<std::size_t> m_savedSelection;
    std::vector<std::size_t> m_marqueeHits;
    std::uint64_t m_seenRevision = 0;
    bool m_moving = false;
    bool m_moveStarted = false;
    bool m_marquee = false;
    bool m_marqueeAdditive = false;
    bool m_controlOverride = false;
    Tovalin::Point m_pressPoint;
    Tovalin::Rect m_marqueeRect;
    InkHandle m_reshapeHandle {};
    bool m_reshaping = false;
    Tovalin::Rect m_boundsAtPress;
    Tovalin::Point m_startAtPress;
    Tovalin::Point m_endAtPress;
    Tovalin::Point m_lastMovePoint;
    double m_moveOffsetX = 0.0;
    double m_moveOffsetY = 0.0;
    Tovalin::Pointer* m_capturedPointer = nullptr;
    int m_pressedButton = 0;
    InkTool m_tool = InkTool::Pen;
    InkFadeMode m_fadeMode = InkFadeMode::Off;
    InkBoardMode m_boardMode = InkBoardMode::None;
    bool m_marksVisible = true;
    InkToolStyles m_styles;
    double m_renderScaleX = 1.0;
    double m_renderScaleY = 1.0;
    InkToolCursorCache m_toolCursorCache;
    InkEraserCursorCache m_eraserCursorCache;
    // Committed ink drawn once and reused while it stays valid.
    std::unique_ptr<InkSurfaceLayer> m_layer;
};

} // namespace Scrivlet
