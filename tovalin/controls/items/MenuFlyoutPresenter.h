#pragma once

#include "tovalin/controls/items/MenuBase.h"

namespace Tovalin {

// The box a flyout menu shows its entries in: the element items stacked from
// the top, each as wide as the widest, inside a small padding.
class MenuFlyoutPresenter : public MenuBase {
public:
    static constexpr double ItemsPadding = 4.0;

    MenuFlyoutPresenter();
    ~MenuFlyoutPresenter() override;

protected:
    Size MeasureOverride(Size constraint) override;
    void ArrangeOverride(const Rect& finalRect) override;
    ControlThemeKey GetStyleKey() const override;
    void OnItemsViewChanged() override;
};

} // namespace Tovalin
