#pragma once

#include "tovalin/input/ITrayIconManager.h"
#include "tovalin/platform/win32/compat/Windows.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Tovalin::Platform::Win32 {

// One notification-area icon, owned by a hidden popup window of its own on
// the creating (UI) thread, which receives the shell's callback messages.
// The window is shown only while the icon's native menu is open, so that it
// can be the foreground window the menu needs.
class Win32TrayIcon final : public ITrayIcon {
public:
    // Null when the window class cannot be registered or the window cannot be made.
    static std::unique_ptr<Win32TrayIcon> Create(const TrayIconOptions& options);
    ~Win32TrayIcon() override;

    Win32TrayIcon(const Win32TrayIcon&) = delete;
    Win32TrayIcon& operator=(const Win32TrayIcon&) = delete;

    void SetIcon(std::shared_ptr<DesktopIcon> icon) override;
    void SetToolTip(const std::string& toolTip) override;
    void SetMenu(std::vector<NativeMenuItem> items) override;
    void SetVisible(bool visible) override;
    void SetClickHandler(std::function<void()> handler) override;
    void SetContextMenuHandler(std::function<void(const TrayIconContextMenuEvent&)> handler) override;

    // The window the icon is registered with (its id is always 1).
    HWND GetWindow() const noexcept { return m_window; }

private:
    explicit Win32TrayIcon(const TrayIconOptions& options);

    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void OnShellCallback(WPARAM wParam, LPARAM lParam);
    void OnContextMenuRequest(POINT anchor);
    void OnTaskbarCreated();
    void CallClickHandler();

    void ApplyIcon(const std::shared_ptr<DesktopIcon>& icon);
    void Update();
    NOTIFYICONDATAW ShellData() const;
    void Remove();

    std::optional<RECT> GetIconRect() const;
    POINT GetAnchorPoint(WPARAM wParam) const;
    TrayIconContextMenuEvent DescribeContextMenu(POINT anchor) const;
    bool ShowNativeMenu(POINT anchor);
    void FillMenu(HMENU menu, const std::vector<NativeMenuItem>& items);
    void BringWindowToForeground();

    HWND m_window = nullptr;
    HICON m_shellIcon = nullptr;
    HICON m_ownedIcon = nullptr;
    std::string m_toolTip;
    std::vector<NativeMenuItem> m_menu;
    std::function<void()> m_clickHandler;
    std::function<void(const TrayIconContextMenuEvent&)> m_contextMenuHandler;
    std::unordered_map<std::uint32_t, std::function<void()>> m_commands;
    std::uint32_t m_nextCommandId = 1;
    // Cleared by the destructor: code that ran a modal menu loop, in which
    // a dispatched message may have destroyed the icon, checks it first.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_visible = false;
    bool m_added = false;
    bool m_version4 = false;
    // Messages of a click that already reacted, still to come from the shell.
    bool m_leftUpOwed = false;
    bool m_selectOwed = false;
    bool m_contextMenuOwed = false;
    // The shell's broadcast that the taskbar was made again (after Explorer restarted).
    UINT m_taskbarCreatedMessage = 0;
};

} // namespace Tovalin::Platform::Win32
