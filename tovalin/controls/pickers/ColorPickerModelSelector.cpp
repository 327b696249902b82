// Temporary: stands in for the colour-model selector's wiring until the combo box is on main.
#include "tovalin/controls/pickers/ColorPicker.h"

#include "tovalin/tree/NameScope.h"

namespace Tovalin {

const TemplatePartKey& ColorPicker::ColorModelSelectorPartName()
{
    // Any element passes the template's check; one that is no combo box counts as absent.
    static const TemplatePartKey key { StringInterner::Intern("PART_ColorModelSelector"), false, nullptr,
        [](const LogicalObject&) { return true; } };
    return key;
}

std::shared_ptr<ComboBox> ColorPicker::FindColorModelSelector(const NameScope&) { return nullptr; }

void ColorPicker::SubscribeColorModelSelector(const Parts&) {}

void ColorPicker::SyncColorModelSelector(ComboBox&, ColorModel) {}

void ColorPicker::OnColorModelSelectionChanged(RoutedEventArgs&) {}

} // namespace Tovalin
