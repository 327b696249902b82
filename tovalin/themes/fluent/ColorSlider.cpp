/*
 * Registers the two styled properties that a colour slider adds to Slider, each once, on the first
 * call of its accessor, through a function-local static.
 */
#include "tovalin/themes/fluent/ColorSlider.h"

namespace Tovalin::Themes::Fluent {

ColorSlider::ColorSlider() = default;
ColorSlider::~ColorSlider() = default;

const StyledProperty<HsvColor>& ColorSlider::HsvProperty()
{
    // Zero saturation at full value and alpha 1 makes the default opaque white.
    static const auto& property = *StyledProperty<HsvColor>::Register<ColorSlider>(
        "Hsv", StyledPropertyMetadata<HsvColor>(HsvColor { 0.0f, 0.0f, 1.0f, 1.0f }));
    return property;
}

const StyledProperty<ColorSpectrumComponents>& ColorSlider::ComponentsProperty()
{
    static const auto& property = *StyledProperty<ColorSpectrumComponents>::Register<ColorSlider>(
        "Components", StyledPropertyMetadata<ColorSpectrumComponents>(ColorSpectrumComponents::HueSaturation));
    return property;
}

} // namespace Tovalin::Themes::Fluent
