#pragma once

#include "tovalin/input/KeyGesture.h"

#include <functional>
#include <string>
#include <vector>

namespace Tovalin {

// The framework's record of one item of a native menu (window menu bars and tray menus).
struct NativeMenuItem {
    std::string Text;
    bool IsEnabled = true;
    bool IsVisible = true;
    bool IsChecked = false;
    bool IsSeparator = false;
    // May be empty.
    std::function<void()> Click;
    // The submenu; empty for a plain item.
    std::vector<NativeMenuItem> Items;
    KeyGesture Accelerator;
};

} // namespace Tovalin
