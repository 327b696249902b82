#pragma once

#include "tovalin/themes/fluent/ColorSurface.h"

#include <memory>

namespace Tovalin {
class Border;
class ControlTheme;
class TemplateBuildContext;
class Visual;
template <class T>
class ControlTemplate;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

class ColorSlider;
struct FluentThemeBuildContext;

// The colour-picker family: its resources, then the ColorSpectrum and
// ColorPicker themes, from one run for either type's first lookup.
void RegisterColorPickerTheme(const FluentThemeBuildContext& context);

// The picker's width, its template and its disabled and invalid-hex rules.
std::shared_ptr<ControlTheme> CreateColorPickerTheme();

// The template of a colour slider whose track shows mode Channel or Alpha;
// a new template each call.
std::shared_ptr<ControlTemplate<ColorSlider>> CreateColorSliderTemplate(ColorSurfaceMode mode);
// The slider track, its colour surface and its thumb; answers the track.
std::shared_ptr<Visual> BuildColorSliderTemplate(ColorSurfaceMode mode, TemplateBuildContext& context);
// A dark disc with a white ring, the same in both variants.
std::shared_ptr<Border> BuildColorSliderThumbTemplate(TemplateBuildContext& context);

// The ColorSpectrum theme: a minimum height, a template that is one
// colour surface drawing the plane, and a dimmed disabled look. The family's
// registration adds it under ColorSpectrum's type key.
std::shared_ptr<ControlTheme> CreateColorSpectrumTheme();
std::shared_ptr<Visual> BuildColorSpectrumTemplate(TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
