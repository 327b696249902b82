#pragma once

#include "tovalin/themes/fluent/ColorSurface.h"

#include <memory>

namespace Tovalin {
class Border;
class ColorSpectrum;
class ControlTheme;
class TemplateBuildContext;
class Thumb;
class Visual;
template <class T>
class ControlTemplate;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

class ColorSlider;

// The template of a colour slider whose track shows mode Channel or Alpha;
// a new template each call.
std::shared_ptr<ControlTemplate<ColorSlider>> CreateColorSliderTemplate(ColorSurfaceMode mode);
// The slider track, its colour surface and its thumb; answers the track.
std::shared_ptr<Visual> BuildColorSliderTemplate(ColorSurfaceMode mode, TemplateBuildContext& context);
// A dark disc with a white ring, the same in both variants.
std::shared_ptr<Border> BuildColorSliderThumbTemplate(TemplateBuildContext& context);

// The ColorSpectrum theme: a minimum height, a template that is one
// spectrum surface, and a dimmed disabled look. The colour-picker family's
// registration adds it under ColorSpectrum's type key.
std::shared_ptr<ControlTheme> CreateColorSpectrumTheme();
std::shared_ptr<Visual> BuildColorSpectrumTemplate(TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
