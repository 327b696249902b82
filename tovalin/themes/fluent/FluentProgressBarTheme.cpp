/*
 * Builds the progress bar's look from three pieces that meet only through strings: resources,
 * style rules and a control theme. The template creates a track with three borders and gives each
 * border a class; the style rules select those classes and take their brushes from the resources
 * by key. Disabled colours hang on tracked conditions that walk up from a border to its bar,
 * because the borders are what gets styled while the bar is what gets disabled. The bar's range,
 * value and mode reach the track through template bindings.
 */
#include "tovalin/themes/fluent/FluentProgressBarTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/library/ranges/ProgressBar.h"
#include "tovalin/library/ranges/ProgressBarTrack.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {
namespace {

using ProgressBarBrushPtr = std::shared_ptr<Brush>;

void AddProgressBarResources(ThemeResourceWriter& writer, Color accent)
{
    writer.Add<double>("ProgressBarThemeHeight", 4.0);
    // The radius is half the height of 4 set above, which makes the ends half circles. The two
    // values are independent, so a new height needs a new radius to keep that shape; a bar made 10
    // high still has corners of 2.
    writer.AddThemed<CornerRadius>("ProgressBarTrackCornerRadius", CornerRadius { 2 }, CornerRadius { 2 });
    FluentSolidBrushRows brushes(writer, accent);
    brushes.Themed("ProgressBarTrackFill", 0x4A000000, 0x4AFFFFFF);
    brushes.Themed("ProgressBarTrackFillDisabled", 0x26000000, 0x26FFFFFF);
    brushes.Accent("ProgressBarIndicatorFill");
    brushes.Themed("ProgressBarIndicatorFillDisabled", 0x5C000000, 0x5CFFFFFF);
}

// Returns the rule by value so that a caller can chain more setters, such as the corner radius,
// before handing it to the sheet.
StyleRule ProgressBarBorderRule(Selector selector, const char* background)
{
    StyleRule rule(std::move(selector));
    rule.AddResourceSetter<ProgressBarBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(background));
    return rule;
}

void AddProgressBarStyles(StyleSheet& sheet)
{
    // Effective enablement is computed, never stored as a base value: only
    // its change notification tells the engine.
    const StyleDependency enabledInBar
        = StyleDependency::PropertyWithFlag(&Control::IsEffectivelyEnabledProperty(), StyleDependencyScope::LogicalAncestor);
    // Each call makes a fresh selector, so a condition added for one rule does not leak into
    // another.
    const auto border = [](const char* className) { return Selector::OfType<Border>().Class(className); };

    sheet.AddRule(ProgressBarBorderRule(border("fluent-progressbar-track"), "ProgressBarTrackFill")
            .AddResourceSetter<CornerRadius>(
                Border::CornerRadiusProperty(), FluentThemeResource("ProgressBarTrackCornerRadius")));
    // This matches the same border as the rule above and sets the same property, so it has to come
    // later to win. It sets only the background; the corner radius still comes from the plain
    // rule.
    sheet.AddRule(ProgressBarBorderRule(
        border("fluent-progressbar-track").When(TrackedStyleCondition::Make(&ProgressBarAncestorIsDisabled, enabledInBar)),
        "ProgressBarTrackFillDisabled"));
    for (const char* indicator : { "fluent-progressbar-indicator", "fluent-progressbar-indeterminate-indicator" }) {
        // Both indicators use the track's radius key, so their corners stay in step with the
        // track's.
        sheet.AddRule(ProgressBarBorderRule(border(indicator), "ProgressBarIndicatorFill")
                .AddResourceSetter<CornerRadius>(
                    Border::CornerRadiusProperty(), FluentThemeResource("ProgressBarTrackCornerRadius")));
    }
    // Either indicator class admits the element, so the classes are part of
    // the condition rather than of the selector.
    const StyleDependency indicatorDependencies[] = {
        StyleDependency::Class("fluent-progressbar-indicator", StyleDependencyScope::Self),
        StyleDependency::Class("fluent-progressbar-indeterminate-indicator", StyleDependencyScope::Self),
        enabledInBar,
    };
    // The dependencies list everything the condition reads: both classes on the border itself and
    // the enabled state of an ancestor. A new input to the condition must be added to that list
    // too, or a change in it would not cause the rule to be checked again.
    sheet.AddRule(ProgressBarBorderRule(
        Selector::OfType<Border>().When(TrackedStyleCondition(&ProgressBarIndicatorIsDisabled, indicatorDependencies)),
        "ProgressBarIndicatorFillDisabled"));
}

std::shared_ptr<ControlTheme> CreateProgressBarTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ProgressBar));
    // Subclasses of ProgressBar pass this test as well, though the target type names the exact
    // class.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ProgressBar*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::HeightProperty(), FluentThemeResource("ProgressBarThemeHeight"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ProgressBar>::Create(&BuildProgressBarTemplate));
    return theme;
}

} // namespace

bool ProgressBarAncestorIsDisabled(const Control& element)
{
    // The walk starts at the parent, so the element itself is not considered, and it ends at the
    // first bar found. With one bar nested in another, the inner bar alone gives the answer.
    for (const LogicalObject* ancestor = element.GetLogicalParent(); ancestor != nullptr;
         ancestor = ancestor->GetLogicalParent()) {
        if (const auto* bar = dynamic_cast<const ProgressBar*>(ancestor))
            return !bar->ComputeIsEffectivelyEnabled();
    }
    return false;
}

bool ProgressBarIndicatorIsDisabled(const Control& element)
{
    // The rule using this condition selects borders of every class, so the check must come first.
    // Without it the track's background in a disabled bar would match too and take the indicator's
    // disabled brush.
    if (!element.HasClass("fluent-progressbar-indicator") && !element.HasClass("fluent-progressbar-indeterminate-indicator"))
        return false;
    return ProgressBarAncestorIsDisabled(element);
}

std::shared_ptr<Visual> BuildProgressBarTemplate(ProgressBar&, TemplateBuildContext& context)
{
    auto track = std::make_shared<ProgressBarTrack>();
    auto background = std::make_shared<Border>();
    auto indicator = std::make_shared<Border>();
    auto indeterminate = std::make_shared<Border>();

    context.RegisterPart("PART_Track", track);
    context.RegisterPart("PART_TrackBackground", background);
    context.RegisterPart("PART_Indicator", indicator);
    context.RegisterPart("PART_IndeterminateIndicator", indeterminate);
    // These class names are what the rules in AddProgressBarStyles and the check in
    // ProgressBarIndicatorIsDisabled look for; a border without its class gets no fill from them.
    background->AddClass("fluent-progressbar-track");
    indicator->AddClass("fluent-progressbar-indicator");
    indeterminate->AddClass("fluent-progressbar-indeterminate-indicator");

    // The track adopts them as its children; they are no panel's.
    track->SetTrackElement(background);
    track->SetIndicatorElement(indicator);
    track->SetIndeterminateIndicatorElement(indeterminate);

    // Nothing is measured here: the track receives the raw minimum, maximum and value rather than
    // a ready fraction.
    context.AddTemplateBinding(RangeBase::MinimumProperty(), track, ProgressBarTrack::MinimumProperty());
    context.AddTemplateBinding(RangeBase::MaximumProperty(), track, ProgressBarTrack::MaximumProperty());
    context.AddTemplateBinding(RangeBase::ValueProperty(), track, ProgressBarTrack::ValueProperty());
    context.AddTemplateBinding(ProgressBar::IsIndeterminateProperty(), track, ProgressBarTrack::IsIndeterminateProperty());
    return track;
}

void RegisterProgressBarTheme(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    AddProgressBarResources(writer, context.palette.Accent);
    AddProgressBarStyles(context.target.GetStyles());
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ProgressBar)), CreateProgressBarTheme());
}

} // namespace Tovalin::Themes::Fluent
