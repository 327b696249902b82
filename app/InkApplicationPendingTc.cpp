// Temporary: stand-ins for the neighbours' operations until theirs reach main.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::SetUpUpdateCoordinator() {}
void InkApplication::ShowUpdatePrompt(const std::string&) {}
void InkApplication::CheckForUpdatesNow() {}
void InkApplication::ReleaseUpdateFlow() noexcept {}
void InkApplication::CreateTrayIcon() {}
void InkApplication::CaptureToolbarPosition() {}

} // namespace Scrivlet
