/*
 * Holds the window and shutdown state of one application behind an owner-thread check, while the
 * exit itself is left to the application object. Both ways of ending go to its RequestExit and
 * differ only in the flag they pass. The windows are plain borrowed pointers, so nothing here
 * deletes one.
 */
#include "tovalin/runtime/ApplicationLifetime.h"

#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/presentation/Window.h"

#include <stdexcept>

namespace Tovalin {

ApplicationLifetime::ApplicationLifetime(ApplicationBase& application) : m_application(&application) {}

void ApplicationLifetime::VerifyAccess() const
{
    VerifyOwnerThread(m_application->Dispatcher());
}

Window* ApplicationLifetime::MainWindow() const
{
    VerifyAccess();
    return m_mainWindow;
}

void ApplicationLifetime::SetMainWindow(Window* window)
{
    VerifyAccess();
    // Null skips both tests, which is how the main window is cleared. The throw comes before the
    // assignment, so a refused window leaves the earlier main window in place.
    if (window && (window->IsClosed() || window->IsDisposed()))
        throw std::invalid_argument("Main window cannot be a closed window.");
    m_mainWindow = window;
}

std::int32_t ApplicationLifetime::ShutdownMode() const
{
    VerifyAccess();
    return m_shutdownMode;
}

void ApplicationLifetime::SetShutdownMode(std::int32_t mode)
{
    VerifyAccess();
    m_shutdownMode = mode;
}

std::vector<Window*> ApplicationLifetime::GetWindows() const
{
    VerifyAccess();
    std::vector<Window*> windows;
    for (const auto& registration : m_registrations) {
        if (registration && registration->window)
            windows.push_back(registration->window);
    }
    return windows;
}

std::vector<std::shared_ptr<ApplicationLifetime::WindowRegistration>>& ApplicationLifetime::Registrations()
{
    VerifyAccess();
    return m_registrations;
}

const std::vector<std::shared_ptr<ApplicationLifetime::WindowRegistration>>& ApplicationLifetime::Registrations() const
{
    VerifyAccess();
    return m_registrations;
}

bool ApplicationLifetime::RequestShutdown(std::int32_t exitCode)
{
    VerifyAccess();
    return m_application->RequestExit(exitCode, false);
}

bool ApplicationLifetime::Shutdown(std::int32_t exitCode)
{
    VerifyAccess();
    return m_application->RequestExit(exitCode, true);
}

bool ApplicationLifetime::RaiseShutdownRequested(ShutdownRequestedEventArgs& args)
{
    VerifyAccess();
    // Handlers share one args object by reference, so the answer is whatever cancel holds after
    // the last of them has run; a cancel set before the call counts too.
    m_shutdownRequested.Emit(args);
    return !args.cancel;
}

Subscription ApplicationLifetime::ConnectShutdownRequested(std::function<void(ShutdownRequestedEventArgs&)> callback)
{
    VerifyAccess();
    return m_shutdownRequested.Connect(std::move(callback));
}

} // namespace Tovalin
