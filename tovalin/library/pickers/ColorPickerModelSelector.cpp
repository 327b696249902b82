/*
 * Links the picker's colour model to the selected index of an optional combo box, in both
 * directions. A selection made in the combo box arrives as a routed event and becomes the current
 * ColorModel, while SyncColorModelSelector writes the model back as an index. The handler drops
 * changes that arrive while m_updatingParts is set, so such a write does not return as an edit.
 */
#include "tovalin/library/pickers/ColorPicker.h"

#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/tree/NameScope.h"

namespace Tovalin {

const TemplatePartKey& ColorPicker::ColorModelSelectorPartName()
{
    // Any element passes the template's check; one that is no combo box counts as absent.
    static const TemplatePartKey key { StringInterner::Intern("PART_ColorModelSelector"), false, &typeid(ComboBox),
        [](const LogicalObject&) { return true; } };
    return key;
}

std::shared_ptr<ComboBox> ColorPicker::FindColorModelSelector(const NameScope& scope)
{
    return TemplatePartKey::Find<ComboBox>(ColorModelSelectorPartName(), scope);
}

void ColorPicker::SubscribeColorModelSelector(const Parts& parts)
{
    if (parts.ColorModelSelector == nullptr)
        return;
    OwnTemplateSubscription(parts.ColorModelSelector->SubscribeHandler(
        SelectingItemsControl::SelectionChangedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) { OnColorModelSelectionChanged(args); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false));
}

void ColorPicker::SyncColorModelSelector(ComboBox& selector, ColorModel model)
{
    // The indexes fix the order of the selector's items: RGB first, HSV second.
    selector.SetSelectedIndex(model == ColorModel::Hsv ? 1 : 0);
}

// Not marked handled: the selection change is the combo box's own news.
void ColorPicker::OnColorModelSelectionChanged(RoutedEventArgs& args)
{
    const std::shared_ptr<Parts> parts = m_parts;
    // The subscription also receives bubbling events, so a selection change raised by an element
    // inside the combo box is ignored here.
    if (parts == nullptr || parts->ColorModelSelector == nullptr
        || args.GetSource() != static_cast<LogicalObject*>(parts->ColorModelSelector.get()))
        return;
    if (m_updatingParts || !ComputeIsEffectivelyEnabled())
        return;
    // Every index other than 1 counts as RGB.
    const ColorModel model = parts->ColorModelSelector->GetSelectedIndex() == 1 ? ColorModel::Hsv : ColorModel::Rgb;
    SetCurrentValue(ColorModelProperty(), ValueBox::Box(model));
}

} // namespace Tovalin
