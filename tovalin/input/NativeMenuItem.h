#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {

// The framework's record of one item of a native menu (window menu bars and tray menus).
struct NativeMenuItem {
    std::string Text;
    bool IsEnabled = true;
    bool IsVisible = true;
    bool IsChecked = false;
    // A separator line; every other field is ignored.
    bool IsSeparator = false;
    // May be empty.
    std::function<void()> Click;
    // The submenu; empty for a plain item.
    std::vector<NativeMenuItem> Items;
    // The shortcut shown beside the text; empty for none.
    KeyGesture Accelerator;

    // Only the framework's drawn tray menu reads what follows; native menus
    // carry it along untouched.
    std::shared_ptr<DesktopIcon> Icon;
};

} // namespace Tovalin
