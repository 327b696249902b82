#include "app/InkApplication.h"

#include "tovalin/presentation/Window.h"

#include <algorithm>

namespace Scrivlet {
namespace {

constexpr const char* ShutdownForUpdateFlag = "--shutdown-for-update";

} // namespace

Tovalin::ApplicationIdentity BuildApplicationIdentity()
{
    return { "com.dovrendal.scrivlet", "Dovrendal", "Scrivlet", "Scrivlet" };
}

bool HasShutdownForUpdateFlag(const std::vector<std::string>& arguments)
{
    return std::find(arguments.begin(), arguments.end(), ShutdownForUpdateFlag) != arguments.end();
}

InkApplication::InkApplication(int& argc, char** argv)
    : Tovalin::Application(argc, argv, BuildApplicationIdentity(), Tovalin::ApplicationOptions::SingleInstance)
{
}

InkApplication::~InkApplication()
{
    // The window goes while the framework it belongs to is still whole.
    m_mainWindow.reset();
}

void InkApplication::OnStartup(Tovalin::StartupEventArgs& args)
{
    if (HasShutdownForUpdateFlag(args.arguments)) {
        m_shutdownForUpdate = true;
        RequestExit(0, true);
        return;
    }
    m_mainWindow = std::make_shared<Tovalin::Window>();
    m_mainWindow->SetTitle("Scrivlet");
    m_mainWindow->Show(true);
}

void InkApplication::OnActivated(Tovalin::ActivationEventArgs& args)
{
    if (args.kind == 0 && HasShutdownForUpdateFlag(args.arguments)) {
        args.handled = true;
        RequestExit(0, true);
        return;
    }
    Tovalin::Application::OnActivated(args);
}

} // namespace Scrivlet
