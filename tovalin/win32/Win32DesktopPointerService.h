#pragma once

#include "tovalin/platform/IDesktopPointerService.h"

#include <memory>

namespace Tovalin::Platform::Win32 {

// The desktop pointer service of the calling thread, which becomes its UI
// thread: services made on one thread share one observation, which runs a
// hook thread only while someone subscribes.
std::shared_ptr<IDesktopPointerService> CreateWin32DesktopPointerService();

} // namespace Tovalin::Platform::Win32
