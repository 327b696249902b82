/*
 * Brackets the drawing of a frame: setup moves the origin, clips to the damage and clears, and the
 * end unwinds it all. The phase goes from idle through setup to active and back, and a failed
 * setup shares FinishFrame with a normal end. Each setup step sets its flag only after succeeding,
 * so FinishFrame undoes just what happened.
 */
#include "tovalin/tree/DrawingContext.h"

#include "tovalin/tree/PresentationFrames.h"
#include "tovalin/runtime/CollectFirstException.h"

#include <stdexcept>

namespace Tovalin {

DrawingContext::~DrawingContext() = default;

void DrawingContext::BeginRenderFrame(const PresentationRenderFrame& frame)
{
    if (m_phase != FramePhase::Idle)
        throw std::logic_error("DrawingContext::BeginRenderFrame cannot be nested.");
    m_phase = FramePhase::Beginning;
    try {
        SetUpFrame(frame);
    } catch (...) {
        FinishFrame();
        throw;
    }
    m_phase = FramePhase::Active;
}

void DrawingContext::SetUpFrame(const PresentationRenderFrame& frame)
{
    // Without retained content there is nothing to keep outside the damage, so a partial request
    // becomes a full redraw.
    m_fullRedraw = frame.fullRedraw || !frame.hasRetainedContent;
    m_redrawBounds = frame.redrawBounds;
    m_damage = frame.damage;
    m_currentTransform = Matrix::Identity();
    m_clipBounds = Rect {};
    m_clipActive = false;
    m_savedEdgeMode = m_edgeMode;

    OnBeginRenderFrame(frame);
    m_beginHookCalled = true;
    // Read after the hook, so states pushed by the hook lie below this depth and are still there
    // when OnEndRenderFrame runs.
    m_frameSaveCount = GetSaveCount();
    m_saveCountRecorded = true;
    if (frame.origin.x != 0.0 || frame.origin.y != 0.0) {
        PushTranslate(-frame.origin.x, -frame.origin.y);
        m_originTranslationPushed = true;
    }

    if (m_fullRedraw) {
        Clear(frame.background);
        return;
    }
    if (m_redrawBounds.IsEmpty())
        return;
    const std::span<const Rect> rects = m_damage.Rects();
    if (rects.size() > 1 && PushClipRect(rects.data(), rects.size())) {
        m_damageClipPushed = true;
    } else {
        PushClipAxisAlignedRect(m_redrawBounds);
        m_damageClipPushed = true;
        // The whole redraw bounds are cleared in this case, so a narrower damage list must not
        // cull children inside them.
        m_damage.Clear();
    }
    Clear(frame.background);
}

void DrawingContext::EndRenderFrame()
{
    // Ending an idle context does nothing, so a second call, or one after a failed begin, has no
    // effect.
    if (m_phase == FramePhase::Idle || m_phase == FramePhase::Ending)
        return;
    if (m_phase == FramePhase::Beginning)
        throw std::logic_error("DrawingContext::EndRenderFrame cannot interrupt frame setup.");
    m_phase = FramePhase::Ending;
    FinishFrame();
}

void DrawingContext::FinishFrame()
{
    // Its destructor also runs when the collected failure is rethrown below, so the context can
    // begin another frame either way.
    struct ReturnToIdle {
        DrawingContext& context;
        ~ReturnToIdle()
        {
            context.m_phase = FramePhase::Idle;
            context.m_fullRedraw = true;
            context.m_damageClipPushed = false;
            context.m_originTranslationPushed = false;
            context.m_beginHookCalled = false;
            context.m_saveCountRecorded = false;
            context.m_frameSaveCount = 0;
            context.m_damage.Clear();
            context.m_redrawBounds = Rect {};
            context.m_currentTransform = Matrix::Identity();
            context.m_clipBounds = Rect {};
            context.m_clipActive = false;
        }
    } returnToIdle { *this };

    // Every step runs even when an earlier one fails; the first failure wins.
    std::exception_ptr failure;
    if (m_damageClipPushed) {
        m_damageClipPushed = false;
        Internal::CollectFirstException(failure, [this] { PopClip(); });
    }
    if (m_originTranslationPushed) {
        m_originTranslationPushed = false;
        Internal::CollectFirstException(failure, [this] { PopTransform(); });
    }
    if (m_saveCountRecorded) {
        m_saveCountRecorded = false;
        // Takes off whatever the frame's drawing left pushed; it must precede the end hook, which
        // may pop its own states.
        Internal::CollectFirstException(failure, [this] { RestoreToCount(m_frameSaveCount); });
    }
    m_edgeMode = m_savedEdgeMode;
    if (m_beginHookCalled) {
        m_beginHookCalled = false;
        Internal::CollectFirstException(failure, [this] { OnEndRenderFrame(); });
    }
    Internal::RethrowIfFailed(failure);
}

// Nothing escapes, as even the exception for ending during setup goes into the holder.
void DrawingContext::EndRenderFrameGuarded(std::exception_ptr& failure) noexcept
{
    Internal::CollectFirstException(failure, [this] { EndRenderFrame(); });
}

} // namespace Tovalin
