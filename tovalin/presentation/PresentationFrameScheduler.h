#pragma once

#include "tovalin/presentation/FrameDirtyState.h"
#include "tovalin/presentation/FrameInvalidationKind.h"
#include "tovalin/properties/Size.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>

namespace Tovalin {

class AnimationManager;
class FrameInvalidationHost;
class RenderManager;

// Turns a window's invalidations and animation ticks into frame requests to
// its backend: any number of invalidations between two frames cost one posted
// request. Dispatcher thread only.
class PresentationFrameScheduler {
public:
    PresentationFrameScheduler(AnimationManager* animations, RenderManager* render, std::weak_ptr<const void> aliveToken,
                               FrameInvalidationHost& host) noexcept;

    void RequestFrame(FrameInvalidationKind kind);
    void PostFrameRequest();
    // A tick of the backend's frame clock.
    void OnFrameTick();
    void SetPresentationActive(bool active);
    void ScheduleTick();
    void StopTicks();

    // The presentation transaction: pending from the end of a frame pass
    // until the render target presents the frame (complete) or drops it
    // (discard).
    bool HasPendingTransaction() const noexcept { return m_transactionPending; }
    // Throws std::logic_error when a transaction is already pending.
    void SubmitTransaction(Size logicalSize, bool moreFrames);
    // Never throws: a failure makes the next frame repaint and lay out fully.
    void CompleteTransaction() noexcept;
    void DiscardTransaction() noexcept;
    // A frame pass that failed before submitting: the next one starts over.
    void AbortFramePass(bool renderBegun, bool layoutBegun) noexcept;

    FrameDirtyState& GetDirtyState() noexcept { return m_dirty; }
    bool IsTickScheduled() const noexcept { return m_tickScheduled; }

private:
    static constexpr std::int64_t TickIntervalMilliseconds = 16;

    void VerifyOwnerThread() const;
    void RunPostedFrameRequest();
    void RunTickTimer();
    void RequestAnimationFrame();
    void FinishPresentedFrame(Size logicalSize, bool moreFrames);
    void RecoverFromFailedCompletion() noexcept;
    void ClearPendingTransaction() noexcept;

    AnimationManager* m_animations;
    RenderManager* m_render;
    std::weak_ptr<const void> m_aliveToken;
    FrameInvalidationHost* m_host;
    FrameDirtyState m_dirty;
    bool m_presentationActive = true;
    bool m_tickScheduled = false;
    Subscription m_tickTimer;
    bool m_transactionPending = false;
    bool m_moreFramesRequested = false;
    Size m_pendingLogicalSize;
};

} // namespace Tovalin
