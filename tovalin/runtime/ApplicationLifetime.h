#pragma once

#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Tovalin {

class ApplicationBase;
class Window;

struct ShutdownRequestedEventArgs {
    std::int32_t exitCode = 0;
    bool cancel = false;
};

// The application's main window, shutdown mode, registered windows and shutdown request.
// Every operation belongs to the application's owner thread.
class ApplicationLifetime {
public:
    // 0: end when the last non-popup window is unregistered; 1: end when the main window is; else only on request.
    static constexpr std::int32_t ShutdownOnLastWindowClose = 0;
    static constexpr std::int32_t ShutdownOnMainWindowClose = 1;

    // One registered window; the pointer is cleared when the window is unregistered, so whoever keeps the
    // record (a modal scope) can tell the window is gone.
    struct WindowRegistration {
        Window* window = nullptr;
    };

    explicit ApplicationLifetime(ApplicationBase& application);

    Window* MainWindow() const;
    // Null clears it; a closed or disposed window is refused.
    void SetMainWindow(Window* window);
    std::int32_t ShutdownMode() const;
    void SetShutdownMode(std::int32_t mode);
    // The windows the registrations still hold, in registration order.
    std::vector<Window*> GetWindows() const;
    // The registration list that window registration maintains.
    std::vector<std::shared_ptr<WindowRegistration>>& Registrations();
    const std::vector<std::shared_ptr<WindowRegistration>>& Registrations() const;

    // Shutdown handlers may cancel; answers whether the exit was requested.
    bool RequestShutdown(std::int32_t exitCode);
    // No handler is asked; windows are closed outright.
    bool Shutdown(std::int32_t exitCode);
    // Answers true when no handler cancelled.
    bool RaiseShutdownRequested(ShutdownRequestedEventArgs& args);
    Subscription ConnectShutdownRequested(std::function<void(ShutdownRequestedEventArgs&)> callback);

private:
    void VerifyAccess() const;

    ApplicationBase* m_application;
    std::int32_t m_shutdownMode = ShutdownOnLastWindowClose;
    Window* m_mainWindow = nullptr;
    std::vector<std::shared_ptr<WindowRegistration>> m_registrations;
    Signal<ShutdownRequestedEventArgs&> m_shutdownRequested;
};

} // namespace Tovalin
