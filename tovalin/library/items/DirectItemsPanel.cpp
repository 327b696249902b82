/*
 * Registers the four styled properties that describe a line of equal items, and finds the item
 * under a point from them. The setters and the readers go through the same property accessors. Hit
 * testing builds a UniformItemLayout from the current values on each call, so nothing here has to
 * be refreshed when a property changes.
 */
#include "tovalin/library/items/DirectItemsPanel.h"

#include "tovalin/controls/PanelValues.h"
#include "tovalin/library/items/ItemsControl.h"
#include "tovalin/library/items/UniformItemLayout.h"

#include <cmath>

namespace Tovalin {

namespace {

// Zero is excluded, unlike for spacing: items without extent could not be told apart by position.
bool DirectItemsPanelIsItemExtent(const double& value) { return std::isfinite(value) && value > 0.0; }

bool DirectItemsPanelIsCrossExtent(const double& value)
{
    // NaN passes because it stands for an unset size, which GetCrossExtent then works out.
    return std::isnan(value) || Internal::IsFiniteNonNegative(value);
}

} // namespace

DirectItemsPanel::DirectItemsPanel() = default;
DirectItemsPanel::~DirectItemsPanel() = default;

const StyledProperty<double>& DirectItemsPanel::ItemExtentProperty()
{
    // The static reference makes registration happen once, on the first call; later calls return
    // the same property.
    static const auto& property = *StyledProperty<double>::Register<DirectItemsPanel>(
        "ItemExtent", StyledPropertyMetadata<double>(24.0).SetValidator(&DirectItemsPanelIsItemExtent));
    return property;
}

const StyledProperty<double>& DirectItemsPanel::CrossExtentProperty()
{
    static const auto& property = *StyledProperty<double>::Register<DirectItemsPanel>("CrossExtent",
        StyledPropertyMetadata<double>(std::nan("")).SetValidator(&DirectItemsPanelIsCrossExtent));
    return property;
}

const StyledProperty<Orientation>& DirectItemsPanel::OrientationProperty()
{
    static const auto& property = *StyledProperty<Orientation>::Register<DirectItemsPanel>(
        "Orientation", StyledPropertyMetadata<Orientation>(Orientation::Vertical));
    return property;
}

const StyledProperty<double>& DirectItemsPanel::SpacingProperty()
{
    static const auto& property = *StyledProperty<double>::Register<DirectItemsPanel>(
        "Spacing", StyledPropertyMetadata<double>(0.0).SetValidator(&Internal::IsFiniteNonNegative));
    return property;
}

void DirectItemsPanel::SetItemExtent(double extent) { SetValue(ItemExtentProperty(), extent); }
void DirectItemsPanel::SetCrossExtent(double extent) { SetValue(CrossExtentProperty(), extent); }
void DirectItemsPanel::SetOrientation(Orientation orientation) { SetValue(OrientationProperty(), orientation); }
void DirectItemsPanel::SetItemSpacing(double spacing) { SetValue(SpacingProperty(), spacing); }

double DirectItemsPanel::GetCrossExtent(const DirectItemsPanel& panel)
{
    const double cross = panel.GetValue<double>(CrossExtentProperty());
    // A set value wins, even 0. Otherwise the panel's own size across the flow is used, or the
    // viewport's while that is not positive: a vertical panel of width 0 in a viewport 300 wide
    // gets 300.
    if (std::isfinite(cross))
        return cross;
    const Rect own = panel.GetLocalBounds();
    if (panel.GetValue<Orientation>(OrientationProperty()) == Orientation::Horizontal)
        return own.height > 0.0 ? own.height : panel.GetViewportSize().height;
    return own.width > 0.0 ? own.width : panel.GetViewportSize().width;
}

bool DirectItemsPanel::TryGetIndexAt(const DirectItemsPanel& panel, Point point, std::uint64_t& index)
{
    const UniformItemLayout layout(
        panel.GetValue<Orientation>(OrientationProperty()), panel.GetValue<double>(ItemExtentProperty()), panel.GetValue<double>(SpacingProperty()));
    return layout.TryGetIndexAt(point, GetCrossExtent(panel), panel.GetItemCount(), index);
}

} // namespace Tovalin
