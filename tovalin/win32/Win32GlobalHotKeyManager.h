#pragma once

#include "tovalin/platform/IGlobalHotKeyManager.h"
#include "tovalin/platform/win32/compat/WinTypes.h"

#include <memory>

namespace Tovalin::Platform::Win32 {

// System-wide hot keys registered on a hidden message-only window of the UI
// thread; each hot key's callback runs there when it is pressed. A
// registration keeps the window alive, so destroying the manager leaves live
// hot keys working until their registrations go.
class Win32GlobalHotKeyManager final : public IGlobalHotKeyManager {
public:
    // Without a window the manager reports itself unavailable and registers nothing.
    Win32GlobalHotKeyManager();
    ~Win32GlobalHotKeyManager() override;

    Win32GlobalHotKeyManager(const Win32GlobalHotKeyManager&) = delete;
    Win32GlobalHotKeyManager& operator=(const Win32GlobalHotKeyManager&) = delete;

    std::int32_t GetAvailability() override;
    GlobalHotKeyRegistrationResult Register(const GlobalHotKeyRequest& request, std::function<void()> callback) override;

    // The hot-key window; null when it could not be made.
    HWND GetWindow() const noexcept;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace Tovalin::Platform::Win32
