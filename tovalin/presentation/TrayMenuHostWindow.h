#pragma once

#include "tovalin/presentation/ITrayMenuHost.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/Subscription.h"

#include <memory>
#include <string_view>
#include <vector>

namespace Tovalin {

class MenuFlyoutPresenter;
class RoutedEventArgs;

// The hidden, undecorated, top-most window a framework tray icon draws its
// context menu in. Escape, deactivation, a press outside it, the presenter
// closing and an invoked entry all close the menu; closing only hides the
// window, so the next request reuses it.
class TrayMenuHostWindow final : public Window, public ITrayMenuHost {
public:
    static constexpr std::string_view Caption = "Tray menu";

    TrayMenuHostWindow();
    ~TrayMenuHostWindow() override;

    // Opens the menu at the event's pointer or icon, on the display the
    // event names; nothing opens without an application or a display.
    void ShowMenu(const std::vector<NativeMenuItem>& items, const TrayIconContextMenuEvent& event) override;
    void CloseMenu() override;
    bool IsClosed() const override { return Window::IsClosed(); }

    bool IsMenuOpen() const noexcept { return m_menuOpen; }
    const std::shared_ptr<MenuFlyoutPresenter>& GetPresenter() const noexcept { return m_presenter; }

private:
    void OnKeyDown(RoutedEventArgs& args);

    std::shared_ptr<MenuFlyoutPresenter> m_presenter;
    Subscription m_presenterClosed;
    Subscription m_activated;
    Subscription m_keyDown;
    bool m_menuOpen = false;
    bool m_closing = false;
};

} // namespace Tovalin
