#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/input/NativeMenuItem.h"
#include "tovalin/platform/PlatformValueResult.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

struct TrayIconOptions {
    // May be empty: the platform's stock application icon is shown then.
    std::shared_ptr<DesktopIcon> Icon;
    std::string ToolTip;
    std::vector<NativeMenuItem> Menu;
    bool Visible = true;
};

// The icon's rectangle in device-independent units relative to one display.
struct TrayIconBounds {
    std::string DisplayId;
    Rect Bounds;
};

// The user asked for an icon's context menu.
struct TrayIconContextMenuEvent {
    // Where the pointer (or the keyboard's anchor) was.
    DisplayPosition Position;
    std::optional<TrayIconBounds> IconBounds;
};

// One notification-area icon.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;

    virtual void SetIcon(std::shared_ptr<DesktopIcon> icon) = 0;
    virtual void SetToolTip(const std::string& toolTip) = 0;
    virtual void SetMenu(std::vector<NativeMenuItem> items) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The icon was clicked with the primary button or selected from the keyboard.
    virtual void SetClickHandler(std::function<void()> handler) = 0;
    // Replaces the icon's own context menu.
    virtual void SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler) = 0;
};

class ITrayIconManager {
public:
    virtual ~ITrayIconManager() = default;

    // 0 available.
    virtual std::int32_t GetAvailability() = 0;
    virtual bool IsSupported() = 0;
    // Status 0 with the new icon (owned by the caller), else a non-zero status and no icon.
    virtual PlatformValueResult<std::unique_ptr<ITrayIcon>> CreateTrayIcon(const TrayIconOptions& options) = 0;
    // 1 when icons of this manager need the framework to draw their context menus.
    virtual std::int32_t RequiresFrameworkManager() { return 0; }
};

} // namespace Tovalin
