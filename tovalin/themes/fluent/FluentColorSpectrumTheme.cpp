/*
 * Supplies the templates for a colour slider and for the spectrum plane, and the control theme
 * that applies the latter. Both templates centre on a ColorSurface whose mode decides what it
 * draws, and template bindings feed it the owner's HSV colour and component choice. The slider
 * puts that surface inside a track with a round thumb, while the spectrum uses it alone.
 */
#include "tovalin/themes/fluent/FluentColorSpectrumTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/CornerRadius.h"
#include "tovalin/controls/Thickness.h"
#include "tovalin/controls/pickers/ColorSpectrum.h"
#include "tovalin/controls/ranges/RangeBase.h"
#include "tovalin/controls/ranges/Slider.h"
#include "tovalin/controls/ranges/SliderTrack.h"
#include "tovalin/controls/ranges/Thumb.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/themes/fluent/ColorSlider.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <typeinfo>

namespace Tovalin::Themes::Fluent {

// Wraps the builder in a template object. The mode travels inside the lambda by value, so each
// template keeps the mode it was created with.
std::shared_ptr<ControlTemplate<ColorSlider>> CreateColorSliderTemplate(ColorSurfaceMode mode)
{
    return ControlTemplate<ColorSlider>::Create(
        [mode](ColorSlider&, TemplateBuildContext& context) { return BuildColorSliderTemplate(mode, context); });
}

// The returned track is the root and owns the layout: it receives the surface as its bar and the
// thumb as its handle, while the context learns the track and thumb by part name.
std::shared_ptr<Visual> BuildColorSliderTemplate(ColorSurfaceMode mode, TemplateBuildContext& context)
{
    auto track = std::make_shared<SliderTrack>();
    auto surface = std::make_shared<ColorSurface>(mode);
    surface->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("ColorPickerSliderTrackHeight"), ValueSource::Local);
    auto thumb = std::make_shared<Thumb>();
    thumb->SetWidth(20);
    thumb->SetHeight(20);
    thumb->SetTemplate(ControlTemplate<Thumb>::Create(
        [](Thumb&, TemplateBuildContext& thumbContext) -> std::shared_ptr<Visual> {
            return BuildColorSliderThumbTemplate(thumbContext);
        }));

    context.RegisterPart("PART_Track", track);
    context.RegisterPart("PART_Thumb", thumb);
    // The surface cannot see the slider's properties itself, so colour and components are bound to
    // it here, apart from the range values that the track needs.
    context.AddTemplateBinding(ColorSlider::HsvProperty(), surface, ColorSurface::HsvProperty());
    context.AddTemplateBinding(ColorSlider::ComponentsProperty(), surface, ColorSurface::ComponentsProperty());
    context.AddTemplateBinding(RangeBase::MinimumProperty(), track, SliderTrack::MinimumProperty());
    context.AddTemplateBinding(RangeBase::MaximumProperty(), track, SliderTrack::MaximumProperty());
    context.AddTemplateBinding(RangeBase::ValueProperty(), track, SliderTrack::ValueProperty());
    context.AddTemplateBinding(Slider::OrientationProperty(), track, SliderTrack::OrientationProperty());
    track->SetTrackElement(surface);
    track->SetThumb(thumb);
    return track;
}

std::shared_ptr<Border> BuildColorSliderThumbTemplate(TemplateBuildContext&)
{
    auto disc = std::make_shared<Border>();
    // Half of the thumb's 20 by 20 size, which gives a full circle; the ring of 3 leaves 20 - 6 =
    // 14 for the dark centre.
    disc->SetCornerRadius(CornerRadius { 10 });
    disc->SetBorderThickness(Thickness { 3 });
    disc->SetBorderBrush(FluentSolidBrush(0xFFFFFFFF));
    disc->SetBackground(FluentSolidBrush(0xFF333333));
    return disc;
}

// One element acts as part and root, and follows the spectrum's colour through bindings rather
// than through handlers.
std::shared_ptr<Visual> BuildColorSpectrumTemplate(TemplateBuildContext& context)
{
    auto surface = std::make_shared<ColorSurface>(ColorSurfaceMode::Spectrum);
    context.RegisterPart("PART_Surface", surface);
    context.AddTemplateBinding(ColorSpectrum::HsvColorProperty(), surface, ColorSurface::HsvProperty());
    context.AddTemplateBinding(ColorSpectrum::ComponentsProperty(), surface, ColorSurface::ComponentsProperty());
    return surface;
}

std::shared_ptr<ControlTheme> CreateColorSpectrumTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ColorSpectrum));
    // Accepts derived spectrum classes as well as ColorSpectrum itself.
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const ColorSpectrum*>(&control) != nullptr; });
    // The height comes from a resource key that the colour-picker resources define, and it is a
    // lower limit rather than a fixed size.
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ColorPickerSpectrumHeight"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ColorSpectrum>::Create(
            [](ColorSpectrum&, TemplateBuildContext& context) { return BuildColorSpectrumTemplate(context); }));
    // Opacity fades the whole surface at once, so no separate disabled colours are needed.
    theme->AddRule(StyleRule(Selector::OfType<ColorSpectrum>().PseudoClass("disabled"))
            .AddSetter<double>(Visual::OpacityProperty(), 0.4));
    return theme;
}

} // namespace Tovalin::Themes::Fluent
