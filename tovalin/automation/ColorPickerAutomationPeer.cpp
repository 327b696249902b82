#include "tovalin/automation/ColorPickerAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/automation/AutomationValue.h"
#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <stdexcept>

namespace Tovalin {

ColorPickerAutomationPeer::ColorPickerAutomationPeer(ColorPicker& owner) : ControlAutomationPeer(owner) {}

ColorPicker& ColorPickerAutomationPeer::RequirePicker() const
{
    return static_cast<ColorPicker&>(RequireOwner());
}

AutomationControlType ColorPickerAutomationPeer::GetAutomationControlTypeCore() const
{
    return AutomationControlType::Group;
}

std::string ColorPickerAutomationPeer::GetClassNameCore() const { return "ColorPicker"; }

bool ColorPickerAutomationPeer::IsReadOnly() const { return false; }

std::string ColorPickerAutomationPeer::GetValue() const
{
    const ColorPicker& picker = RequirePicker();
    return ColorToHexString(picker.GetColor(), picker.GetIsAlphaEnabled());
}

void ColorPickerAutomationPeer::SetValue(std::string text)
{
    ThrowIfNotEnabled();
    ColorPicker& picker = RequirePicker();
    if (!picker.TryApplyHexText(text))
        throw std::invalid_argument("A color value must contain RRGGBB or AARRGGBB hexadecimal digits.");
}

// The value is text, so a change of the alpha setting changes it as much as
// a change of the colour does.
void ColorPickerAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ControlAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property == &ColorPicker::ColorProperty()) {
        const bool alpha = RequirePicker().GetIsAlphaEnabled();
        RaisePropertyChangedEvent(AutomationPropertyId::ValueValue,
            AutomationValue::FromString(ColorToHexString(args.oldValue.Unbox<Color>(), alpha)),
            AutomationValue::FromString(ColorToHexString(args.newValue.Unbox<Color>(), alpha)));
    } else if (args.property == &ColorPicker::IsAlphaEnabledProperty()) {
        const Color color = RequirePicker().GetColor();
        RaisePropertyChangedEvent(AutomationPropertyId::ValueValue,
            AutomationValue::FromString(ColorToHexString(color, args.oldValue.Unbox<bool>())),
            AutomationValue::FromString(ColorToHexString(color, args.newValue.Unbox<bool>())));
    }
}

std::shared_ptr<AutomationPeer> CreateColorPickerAutomationPeer(ColorPicker& owner)
{
    return std::make_shared<ColorPickerAutomationPeer>(owner);
}

} // namespace Tovalin
