#pragma once

#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>

namespace Tovalin {

// The user's session is about to end; a handler may ask to keep it.
struct SessionEndingEventArgs {
    // 1 log-off, 2 shut-down or restart.
    std::int32_t Reason = 0;
    bool CanCancel = true;
    bool Cancel = false;
};

class ISessionManager {
public:
    virtual ~ISessionManager() = default;

    virtual std::int32_t GetAvailability() = 0;
    virtual Subscription ConnectSessionEnding(std::function<void(SessionEndingEventArgs&)> handler) = 0;
    virtual Subscription ConnectSessionLocked(std::function<void()> handler) = 0;
    virtual Subscription ConnectSessionUnlocked(std::function<void()> handler) = 0;
};

} // namespace Tovalin
