#pragma once

#include "tovalin/input/ITrayIconManager.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// A platform tray icon that records what it is told and lets a test send the
// clicks a real icon would report.
class FakeTrayIcon final : public ITrayIcon {
public:
    struct Record {
        std::vector<std::string> calls;
        std::vector<NativeMenuItem> menu;
        bool destroyed = false;
    };

    explicit FakeTrayIcon(std::shared_ptr<Record> record = std::make_shared<Record>())
        : record(std::move(record))
    {
    }
    ~FakeTrayIcon() override { record->destroyed = true; }

    void SetIcon(std::shared_ptr<DesktopIcon>) override { record->calls.push_back("SetIcon"); }
    void SetToolTip(const std::string& toolTip) override { record->calls.push_back("SetToolTip " + toolTip); }
    void SetMenu(std::vector<NativeMenuItem> items) override
    {
        record->calls.push_back("SetMenu");
        record->menu = std::move(items);
    }
    void SetVisible(bool visible) override { record->calls.push_back(visible ? "SetVisible 1" : "SetVisible 0"); }
    void SetClickHandler(std::function<void()> handler) override { click = std::move(handler); }
    void SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler) override
    {
        contextMenu = std::move(handler);
    }

    void Click() { click(); }
    void RequestContextMenu(const TrayIconContextMenuEvent& event) { contextMenu(event); }

    std::shared_ptr<Record> record;
    std::function<void()> click;
    std::function<void(const TrayIconContextMenuEvent&)> contextMenu;
};

} // namespace Tovalin::Testing
