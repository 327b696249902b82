// Temporary: stand-ins until the hot-key and tray bodies land.
#include "app/InkApplication.h"

namespace Scrivlet {
void InkApplication::RegisterHotKeys() {}
void InkApplication::RefreshTrayMenu() {}
void InkApplication::CreateTrayIcon() {}
void InkApplication::CaptureToolbarPosition() {}
} // namespace Scrivlet
