#pragma once

#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/presentation/ITrayMenuHost.h"

#include <functional>
#include <memory>
#include <vector>

namespace Tovalin {

// A platform tray icon whose context menu the framework draws itself, in a
// host window made on the first request and re-made once it was closed.
class FrameworkTrayIcon final : public ITrayIcon {
public:
    FrameworkTrayIcon(std::unique_ptr<ITrayIcon> platformIcon, std::vector<NativeMenuItem> items,
        TrayMenuHostFactory hostFactory);
    FrameworkTrayIcon(const FrameworkTrayIcon&) = delete;
    FrameworkTrayIcon& operator=(const FrameworkTrayIcon&) = delete;
    ~FrameworkTrayIcon() override;

    void SetIcon(std::shared_ptr<DesktopIcon> icon) override;
    void SetToolTip(const std::string& toolTip) override;
    void SetMenu(std::vector<NativeMenuItem> items) override;
    void SetVisible(bool visible) override;
    void SetClickHandler(std::function<void()> handler) override;
    void SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler) override;

    // Called by the platform icon; opens the built-in menu later on the UI
    // thread unless a context-menu handler replaces it.
    void OnContextMenuRequested(const TrayIconContextMenuEvent& event);

private:
    static void ShowContextMenu(FrameworkTrayIcon& icon, const TrayIconContextMenuEvent& event,
        const std::shared_ptr<bool>& alive);
    void CloseHostMenu();

    std::unique_ptr<ITrayIcon> m_platformIcon;
    std::vector<NativeMenuItem> m_items;
    TrayMenuHostFactory m_hostFactory;
    std::shared_ptr<ITrayMenuHost> m_host;
    std::shared_ptr<bool> m_alive;
    std::function<void()> m_activatedHandler;
    std::function<void(const TrayIconContextMenuEvent&)> m_contextMenuHandler;
};

} // namespace Tovalin
