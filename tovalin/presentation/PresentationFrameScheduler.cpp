/*
 * Gathers invalidations into posted frame requests, paces animation ticks and tracks the frame
 * being presented. RequestFrame marks the dirty state and, when that calls for it, posts a
 * callback that asks the host for a frame if work is still waiting. SubmitTransaction opens a
 * transaction, which CompleteTransaction or DiscardTransaction closes; completion posts again for
 * work that arrived meanwhile and schedules a tick if more frames were wanted. A tick, from the
 * host's clock or the fallback timer, leads back to the same dirty state and post.
 */
#include "tovalin/presentation/PresentationFrameScheduler.h"

#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/presentation/FrameInvalidationHost.h"
#include "tovalin/presentation/RenderManager.h"
#include "tovalin/runtime/Dispatcher.h"

#include <stdexcept>

namespace Tovalin {

namespace {

// The scheduler's invoker context: which dirty state to mark once the request is queued.
struct FrameRequestQueuedNote {
    FrameDirtyState* dirty;
    bool queued = false;
};

// The context is a note on PostFrameRequest's stack, so it is valid only until that call returns.
void MarkFrameRequestQueued(void* context)
{
    auto& note = *static_cast<FrameRequestQueuedNote*>(context);
    note.dirty->SetPosted();
    note.queued = true;
}

} // namespace

PresentationFrameScheduler::PresentationFrameScheduler(AnimationManager* animations, RenderManager* render,
                                                       std::weak_ptr<const void> aliveToken,
                                                       FrameInvalidationHost& host) noexcept
    : m_animations(animations)
    , m_render(render)
    , m_aliveToken(std::move(aliveToken))
    , m_host(&host)
{
}

void PresentationFrameScheduler::VerifyOwnerThread() const
{
    Tovalin::VerifyOwnerThread(m_host->GetDispatcher());
}

void PresentationFrameScheduler::RequestFrame(FrameInvalidationKind kind)
{
    VerifyOwnerThread();
    if (m_dirty.MarkDirty(kind))
        PostFrameRequest();
}

void PresentationFrameScheduler::PostFrameRequest()
{
    VerifyOwnerThread();
    FrameRequestQueuedNote note { &m_dirty };
    try {
        // The callback may outlive the scheduler, so it checks this token before touching any
        // member; being weak, the copy keeps nothing alive.
        std::weak_ptr<const void> alive = m_aliveToken;
        m_host->GetDispatcher().PostCore(
            [this, alive] {
                if (!alive.expired())
                    RunPostedFrameRequest();
            },
            1, &MarkFrameRequestQueued, &note);
    } catch (...) {
        // Once queued, the request stands; a failure before it is the caller's.
        if (!note.queued)
            throw;
    }
}

void PresentationFrameScheduler::RunPostedFrameRequest()
{
    VerifyOwnerThread();
    // Cleared before the backend is called, so an invalidation raised during that call does not
    // find a request still marked as posted. Without a native window the state stays dirty and no
    // frame is asked for.
    m_dirty.ClearPosted();
    if (m_dirty.IsDirty() && m_host->HasNativeWindow())
        m_host->RequestBackendFrame();
}

void PresentationFrameScheduler::ScheduleTick()
{
    VerifyOwnerThread();
    if (!m_presentationActive || m_tickScheduled)
        return;
    // Set before the host is called, so a nested ScheduleTick returns at once. Each path below
    // that ends without a tick source takes it back.
    m_tickScheduled = true;
    try {
        const int result = m_host->RequestFrameTick();
        // After 2 no tick is scheduled; after 0 the mark stays and OnFrameTick is awaited; other
        // results fall back to the timer.
        if (result == 2) {
            m_tickScheduled = false;
            return;
        }
        if (result == 0)
            return;
        std::weak_ptr<const void> alive = m_aliveToken;
        m_tickTimer = m_host->GetDispatcher().PostDelayed(
            TickIntervalMilliseconds,
            [this, alive] {
                if (!alive.expired())
                    RunTickTimer();
            },
            false);
        // An empty subscription means no timer is running, and a mark left standing would block
        // later calls.
        if (!m_tickTimer)
            m_tickScheduled = false;
    } catch (...) {
        m_tickScheduled = false;
        m_tickTimer.Reset();
        m_host->StopFrameClock();
        throw;
    }
}

void PresentationFrameScheduler::RunTickTimer()
{
    // A timer callback that still arrives after StopTicks finds the mark cleared and does nothing.
    if (!m_tickScheduled)
        return;
    VerifyOwnerThread();
    RequestAnimationFrame();
}

void PresentationFrameScheduler::OnFrameTick()
{
    VerifyOwnerThread();
    RequestAnimationFrame();
}

void PresentationFrameScheduler::RequestAnimationFrame()
{
    // The tick is used up even when no animation needs a frame; ticking then rests until
    // ScheduleTick runs again.
    m_tickTimer.Reset();
    m_tickScheduled = false;
    if (m_animations != nullptr && m_animations->NeedsFrames() && m_dirty.MarkDirty(FrameInvalidationKind::Render))
        PostFrameRequest();
}

void PresentationFrameScheduler::SetPresentationActive(bool active)
{
    // Stored first because ScheduleTick reads it.
    m_presentationActive = active;
    if (m_animations != nullptr) {
        try {
            m_animations->SetActive(active);
        } catch (...) {
            // The failure goes no further; when activating, the code below may still schedule a
            // new tick.
            StopTicks();
        }
    }
    if (!active) {
        StopTicks();
        return;
    }
    VerifyOwnerThread();
    if (m_animations != nullptr && m_animations->NeedsFrames())
        ScheduleTick();
}

void PresentationFrameScheduler::StopTicks()
{
    m_tickScheduled = false;
    m_tickTimer.Reset();
    m_host->StopFrameClock();
}

void PresentationFrameScheduler::SubmitTransaction(Size logicalSize, bool moreFrames)
{
    VerifyOwnerThread();
    if (m_transactionPending)
        throw std::logic_error("A presentation transaction is already pending.");
    m_transactionPending = true;
    m_moreFramesRequested = moreFrames;
    m_pendingLogicalSize = logicalSize;
}

void PresentationFrameScheduler::ClearPendingTransaction() noexcept
{
    m_transactionPending = false;
    m_moreFramesRequested = false;
    m_pendingLogicalSize = Size {};
}

void PresentationFrameScheduler::CompleteTransaction() noexcept
{
    if (!m_transactionPending)
        return;
    // Copied out and cleared before the follow-up work, so the transaction is closed even if that
    // work throws.
    const Size logicalSize = m_pendingLogicalSize;
    const bool moreFrames = m_moreFramesRequested;
    ClearPendingTransaction();
    try {
        FinishPresentedFrame(logicalSize, moreFrames);
    } catch (...) {
        RecoverFromFailedCompletion();
    }
}

void PresentationFrameScheduler::FinishPresentedFrame(Size logicalSize, bool moreFrames)
{
    if (m_render != nullptr)
        m_render->EndFrame();
    // Work invalidated while the frame was drawn and presented asks for the next one.
    if (m_dirty.CommitFrame(logicalSize))
        PostFrameRequest();
    if (moreFrames)
        ScheduleTick();
}

// The presented frame could not be followed up properly: start over with a
// full layout and repaint.
void PresentationFrameScheduler::RecoverFromFailedCompletion() noexcept
{
    // This can follow an EndFrame that succeeded, as when the post after it failed.
    if (m_render != nullptr)
        m_render->AbortFrame();
    m_dirty.Reset(FrameInvalidationKind::Measure);
    try {
        if (m_dirty.MarkDirty(FrameInvalidationKind::Measure))
            PostFrameRequest();
    } catch (...) {
        // No dispatcher to post to: the next invalidation asks again.
    }
}

void PresentationFrameScheduler::DiscardTransaction() noexcept
{
    if (!m_transactionPending)
        return;
    ClearPendingTransaction();
    if (m_render != nullptr)
        m_render->AbortFrame();
    // Only drawing starts over here, and no request is posted.
    m_dirty.Reset(FrameInvalidationKind::Render);
}

// The flags tell how far the pass got. If only rendering had begun, the dirty state is left alone;
// with neither set, nothing changes.
void PresentationFrameScheduler::AbortFramePass(bool renderBegun, bool layoutBegun) noexcept
{
    if (renderBegun && m_render != nullptr)
        m_render->AbortFrame();
    if (layoutBegun)
        m_dirty.Reset(FrameInvalidationKind::Measure);
}

} // namespace Tovalin
