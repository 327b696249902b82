#include "app/shell/InkApplication.h"

#include "app/windows/InkFeedbackWindow.h"
#include "app/session/InkSessionController.h"
#include "app/windows/InkSettingsWindow.h"

#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/services/LocalizationManager.h"

#include <algorithm>
#include <utility>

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

// The folders and the settings store are built by their members' own
// initialisers, right after the base; nothing is read until start-up.
InkApplication::InkApplication(int& argc, char** argv)
    : Tovalin::Application(argc, argv, BuildApplicationIdentity(), Tovalin::ApplicationOptions::SingleInstance)
{
}

InkApplication::InkApplication(Tovalin::ApplicationOptions&& options)
    : Tovalin::Application(std::move(options))
{
}

// After a normal run OnExit has released all of this already; the steps then
// find nothing to do. Nothing here saves the settings.
InkApplication::~InkApplication()
{
    m_startupTaskOperation.Cancel();
    m_exiting = true;

    m_settingsWindowClosed.Reset();
    m_settingsWindowActivating.Reset();
    m_feedbackWindowClosed.Reset();
    m_feedbackWindowActivating.Reset();
    m_feedbackWindow.reset();
    m_settingsWindow.reset();

    ReleaseUpdateFlow();
    m_cultureChangedSubscription.Reset();

    StopBackgroundSettingsSaves();
}

std::string InkApplication::Localize(std::string_view key)
{
    return Localization().Translate(key, SupportArguments());
}

bool InkApplication::IsToolWindowVisible() const
{
    auto visible = [](const Tovalin::Window* window) {
        return window != nullptr && !window->IsClosed() && window->GetIsPlatformVisible();
    };
    return visible(m_feedbackWindow.get()) || visible(m_settingsWindow.get());
}

void InkApplication::SetHotKeyCaptureActive(bool active)
{
    if (m_hotKeyCaptureActive == active)
        return;
    m_hotKeyCaptureActive = active;
    if (!m_exiting)
        RegisterHotKeys();
}

} // namespace Scrivlet
