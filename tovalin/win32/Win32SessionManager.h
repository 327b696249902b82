#pragma once

#include "tovalin/platform/ISessionManager.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace Tovalin::Platform::Win32 {

// Tells the application when the Windows session is about to end (and lets
// it object), and when it is locked and unlocked. UI thread only: the events
// arrive through a hidden window owned by the creating thread.
class Win32SessionManager final : public ISessionManager {
public:
    Win32SessionManager();
    ~Win32SessionManager() override;

    Win32SessionManager(const Win32SessionManager&) = delete;
    Win32SessionManager& operator=(const Win32SessionManager&) = delete;

    std::int32_t GetAvailability() override;
    Subscription ConnectSessionEnding(std::function<void(SessionEndingEventArgs&)> handler) override;
    Subscription ConnectSessionLocked(std::function<void()> handler) override;
    Subscription ConnectSessionUnlocked(std::function<void()> handler) override;

    struct WindowState;

private:
    std::unique_ptr<WindowState> m_state;
};

} // namespace Tovalin::Platform::Win32
