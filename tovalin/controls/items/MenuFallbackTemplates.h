#pragma once

namespace Tovalin {

class MenuFlyoutPresenter;
class MenuItem;
class MenuSeparator;

// The plain looks menus keep until a theme gives them their own, so a menu
// (the tray menu above all) never shows blank. They are written beneath the
// control-theme layer: any theme's template or setters replace them, and a
// local template replaces them too.
class MenuFallbackTemplates {
public:
    MenuFallbackTemplates() = delete;

    static constexpr double ItemsPadding = 4.0;
    static constexpr double ColumnWidth = 16.0;
    static constexpr double HorizontalPadding = 8.0;
    static constexpr double VerticalPadding = 4.0;
    static constexpr double GestureGap = 24.0;
    static constexpr double SeparatorMargin = 4.0;

    static void Apply(MenuItem& item);
    static void Apply(MenuFlyoutPresenter& presenter);
    static void Apply(MenuSeparator& separator);
};

} // namespace Tovalin
