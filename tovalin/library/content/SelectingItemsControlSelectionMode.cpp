#include "tovalin/library/content/NavigationView.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/TabStrip.h"

namespace Tovalin {

namespace {

template <SelectionMode Only>
StyledPropertyMetadata<SelectionMode> SelectionModeFixedTo()
{
    return StyledPropertyMetadata<SelectionMode>(Only).SetValidator(
        [](const SelectionMode& mode) { return mode == Only; });
}

} // namespace

// Owner entries go in with the first call, before any owner reads the
// property; a tab strip always shows one of its tabs.
const StyledProperty<SelectionMode>& SelectingItemsControl::SelectionModeProperty()
{
    static const auto& property = []() -> const StyledProperty<SelectionMode>& {
        const auto* registered = StyledProperty<SelectionMode>::Register<SelectingItemsControl>(
            "SelectionMode", StyledPropertyMetadata<SelectionMode>(SelectionMode::Single));
        registered->AddOwner<ComboBox>(SelectionModeFixedTo<SelectionMode::Single>(), &typeid(SelectingItemsControl));
        registered->AddOwner<NavigationView>(
            SelectionModeFixedTo<SelectionMode::Single>(), &typeid(SelectingItemsControl));
        registered->AddOwner<TabStrip>(
            SelectionModeFixedTo<SelectionMode::AlwaysSelected>(), &typeid(SelectingItemsControl));
        return *registered;
    }();
    return property;
}

} // namespace Tovalin
