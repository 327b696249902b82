#pragma once

#include "tovalin/platform/WindowPlatformTypes.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// A frame clock paced by the platform's compositor.
class IWindowFrameClockBackendFeature {
public:
    enum TickStatus : std::int32_t {
        TickArmed = 0,            // a tick is armed or already pending
        TimingUnavailable = 1,    // the compositor's timing is unavailable
        NotPresentable = 2,       // hidden, minimised, or the clock is off
        TimerUnavailable = 3,     // no timer could be created
    };

    virtual ~IWindowFrameClockBackendFeature() = default;
    // The tick arrives on the UI thread.
    virtual void SetFrameTickHandler(std::function<void(const FrameTick&)> handler) = 0;
    virtual std::int32_t RequestFrameTick() = 0;
    virtual void StopFrameClock() = 0;
};

} // namespace Tovalin
