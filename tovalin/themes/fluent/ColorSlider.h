#pragma once

#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/HsvColor.h"
#include "tovalin/library/ranges/Slider.h"

namespace Tovalin::Themes::Fluent {

// A slider whose track shows the colour channel it edits. It keeps the
// slider's style key and behaviour; its template hands the two properties
// on to the track surface.
class ColorSlider : public Slider {
public:
    ColorSlider();
    ~ColorSlider() override;

    static const StyledProperty<HsvColor>& HsvProperty();
    static const StyledProperty<ColorSpectrumComponents>& ComponentsProperty();
};

} // namespace Tovalin::Themes::Fluent
