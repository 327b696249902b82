/*
 * Gives the toggle switch its look: named sizes and brushes, style rules that pick a brush for
 * each state, a template of track, thumb and content, and the control theme that carries the
 * template. Rules and template meet through strings, namely the class names put on the rectangle
 * and the ellipse, and the resource keys. The track's rules match pseudo-classes on the rectangle
 * itself, while the thumb's rules climb to the enclosing switch and declare what they read there.
 * In both sets a resting rule comes first and later rules override it, so rule order matters.
 */
#include "tovalin/themes/fluent/FluentToggleSwitchTheme.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/buttons/ToggleSwitchTrack.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

// The thumb is no part the switch copies its state to, so its rules ask the
// nearest enclosing switch. Not the thumb itself: a switch is never its own thumb.
const ToggleSwitch* EnclosingToggleSwitch(const Control& element)
{
    // The walk starts at the parent and stops at the first switch found, so with one switch inside
    // another's content a thumb answers for the inner switch it belongs to.
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* toggleSwitch = dynamic_cast<const ToggleSwitch*>(parent))
            return toggleSwitch;
    }
    // An ellipse with no switch above it ends here. Both callers turn null into false, so such an
    // ellipse keeps the resting off fill.
    return nullptr;
}

// An unset IsChecked counts as off.
bool IsInCheckedToggleSwitch(const Control& element)
{
    const ToggleSwitch* toggleSwitch = EnclosingToggleSwitch(element);
    return toggleSwitch != nullptr && toggleSwitch->GetIsChecked();
}

// Makes the test for one row of the thumb table: the enclosing switch must have the row's checked
// state and carry its pseudo-class. The returned function keeps the pseudoClass pointer, not a
// copy of the text, so the string must outlive every rule built on it; the table passes literals,
// which last for the whole program.
std::function<bool(const Control&)> ToggleSwitchStateIs(bool isChecked, const char* pseudoClass)
{
    return [isChecked, pseudoClass](const Control& element) {
        const ToggleSwitch* toggleSwitch = EnclosingToggleSwitch(element);
        // A checked switch under the pointer fails the off hover row here and can pass only the on
        // hover row, so the two rows of a pair never hold together.
        if (toggleSwitch == nullptr || toggleSwitch->GetIsChecked() != isChecked)
            return false;
        return toggleSwitch->HasPseudoClass(pseudoClass);
    };
}

// Writes the keys that the rules and the template look up by name. A key renamed here must be
// renamed there too, since nothing but the matching text ties them together.
void AddToggleSwitchResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ToggleSwitchMinWidth", 40.0);
    writer.Add<double>("ToggleSwitchMinHeight", 32.0);
    writer.Add<double>("ToggleSwitchTrackWidth", 40.0);
    // Height, thumb size and radii belong together: a centred thumb of 12 in a track of 20 leaves
    // (20 - 12) / 2 = 4 above and below, and a radius of 10 is half the height, which rounds the
    // ends into half circles.
    writer.Add<double>("ToggleSwitchTrackHeight", 20.0);
    writer.Add<double>("ToggleSwitchThumbSize", 12.0);
    writer.AddThemed<Thickness>("ToggleSwitchContentMargin", Thickness { 8, 0, 0, 0 }, Thickness { 8, 0, 0, 0 });
    // RadiusX and RadiusY of the rectangle are doubles, so the track rule reads this key rather
    // than a CornerRadius one.
    writer.Add<double>("ToggleSwitchTrackRadius", 10.0);
    writer.Add<CornerRadius>("ToggleSwitchTrackCornerRadius", CornerRadius { 10 });
    writer.Add<CornerRadius>("ToggleSwitchThumbCornerRadius", CornerRadius { 6 });

    // Themed takes the light colour first and the dark one second, with alpha in the top byte:
    // 0x99000000 is black at 153/255, or 60 percent, opacity.
    FluentSolidBrushRows brushes(writer, context.palette.Accent);
    // Alpha is 0 in both themes, so at rest the off track shows just its stroke.
    brushes.Themed("ToggleSwitchTrackFillOff", 0x00FFFFFF, 0x00000000);
    brushes.Themed("ToggleSwitchTrackFillOffPointerOver", 0x0F000000, 0x15FFFFFF);
    brushes.Themed("ToggleSwitchTrackFillOffPressed", 0x29000000, 0x42FFFFFF);
    brushes.Themed("ToggleSwitchTrackFillOffDisabled", 0x4DF9F9F9, 0x0BFFFFFF);
    brushes.Themed("ToggleSwitchTrackStrokeOff", 0x71000000, 0x96FFFFFF);
    brushes.Themed("ToggleSwitchTrackStrokeOffPointerOver", 0x99000000, 0xCBFFFFFF);
    brushes.Themed("ToggleSwitchTrackStrokeOffPressed", 0x50000000, 0x71FFFFFF);
    brushes.Themed("ToggleSwitchTrackStrokeOffDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Accent("ToggleSwitchTrackFillOn");
    brushes.AccentAt("ToggleSwitchTrackFillOnPointerOver", 0xE6);
    brushes.AccentAt("ToggleSwitchTrackFillOnPressed", 0xCC);
    brushes.AccentAt("ToggleSwitchTrackFillOnDisabled", 0x5C);
    brushes.Accent("ToggleSwitchTrackStrokeOn");
    brushes.AccentAt("ToggleSwitchTrackStrokeOnPointerOver", 0xE6);
    brushes.AccentAt("ToggleSwitchTrackStrokeOnPressed", 0xCC);
    // The same pair as the disabled off stroke: the outline of a disabled switch does not tell on
    // from off, the fill does.
    brushes.Themed("ToggleSwitchTrackStrokeOnDisabled", 0x29000000, 0x42FFFFFF);
    brushes.Themed("ToggleSwitchThumbFillOff", 0x99000000, 0xCBFFFFFF);
    brushes.Themed("ToggleSwitchThumbFillOffPointerOver", 0xCB000000, 0xFFFFFFFF);
    // Pressed reverses the off thumb: white in light, black in dark.
    brushes.Themed("ToggleSwitchThumbFillOffPressed", 0x99FFFFFF, 0xCC000000);
    brushes.Themed("ToggleSwitchThumbFillOffDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Same("ToggleSwitchThumbFillOn", 0xFFFFFFFF);
    brushes.Same("ToggleSwitchThumbFillOnPointerOver", 0xFFFFFFFF);
    brushes.Same("ToggleSwitchThumbFillOnPressed", 0xCCFFFFFF);
    brushes.Same("ToggleSwitchThumbFillOnDisabled", 0x5CFFFFFF);
}

// A track state: its pseudo-classes in order, its fill and stroke.
struct ToggleSwitchTrackState {
    const char* first;
    // May be null for a row that needs the first pseudo-class alone. The first may not be, since
    // it is passed on without a check.
    const char* second;
    const char* fill;
    const char* stroke;
};

// A thumb state: the switch's checked state and pseudo-class, and the fill.
struct ToggleSwitchThumbState {
    bool isChecked;
    // Must live as long as the rules do, because the condition made from the row keeps this
    // pointer.
    const char* pseudoClass;
    const char* fill;
};

void AddToggleSwitchStyles(ThemePackage& target)
{
    using BrushPtr = std::shared_ptr<Brush>;
    StyleSheet& sheet = target.GetStyles();
    // A lambda rather than one shared selector, because PseudoClass changes the selector it is
    // called on and each rule needs a fresh one.
    const auto track = [] { return Selector::OfType<Rectangle>().Class("fluent-toggleswitch-track"); };
    // The resting off look, which is why the table has no row for "unchecked" alone. It also gives
    // the stroke thickness and radii for all states, as the rows below set nothing but brushes.
    sheet.AddRule(StyleRule(track())
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("ToggleSwitchTrackFillOff"))
            .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource("ToggleSwitchTrackStrokeOff"))
            .AddSetter<double>(Shape::StrokeThicknessProperty(), 1.0)
            .AddResourceSetter<double>(Rectangle::RadiusXProperty(), FluentThemeResource("ToggleSwitchTrackRadius"))
            .AddResourceSetter<double>(Rectangle::RadiusYProperty(), FluentThemeResource("ToggleSwitchTrackRadius")));
    // Pressed after pointer over, since a pressed switch is under the pointer too; disabled last.
    const ToggleSwitchTrackState trackStates[] = {
        { "unchecked", "pointerover", "ToggleSwitchTrackFillOffPointerOver", "ToggleSwitchTrackStrokeOffPointerOver" },
        { "unchecked", "pressed", "ToggleSwitchTrackFillOffPressed", "ToggleSwitchTrackStrokeOffPressed" },
        { "checked", nullptr, "ToggleSwitchTrackFillOn", "ToggleSwitchTrackStrokeOn" },
        { "checked", "pointerover", "ToggleSwitchTrackFillOnPointerOver", "ToggleSwitchTrackStrokeOnPointerOver" },
        { "checked", "pressed", "ToggleSwitchTrackFillOnPressed", "ToggleSwitchTrackStrokeOnPressed" },
        { "unchecked", "disabled", "ToggleSwitchTrackFillOffDisabled", "ToggleSwitchTrackStrokeOffDisabled" },
        { "checked", "disabled", "ToggleSwitchTrackFillOnDisabled", "ToggleSwitchTrackStrokeOnDisabled" },
    };
    // An off switch held down under the pointer matches the first two rows. Both name two
    // pseudo-classes, so the later one decides and the track takes
    // ToggleSwitchTrackFillOffPressed.
    for (const ToggleSwitchTrackState& state : trackStates) {
        Selector selector = track().PseudoClass(state.first);
        if (state.second != nullptr)
            selector.PseudoClass(state.second);
        sheet.AddRule(StyleRule(std::move(selector))
                .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource(state.fill))
                .AddResourceSetter<BrushPtr>(Shape::StrokeProperty(), FluentThemeResource(state.stroke)));
    }

    const auto thumb = [] { return Selector::OfType<Ellipse>().Class("fluent-toggleswitch-thumb"); };
    // The conditions read a switch above the thumb rather than the thumb itself, hence the
    // ancestor scope. The plain checked rule and the state rows share this dependency.
    const StyleDependency isCheckedDependency
        = StyleDependency::Property(&ToggleButton::IsCheckedProperty(), StyleDependencyScope::LogicalAncestor);
    sheet.AddRule(StyleRule(thumb()).AddResourceSetter<BrushPtr>(
        Shape::FillProperty(), FluentThemeResource("ToggleSwitchThumbFillOff")));
    // Stands between the resting fill and the state rows: placed after them, it would cover the
    // hover, pressed and disabled fills of a checked switch.
    sheet.AddRule(StyleRule(thumb().When(TrackedStyleCondition::Make(&IsInCheckedToggleSwitch, isCheckedDependency)))
            .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource("ToggleSwitchThumbFillOn")));
    const ToggleSwitchThumbState thumbStates[] = {
        { false, "pointerover", "ToggleSwitchThumbFillOffPointerOver" },
        { false, "pressed", "ToggleSwitchThumbFillOffPressed" },
        { true, "pointerover", "ToggleSwitchThumbFillOnPointerOver" },
        { true, "pressed", "ToggleSwitchThumbFillOnPressed" },
        { false, "disabled", "ToggleSwitchThumbFillOffDisabled" },
        { true, "disabled", "ToggleSwitchThumbFillOnDisabled" },
    };
    for (const ToggleSwitchThumbState& state : thumbStates) {
        // Names both things the predicate reads. If the predicate comes to read more, add it here,
        // or a change of that state would go unnoticed by the rule.
        const StyleDependency dependencies[] = {
            isCheckedDependency,
            StyleDependency::PseudoClass(state.pseudoClass, StyleDependencyScope::LogicalAncestor),
        };
        TrackedStyleCondition condition(ToggleSwitchStateIs(state.isChecked, state.pseudoClass), dependencies);
        sheet.AddRule(StyleRule(thumb().When(std::move(condition)))
                .AddResourceSetter<BrushPtr>(Shape::FillProperty(), FluentThemeResource(state.fill)));
    }
}

// Builds the parts for one switch. The sizes are resource references and the colours are left to
// the style rules, which find the shapes by the two classes added here, so a shape without its
// class would stay unpainted.
std::shared_ptr<Visual> BuildToggleSwitchTemplate(ToggleSwitch&, TemplateBuildContext& context)
{
    auto switchTrack = std::make_shared<ToggleSwitchTrack>();
    auto track = std::make_shared<Rectangle>();
    auto thumb = std::make_shared<Ellipse>();
    auto presenter = std::make_shared<ContentPresenter>();

    switchTrack->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("ToggleSwitchTrackWidth"), ValueSource::Local);
    switchTrack->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("ToggleSwitchTrackHeight"), ValueSource::Local);
    switchTrack->SetVerticalAlignment(VerticalAlignment::Center);
    // The track shows the hover the switch copies onto it; hit in their own
    // right, track and thumb would also take the pointer's own hover
    // tracking, which clears the track's when the pointer moves onto the thumb.
    switchTrack->SetIsHitTestVisible(false);
    track->AddClass("fluent-toggleswitch-track");
    thumb->AddClass("fluent-toggleswitch-thumb");
    thumb->SetResourceReference<double>(
        Control::WidthProperty(), FluentThemeResource("ToggleSwitchThumbSize"), ValueSource::Local);
    thumb->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("ToggleSwitchThumbSize"), ValueSource::Local);
    presenter->SetResourceReference<Thickness>(
        Control::MarginProperty(), FluentThemeResource("ToggleSwitchContentMargin"), ValueSource::Local);
    switchTrack->SetTrackElement(track);
    switchTrack->SetThumbElement(thumb);

    context.RegisterPart("PART_SwitchTrack", switchTrack);
    // The rectangle, not the ToggleSwitchTrack around it, carries the class that the track rules
    // match, so the copied pseudo-classes have to land on this part.
    context.RegisterPart("PART_Indicator", track);
    context.RegisterPart("PART_Thumb", thumb);
    return BuildIndicatorRow(context, switchTrack, presenter);
}

// The theme takes its two minimum sizes by resource key, in the order width, height, and the
// template as a function that is run to build the parts.
std::shared_ptr<ControlTheme> MakeToggleSwitchTheme()
{
    return MakeIndicatorRowTheme<ToggleSwitch>({ "ToggleSwitchMinWidth", "ToggleSwitchMinHeight" },
        ControlTemplate<ToggleSwitch>::Create(BuildToggleSwitchTemplate));
}

} // namespace

void RegisterToggleSwitchThemes(const FluentThemeBuildContext& context)
{
    AddToggleSwitchResources(context);
    AddToggleSwitchStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(ToggleSwitch)), MakeToggleSwitchTheme());
}

} // namespace Tovalin::Themes::Fluent
