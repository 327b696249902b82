#pragma once

#include "tovalin/properties/ContentValue.h"
#include "tovalin/input/ITrayIconManager.h"

#include <functional>
#include <vector>

namespace Tovalin {

// A tray menu description as menu controls: one entry per visible item, with
// its visible children as a submenu. Invoking a leaf entry with a callback
// calls onInvoked (which closes the menu) and then the callback, posted to the
// UI dispatcher when an application runs, so it runs after the menu closed.
std::vector<ContentValue> BuildTrayMenuEntries(const std::vector<NativeMenuItem>& items,
    const std::function<void()>& onInvoked, double scaleX, double scaleY);
ContentValue BuildTrayMenuEntry(
    const NativeMenuItem& item, const std::function<void()>& onInvoked, double scaleX, double scaleY);

} // namespace Tovalin
