/*
 * Sets up the progress ring's brushes, stroke thickness, size and template. Colours travel in two
 * steps: the theme's setters point the ring's Foreground and Background at resources, and template
 * bindings pass those properties on to the indicator. The stroke thickness skips the ring, and the
 * indicator refers to its resource directly. Registration writes the resources and then stores the
 * theme under the ProgressRing type key.
 */
#include "tovalin/themes/fluent/FluentProgressRingTheme.h"

#include "tovalin/controls/Alignment.h"
#include "tovalin/library/ranges/ProgressRing.h"
#include "tovalin/library/ranges/ProgressRingIndicator.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using ProgressRingBrushPtr = std::shared_ptr<Brush>;

// The shades come from the build's palette rather than from resources, so a
// rebuild for another accent or variant recolours the ring.
void AddProgressRingResources(ThemeResourceWriter& writer, const PlatformColorValues& palette)
{
    // The two variants use different accent shades, so unlike the background brush below this one
    // needs a value for each.
    writer.AddThemed<ProgressRingBrushPtr>("ProgressRingForegroundThemeBrush",
        SolidColorBrush::Create(palette.AccentDark1), SolidColorBrush::Create(palette.AccentLight2));
    writer.Add<ProgressRingBrushPtr>("ProgressRingBackgroundThemeBrush", FluentSolidBrush(0x00FFFFFF));
    // The thickness does not scale with the ring: 4 is an eighth of the default width of 32, but a
    // quarter of the minimum width of 16.
    writer.Add<double>("ProgressRingStrokeThickness", 4.0);
}

std::shared_ptr<ControlTheme> CreateProgressRingTheme()
{
    // The base function creates a new theme on each call, so the setters added here do not show up
    // in themes other callers get from it.
    auto theme = CreateProgressRingThemeBase();
    // Default and minimum sizes are plain values, not resource references, so no resource key
    // changes them; the brushes below can be replaced by key.
    theme->AddSetter<double>(Control::WidthProperty(), 32.0);
    theme->AddSetter<double>(Control::HeightProperty(), 32.0);
    theme->AddSetter<double>(Control::MinWidthProperty(), 16.0);
    theme->AddSetter<double>(Control::MinHeightProperty(), 16.0);
    theme->AddSetter<HorizontalAlignment>(Control::HorizontalAlignmentProperty(), HorizontalAlignment::Center);
    theme->AddSetter<VerticalAlignment>(Control::VerticalAlignmentProperty(), VerticalAlignment::Center);
    theme->AddResourceSetter<ProgressRingBrushPtr>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("ProgressRingForegroundThemeBrush"));
    theme->AddResourceSetter<ProgressRingBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("ProgressRingBackgroundThemeBrush"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ProgressRing>::Create(&BuildProgressRingTemplate));
    return theme;
}

} // namespace

std::shared_ptr<ControlTheme> CreateProgressRingThemeBase()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ProgressRing));
    // Rings of a derived class are accepted too, since the cast succeeds for them.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ProgressRing*>(&control) != nullptr; });
    return theme;
}

std::shared_ptr<Visual> BuildProgressRingTemplate(ProgressRing&, TemplateBuildContext& context)
{
    auto indicator = std::make_shared<ProgressRingIndicator>();
    context.RegisterPart("PART_Indicator", indicator);
    context.AddTemplateBinding(RangeBase::MinimumProperty(), indicator, ProgressRingIndicator::MinimumProperty());
    context.AddTemplateBinding(RangeBase::MaximumProperty(), indicator, ProgressRingIndicator::MaximumProperty());
    context.AddTemplateBinding(RangeBase::ValueProperty(), indicator, ProgressRingIndicator::ValueProperty());
    context.AddTemplateBinding(ProgressRing::IsActiveProperty(), indicator, ProgressRingIndicator::IsActiveProperty());
    context.AddTemplateBinding(
        ProgressRing::IsIndeterminateProperty(), indicator, ProgressRingIndicator::IsIndeterminateProperty());
    // Binding to the ring's own properties, rather than to the brush resources, lets a Foreground
    // set on a single ring reach its indicator.
    context.AddTemplateBinding(TemplatedControl::ForegroundProperty(), indicator, ProgressRingIndicator::ForegroundProperty());
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), indicator, ProgressRingIndicator::BackgroundProperty());
    // This is the one indicator input here that has no binding to the ring. It follows the
    // resource key instead, so the thickness is changed through the resource.
    indicator->SetResourceReference<double>(ProgressRingIndicator::StrokeThicknessProperty(),
        FluentThemeResource("ProgressRingStrokeThickness"), ValueSource::Local);
    return indicator;
}

void RegisterProgressRingTheme(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    AddProgressRingResources(writer, context.palette);
    // The key is built from the same type as the theme's target type; the two have to agree for
    // the theme to belong to the control it is stored under.
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ProgressRing)), CreateProgressRingTheme());
}

} // namespace Tovalin::Themes::Fluent
