#include "tovalin/presentation/PresentationFrameScheduler.h"

#include "tovalin/presentation/AnimationManager.h"
#include "tovalin/presentation/FrameInvalidationHost.h"
#include "tovalin/runtime/Dispatcher.h"

namespace Tovalin {

namespace {

// The scheduler's invoker context: which dirty state to mark once the request is queued.
struct FrameRequestQueuedNote {
    FrameDirtyState* dirty;
    bool queued = false;
};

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
    m_dirty.ClearPosted();
    if (m_dirty.IsDirty() && m_host->HasNativeWindow())
        m_host->RequestBackendFrame();
}

void PresentationFrameScheduler::ScheduleTick()
{
    VerifyOwnerThread();
    if (!m_presentationActive || m_tickScheduled)
        return;
    m_tickScheduled = true;
    try {
        const int result = m_host->RequestFrameTick();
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
    m_tickTimer.Reset();
    m_tickScheduled = false;
    if (m_animations != nullptr && m_animations->NeedsFrames() && m_dirty.MarkDirty(FrameInvalidationKind::Render))
        PostFrameRequest();
}

void PresentationFrameScheduler::SetPresentationActive(bool active)
{
    m_presentationActive = active;
    if (m_animations != nullptr) {
        try {
            m_animations->SetActive(active);
        } catch (...) {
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

} // namespace Tovalin
