// Temporary: stand-ins for the neighbours' operations until theirs reach main.
#include "app/InkApplication.h"

namespace Scrivlet {

void InkApplication::SetUpUpdateCoordinator() {}
void InkApplication::CheckForUpdatesNow() {}
void InkApplication::ReleaseUpdateFlow() noexcept {}
void InkApplication::CreateTrayIcon() {}
void InkApplication::CaptureToolbarPosition() {}
void InkApplication::RequestExit() {}

} // namespace Scrivlet
