#pragma once

#include "tovalin/input/KeyGesture.h"
#include "tovalin/platform/PlatformValueResult.h"
#include "tovalin/runtime/DesktopIcon.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// One entry of a tray icon's context menu.
struct TrayMenuItem {
    std::string text;
    bool enabled = true;
    bool visible = true;
    bool checked = false;
    // A separator line; every other field is ignored.
    bool separator = false;
    std::function<void()> onClick;
    std::vector<TrayMenuItem> children;
    // The shortcut shown beside the text; empty for none.
    KeyGesture gesture;
    std::shared_ptr<DesktopIcon> icon;
};

struct TrayIconOptions {
    std::shared_ptr<DesktopIcon> icon;
    std::string toolTip;
    std::vector<TrayMenuItem> menu;
    bool visible = true;
};

// The user asked for an icon's context menu.
struct TrayIconContextMenuEvent {
    struct Anchor {
        std::string displayId;
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;
    };

    std::string displayId;
    double x = 0;
    double y = 0;
    std::optional<Anchor> anchor;
};

// One notification-area icon.
class ITrayIcon {
public:
    virtual ~ITrayIcon() = default;

    virtual void SetIcon(std::shared_ptr<DesktopIcon> icon) = 0;
    virtual void SetToolTip(std::string toolTip) = 0;
    virtual void SetMenu(std::vector<TrayMenuItem> items) = 0;
    virtual void SetVisible(bool visible) = 0;
    // The icon was clicked with the primary button.
    virtual void SetActivatedHandler(std::function<void()> handler) = 0;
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
