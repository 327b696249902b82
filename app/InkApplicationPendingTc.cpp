// Temporary: stand-ins for the neighbours' operations until theirs reach main.
#include "app/InkApplication.h"

#include "tovalin/runtime/MessageArguments.h"

namespace Scrivlet {

void InkApplication::OpenLog() {}
void InkApplication::LoadBrandIcons() {}
void InkApplication::ShowReadyNotification() {}
const Tovalin::MessageArguments& InkApplication::SupportArguments()
{
    static const Tovalin::MessageArguments arguments;
    return arguments;
}
void InkApplication::LoadSettings() {}
bool InkApplication::SaveSettingsNow() { return true; }
void InkApplication::StopBackgroundSettingsSaves() noexcept { m_settingsSaveTimer.Reset(); }
void InkApplication::SetUpUpdateCoordinator() {}
void InkApplication::ShowUpdatePrompt(const std::string&) {}
void InkApplication::CheckForUpdatesNow() {}
void InkApplication::ReleaseUpdateFlow() noexcept {}
void InkApplication::RegisterHotKeys() {}
void InkApplication::CreateTrayIcon() {}
void InkApplication::RefreshTrayMenu() {}
bool InkApplication::HasTrayIcon() const { return false; }
void InkApplication::CaptureToolbarPosition() {}
void InkApplication::ReleaseHotKeys() noexcept {}
void InkApplication::ReleaseTrayIcon() noexcept {}

} // namespace Scrivlet
