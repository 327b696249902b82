/*
 * Exposes a colour picker through the value pattern as hexadecimal text. Reads format the owner's
 * present colour, and writes hand the text to the picker, which parses and applies it. Changes of
 * the owner's colour or alpha setting come back as a pair of old and new texts.
 */
#include "tovalin/automation/ColorPickerAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <stdexcept>

namespace Tovalin {

ColorPickerAutomationPeer::ColorPickerAutomationPeer(ColorPicker& owner)
    : ValueAutomationPeer(owner, AutomationControlType::Group, "ColorPicker")
{
}

bool ColorPickerAutomationPeer::IsReadOnly() const { return false; }

std::string ColorPickerAutomationPeer::GetValue() const
{
    const ColorPicker& picker = RequireValueOwner();
    return ColorToHexString(picker.GetColor(), picker.GetIsAlphaEnabled());
}

void ColorPickerAutomationPeer::SetValue(std::string text)
{
    ThrowIfNotEnabled();
    ColorPicker& picker = RequireValueOwner();
    // Parsing and applying are one call on the picker; a false result is turned into the exception
    // the client sees.
    if (!picker.TryApplyHexText(text))
        throw std::invalid_argument("A color value must contain RRGGBB or AARRGGBB hexadecimal digits.");
}

// The value is text, so a change of the alpha setting changes it as much as
// a change of the colour does.
void ColorPickerAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ControlAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property == &ColorPicker::ColorProperty()) {
        // Just the colour changed, so the present alpha setting is right for both texts.
        const bool alpha = RequireValueOwner().GetIsAlphaEnabled();
        RaiseValueChanged(ColorToHexString(args.oldValue.Unbox<Color>(), alpha),
            ColorToHexString(args.newValue.Unbox<Color>(), alpha));
    } else if (args.property == &ColorPicker::IsAlphaEnabledProperty()) {
        // The colour is the same on both sides and the format differs: alpha 80 with 10, 20, 30
        // goes from "#102030" to "#80102030" when alpha is switched on.
        const Color color = RequireValueOwner().GetColor();
        RaiseValueChanged(ColorToHexString(color, args.oldValue.Unbox<bool>()),
            ColorToHexString(color, args.newValue.Unbox<bool>()));
    }
}

std::shared_ptr<AutomationPeer> CreateColorPickerAutomationPeer(ColorPicker& owner)
{
    return std::make_shared<ColorPickerAutomationPeer>(owner);
}

} // namespace Tovalin
