/*
 * Shows a menu's element items as a padded vertical stack. A change of the items rebuilds the
 * visual children, and measuring and arranging both walk those children in order. Arranging reads
 * the desired heights that measuring left behind, so it has to come second.
 */
#include "tovalin/controls/items/MenuFlyoutPresenter.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Tovalin {

MenuFlyoutPresenter::MenuFlyoutPresenter() = default;

MenuFlyoutPresenter::~MenuFlyoutPresenter() = default;

// The element items are the visual children, in item order.
void MenuFlyoutPresenter::OnItemsViewChanged()
{
    for (const std::shared_ptr<Visual>& child : GetVisualChildren())
        RemoveVisualChild(child);
    const std::uint64_t count = GetItemCount();
    for (std::uint64_t index = 0; index < count; ++index) {
        // An item that holds no element gets no child and so takes no room in the stack.
        if (std::shared_ptr<Visual> element = GetItemAt(index).GetElement())
            AddVisualChild(std::move(element));
    }
    ItemsControl::OnItemsViewChanged();
    InvalidateMeasure();
}

// A menu without entries has nothing to show, padding included.
Size MenuFlyoutPresenter::MeasureOverride(Size constraint)
{
    if (GetVisualChildren().empty())
        return Size {};
    // Clamped, because a constraint narrower than both paddings would give a negative width.
    const double available = std::max(0.0, constraint.width - 2 * ItemsPadding);
    Size desired;
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        child->Measure(Size { available, std::numeric_limits<double>::infinity() });
        const Size childSize = child->GetDesiredSize();
        desired.width = std::max(desired.width, childSize.width);
        desired.height += childSize.height;
    }
    // Entries of 80 x 24 and 120 x 24 give 120 + 8 by 48 + 8, so 128 x 56.
    return Size { desired.width + 2 * ItemsPadding, desired.height + 2 * ItemsPadding };
}

void MenuFlyoutPresenter::ArrangeOverride(const Rect& finalRect)
{
    const double width = std::max(0.0, finalRect.width - 2 * ItemsPadding);
    double top = ItemsPadding;
    for (const std::shared_ptr<Visual>& child : GetVisualChildren()) {
        const double height = child->GetDesiredSize().height;
        // Every child gets the full inner width, so short entries can be hit across the whole row.
        child->Arrange(Rect { ItemsPadding, top, width, height });
        top += height;
    }
}

Control::ControlThemeKey MenuFlyoutPresenter::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(MenuFlyoutPresenter));
}

} // namespace Tovalin
