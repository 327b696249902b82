// Temporary: stand-ins until the hot-key and tray bodies land.
#include "app/InkApplication.h"

namespace Scrivlet {
void InkApplication::RegisterHotKeys() {}
void InkApplication::RefreshTrayMenu() {}
} // namespace Scrivlet
