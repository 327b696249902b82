/*
 * Exposes a colour spectrum through the value pattern as eight-digit hexadecimal text. The owner
 * holds its colour as HSV while clients see RGB, so reads and change events convert from HsvColor
 * to Color and writes convert back. Change events are compared after that conversion, on the
 * colour the client would see.
 */
#include "tovalin/automation/ColorSpectrumAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <optional>
#include <stdexcept>

namespace Tovalin {
namespace {

// Values of the property are valid by its validation; an empty box reads
// as no colour.
std::optional<Color> ColorSpectrumPeerColorOf(const ValueBox& value)
{
    // A box of another type and an invalid HsvColor both give no colour, which makes the change
    // handler stay silent.
    const HsvColor* color = value.TryUnbox<HsvColor>();
    if (color == nullptr || !color->IsValid())
        return std::nullopt;
    return color->ToColor();
}

} // namespace

ColorSpectrumAutomationPeer::ColorSpectrumAutomationPeer(ColorSpectrum& owner)
    : ValueAutomationPeer(owner, AutomationControlType::Custom, "ColorSpectrum")
{
}

bool ColorSpectrumAutomationPeer::IsReadOnly() const { return false; }

std::string ColorSpectrumAutomationPeer::GetValue() const
{
    // Alpha is passed as true here and in the change events, so the text that is read matches the
    // text that is announced.
    return ColorToHexString(RequireValueOwner().GetHsvColor().ToColor(), true);
}

void ColorSpectrumAutomationPeer::SetValue(std::string text)
{
    ThrowIfNotEnabled();
    // Parsing is finished before the spectrum is touched, so text that does not parse leaves its
    // colour alone.
    const std::optional<Color> color = TryParseColorHexString(text);
    if (!color)
        throw std::invalid_argument("A color value must contain RRGGBB or AARRGGBB hexadecimal digits.");
    ColorSpectrum& spectrum = RequireValueOwner();
    spectrum.SetCurrentValue(ColorSpectrum::HsvColorProperty(), ValueBox::Box(HsvColor::FromColor(*color)));
}

// Changes that leave the 8-bit colour alone (a hue change at saturation 0)
// do not change the text, so they raise nothing.
void ColorSpectrumAutomationPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ControlAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property != &ColorSpectrum::HsvColorProperty())
        return;
    const std::optional<Color> oldColor = ColorSpectrumPeerColorOf(args.oldValue);
    const std::optional<Color> newColor = ColorSpectrumPeerColorOf(args.newValue);
    // Past this test both optionals hold a value, which the dereferences below rely on.
    if (!oldColor || !newColor || *oldColor == *newColor)
        return;
    RaiseValueChanged(ColorToHexString(*oldColor, true), ColorToHexString(*newColor, true));
}

std::shared_ptr<AutomationPeer> CreateColorSpectrumAutomationPeer(ColorSpectrum& owner)
{
    return std::make_shared<ColorSpectrumAutomationPeer>(owner);
}

} // namespace Tovalin
