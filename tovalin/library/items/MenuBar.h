#pragma once

#include "tovalin/library/items/MenuBase.h"

#include <string_view>

namespace Tovalin {

// The entries of a menu bar are MenuItems; the theme styles them through
// this control-theme key and style class, which the bar puts on each entry
// while it stands in the bar.
namespace MenuBarItem {

Control::ControlThemeKey ThemeKey();
inline constexpr std::string_view StyleClass = "menubar-item";

} // namespace MenuBarItem

// A menu shown as a horizontal bar of entries, each opening its submenu.
// Escape in an open bar closes it and ends the menu mode it holds.
class MenuBar : public MenuBase {
public:
    MenuBar();
    ~MenuBar() override;

    // An item that is a MenuItem is its own container; any other item gets
    // a generated MenuItem.
    bool GetContainerTypeForItem(const ContentValue& item, std::uint64_t index, ContainerPolicy& policy) override;
    std::shared_ptr<Panel> CreateItemsPanel() override;

    // Closes the bar and, when the bar holds its window's menu mode, ends it
    // and gives the focus back to the element that had it before.
    void Deactivate();

    // The interaction then follows the menu-bar rules.
    bool IsMenuBar() const override;

protected:
    std::shared_ptr<Control> CreateContainerForItem(
        const ContentValue& item, std::uint64_t index, const ContainerPolicy& policy) override;
    void PrepareContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    void ClearContainerForItem(Control& container, const ContentValue& item, std::uint64_t index) override;
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
