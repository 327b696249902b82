#include "app/session/InkSessionController.h"

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/toolbar/InkToolbarWindow.h"

#include <algorithm>
#include <limits>

namespace Scrivlet {

namespace {

constexpr std::int64_t FadeRepeatMs = 16;
constexpr std::int64_t NanosecondsPerMillisecond = 1'000'000;

// The delay of a one-shot tick at the deadline: whole milliseconds, rounded up so the tick never comes
// early, and at least 1.
std::int64_t FadeDelayUntil(std::int64_t deadline, std::int64_t now)
{
    if (deadline <= now)
        return 1;
    const std::uint64_t wait = static_cast<std::uint64_t>(deadline) - static_cast<std::uint64_t>(now);
    const std::uint64_t ms = wait / NanosecondsPerMillisecond + (wait % NanosecondsPerMillisecond != 0 ? 1 : 0);
    return static_cast<std::int64_t>(std::min<std::uint64_t>(ms, std::numeric_limits<std::int64_t>::max()));
}

bool IsShownBoard(InkBoardMode board)
{
    return board == InkBoardMode::Whiteboard || board == InkBoardMode::Blackboard;
}

} // namespace

// An undo or redo during a stroke, move or reshape only cancels it; answers whether one was cancelled.
bool InkSessionController::DiscardInteractions()
{
    bool cancelled = false;
    for (const auto& canvas : m_canvases) {
        if (canvas->DiscardInteraction())
            cancelled = true;
    }
    if (cancelled)
        RefreshAll();
    return cancelled;
}

void InkSessionController::Undo()
{
    if (IsEditingText() || DiscardInteractions())
        return;
    // Mosaic strokes waiting for their capture are the newest changes; they go first, and no stroke of a
    // document is undone with them.
    if (!m_mosaicQueue.empty()) {
        if (m_mosaicQueue.size() == 1) {
            m_mosaicCapture.Cancel();
            m_mosaicQueue.clear();
        } else {
            m_mosaicQueue.pop_back();
        }
        RefreshAll();
        return;
    }
    if (const std::optional<std::string> displayId = m_state.Undo()) {
        if (InkCanvasWindow* canvas = FindCanvas(*displayId))
            canvas->RefreshFromDocument();
    }
    UpdateFade();
    RefreshAll();
}

void InkSessionController::Redo()
{
    if (IsEditingText() || DiscardInteractions())
        return;
    if (const std::optional<std::string> displayId = m_state.Redo()) {
        if (InkCanvasWindow* canvas = FindCanvas(*displayId))
            canvas->RefreshFromDocument();
    }
    UpdateFade();
    RefreshAll();
}

bool InkSessionController::CanUndo() const
{
    return m_state.CanUndo();
}

bool InkSessionController::CanRedo() const
{
    return m_state.CanRedo();
}

void InkSessionController::ClearAll()
{
    // Asked again while the question is open (its hot key works over the modal dialog): the open question
    // answers for both, and the toolbar is neither raised over it nor hidden under it.
    if (m_toolbar && m_toolbar->FocusOpenClearConfirmation())
        return;
    if (!m_application.Settings().confirmClear) {
        ClearAllNow();
        return;
    }
    // The confirmation is the toolbar's dialog: without a toolbar nothing is cleared.
    const bool toolbarHidden = !m_toolbar || !m_toolbar->GetIsPlatformVisible();
    ShowToolbar();
    if (!m_toolbar)
        return;
    try {
        m_toolbar->ShowClearConfirmation();
    } catch (...) {
        if (toolbarHidden && m_toolbar)
            HideToolbar();
        throw;
    }
    if (toolbarHidden && m_toolbar)
        HideToolbar();
}

void InkSessionController::ClearAllNow()
{
    m_mosaicCapture.Cancel();
    m_mosaicQueue.clear();
    for (const auto& canvas : m_canvases)
        canvas->DiscardEditing();
    m_state.ClearAllDocuments();
    for (const auto& canvas : m_canvases)
        canvas->RefreshFromDocument();
    UpdateFade();
    RefreshAll();
}

void InkSessionController::UpdateFade()
{
    m_fadeTimer.Reset();
    m_fadeTimerRepeating = false;

    const std::int64_t now = NowNanoseconds();
    std::optional<std::int64_t> deadline = m_state.NextFadeDeadline(now);
    bool pending = m_state.HasPendingFade();
    for (const auto& canvas : m_canvases) {
        InkDocument* document = m_state.DocumentFor(canvas->GetDisplay().Id);
        if (!document || !document->HasPendingFade())
            continue;
        // A visible fade moves in steps, so its next step is due sooner than the group's end.
        const std::optional<std::int64_t> due = document->NextFadeDeadline(now, m_state.annotationsVisible);
        if (due && (!deadline || *due < *deadline))
            deadline = due;
        pending = true;
    }
    if (!pending)
        return;
    if (!deadline) {
        m_state.PruneExpired(now);
        RefreshAll();
        return;
    }
    const bool repeating = IsAnyStrokeFading(now);
    const std::int64_t delayMs = repeating ? FadeRepeatMs : FadeDelayUntil(*deadline, now);
    try {
        m_fadeTimer = ScheduleCallback(delayMs, [this] { FadeTick(); }, repeating);
    } catch (...) {
        // The next change plans the tick again.
        m_fadeTimer.Reset();
    }
    m_fadeTimerRepeating = repeating && m_fadeTimer;
}

bool InkSessionController::IsAnyStrokeFading(std::int64_t now) const
{
    if (!m_state.annotationsVisible)
        return false;
    return std::any_of(m_canvases.begin(), m_canvases.end(), [this, now](const auto& canvas) {
        const InkDocument* document = m_state.DocumentFor(canvas->GetDisplay().Id);
        return document && document->IsFading(now);
    });
}

void InkSessionController::FadeTick()
{
    const bool wasRepeating = m_fadeTimerRepeating;
    if (!wasRepeating)
        m_fadeTimer.Reset();

    const std::int64_t now = NowNanoseconds();
    const bool fading = IsAnyStrokeFading(now);
    for (const auto& canvas : m_canvases) {
        if (fading)
            canvas->OnFadeTick(now);
        else
            canvas->RefreshFromDocument();
    }
    if (wasRepeating && fading)
        return;

    const bool removed = m_state.PruneExpired(now);
    UpdateFade();
    CompactAllDocuments();
    // The undo and redo buttons change only when entries went.
    if (removed && m_toolbar)
        m_toolbar->RefreshState();
}

void InkSessionController::CycleFadeMode()
{
    switch (m_state.fadeMode) {
    case InkFadeMode::Off:
        SetFadeMode(InkFadeMode::Short);
        return;
    case InkFadeMode::Short:
        SetFadeMode(InkFadeMode::Medium);
        return;
    case InkFadeMode::Medium:
        SetFadeMode(InkFadeMode::Long);
        return;
    case InkFadeMode::Long:
        break;
    }
    SetFadeMode(InkFadeMode::Off);
}

void InkSessionController::SetFadeMode(InkFadeMode mode)
{
    if (!m_state.SetFadeMode(mode))
        return;
    // Strokes already drawn keep their fade; the mode is for strokes drawn from now on.
    for (const auto& canvas : m_canvases)
        canvas->SetFadeMode(mode);
    RefreshAll();
}

void InkSessionController::SetBoardMode(InkBoardMode board)
{
    if (m_toolbar)
        m_toolbar->CloseCustomColorEditor();
    const bool wasMosaic = m_state.drawingActive && m_state.tool == InkTool::Mosaic;

    bool stylesChanged = false;
    const auto boardStyle = static_cast<std::uint8_t>(board);
    if (IsShownBoard(board) && boardStyle != m_state.styles.boardStyle) {
        InkToolStyles styles = m_state.styles;
        styles.boardStyle = boardStyle;
        stylesChanged = m_state.SetToolStyles(styles);
    }
    const bool boardChanged = m_state.SetBoardMode(board);
    if (!stylesChanged && !boardChanged)
        return;

    ApplyStateToCanvases();
    RefreshAll();
    m_application.ScheduleHotKeyRefresh();
    if (IsShownBoard(board))
        FocusActiveCanvas();
    if (stylesChanged)
        PersistToolStyles();
    FollowMosaicTool(wasMosaic);
}

void InkSessionController::SetAnnotationsVisible(bool visible)
{
    if (m_toolbar)
        m_toolbar->CloseCustomColorEditor();
    const bool wasMosaic = m_state.drawingActive && m_state.tool == InkTool::Mosaic;
    const std::int64_t now = NowNanoseconds();

    // Strokes in their fading phase vanish at once rather than come back half faded.
    if (!visible && m_state.annotationsVisible)
        m_state.EndAllFading(now);
    if (!m_state.SetAnnotationsVisible(visible))
        return;
    if (!visible)
        m_state.PruneExpired(now);

    ApplyStateToCanvases();
    UpdateFade();
    RefreshAll();
    m_application.ScheduleHotKeyRefresh();
    TakeOrReturnFocus(visible);
    FollowMosaicTool(wasMosaic);
}

void InkSessionController::ToggleAnnotationsVisible()
{
    SetAnnotationsVisible(!m_state.annotationsVisible);
}

} // namespace Scrivlet
