#pragma once

#include "tovalin/presentation/FrameDirtyState.h"
#include "tovalin/presentation/FrameInvalidationKind.h"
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

    FrameDirtyState& GetDirtyState() noexcept { return m_dirty; }
    bool IsTickScheduled() const noexcept { return m_tickScheduled; }

private:
    static constexpr std::int64_t TickIntervalMilliseconds = 16;

    void VerifyOwnerThread() const;
    void RunPostedFrameRequest();
    void RunTickTimer();
    void RequestAnimationFrame();

    AnimationManager* m_animations;
    RenderManager* m_render;
    std::weak_ptr<const void> m_aliveToken;
    FrameInvalidationHost* m_host;
    FrameDirtyState m_dirty;
    bool m_presentationActive = true;
    bool m_tickScheduled = false;
    Subscription m_tickTimer;
};

} // namespace Tovalin
