#pragma once

#include "tovalin/runtime/Application.h"

#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
class Window;
}

namespace Scrivlet {

// The application's identity: id, company, product and display name.
Tovalin::ApplicationIdentity BuildApplicationIdentity();

// Whether any argument is exactly "--shutdown-for-update".
bool HasShutdownForUpdateFlag(const std::vector<std::string>& arguments);

// The one application object of the process: a single instance of
// "com.dovrendal.scrivlet" that opens its main window on start-up. A second
// launch is forwarded to the running instance, which brings that window forward.
class InkApplication final : public Tovalin::Application {
public:
    // The argument strings must outlive the object.
    InkApplication(int& argc, char** argv);
    ~InkApplication() override;

    // The main window once start-up has opened it.
    Tovalin::Window* MainWindow() const noexcept { return m_mainWindow.get(); }

protected:
    void OnStartup(Tovalin::StartupEventArgs& args) override;
    void OnActivated(Tovalin::ActivationEventArgs& args) override;

private:
    // Shared: a window finds itself through its shared owner when it closes.
    std::shared_ptr<Tovalin::Window> m_mainWindow;
    bool m_shutdownForUpdate = false;
};

} // namespace Scrivlet
