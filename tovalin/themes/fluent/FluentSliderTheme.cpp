/*
 * Builds the look of the slider: resources derived partly from the accent colour, style rules for
 * the track, the filled part, the thumb and the ticks, and a theme with two templates. The theme
 * uses the plain template and switches to the one with ticks while the slider has the "ticks"
 * pseudo-class. Track parts take their state from the enclosing slider, but the thumb takes hover
 * and press from its own Thumb. Each such rule pairs a predicate with the dependencies it reads,
 * and the two must be kept in step.
 */
#include "tovalin/themes/fluent/FluentSliderTheme.h"

#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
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
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/SliderTickChrome.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using SliderBrushPtr = std::shared_ptr<Brush>;

// The accent with red, green and blue moved by the step, kept within a byte,
// fully opaque.
Color SliderShiftedAccent(Color accent, int step)
{
    // The sum is made in int and clamped before it is narrowed. With a step of 20, a channel of
    // 250 gives 270 and ends at 255; narrowing straight away would wrap it to 14. With a step of
    // -20, a channel of 10 ends at 0.
    const auto shift = [step](std::uint8_t channel) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(channel) + step, 0, 255));
    };
    return Color::FromArgb(0xFF, shift(accent.r), shift(accent.g), shift(accent.b));
}

// The nearest Slider among the element's logical ancestors, not the element itself.
const Slider* FluentSliderEnclosing(const Control& element)
{
    for (const LogicalObject* parent = element.GetLogicalParent(); parent != nullptr; parent = parent->GetLogicalParent()) {
        if (const auto* slider = dynamic_cast<const Slider*>(parent))
            return slider;
    }
    return nullptr;
}

// Tests the state of the slider as a whole, so the track lights up wherever the pointer is over
// the control. An element outside any slider gives false, as it does in the two predicates below.
bool IsInPointerOverSlider(const Control& element)
{
    const Slider* slider = FluentSliderEnclosing(element);
    return slider != nullptr && slider->HasPseudoClass("pointerover");
}

bool IsInPressedSlider(const Control& element)
{
    const Slider* slider = FluentSliderEnclosing(element);
    return slider != nullptr && slider->HasPseudoClass("pressed");
}

bool IsInDisabledSlider(const Control& element)
{
    const Slider* slider = FluentSliderEnclosing(element);
    // Asks for the effective state and not for a pseudo-class, so a slider inside a disabled
    // container counts as disabled although its own flag is untouched.
    return slider != nullptr && !slider->ComputeIsEffectivelyEnabled();
}

bool FluentSliderThumbParentIn(const Control& element, const char* pseudoClass)
{
    // The direct parent has to be a Thumb carrying the host class that BuildSliderTemplate sets.
    // That keeps these rules away from the thumbs of other controls; a missing parent gives false.
    const auto* thumb = dynamic_cast<const Thumb*>(element.GetLogicalParent());
    return thumb != nullptr && thumb->HasClass("fluent-slider-thumb-host") && thumb->HasPseudoClass(pseudoClass);
}

// These two wrappers fix the pseudo-class, because SliderBorderState holds a plain function
// pointer with no room for an extra argument.
bool HasPointerOverSliderThumbParent(const Control& element) { return FluentSliderThumbParentIn(element, "pointerover"); }
bool HasPressedSliderThumbParent(const Control& element) { return FluentSliderThumbParentIn(element, "pressed"); }

void AddSliderResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("SliderHorizontalHeight", 32.0);
    writer.Add<double>("SliderVerticalWidth", 32.0);
    writer.Add<double>("SliderTrackThemeHeight", 2.0);
    // The radii are half the sizes they belong to: 10 for a thumb of 20 makes a circle, and 1 for
    // a track 2 thick makes fully rounded ends. Change a size and its radius together to keep
    // those shapes.
    writer.Add<double>("SliderHorizontalThumbWidth", 20.0);
    writer.Add<double>("SliderHorizontalThumbHeight", 20.0);
    writer.Add<double>("SliderVerticalThumbWidth", 20.0);
    writer.Add<double>("SliderVerticalThumbHeight", 20.0);
    writer.Add<CornerRadius>("SliderThumbCornerRadius", CornerRadius { 10 });
    writer.Add<CornerRadius>("SliderTrackCornerRadius", CornerRadius { 1 });

    const Color accent = context.palette.Accent;
    FluentSolidBrushRows brushes(writer, accent);
    brushes.Themed("SliderContainerBackground", 0x00FFFFFF, 0x00000000);
    brushes.Accent("SliderThumbBackground");
    // Hover brightens the accent by 20 in each channel and press darkens it by the same amount.
    // The results are fixed here from the context's accent and used for both variants.
    writer.Add<SliderBrushPtr>("SliderThumbBackgroundPointerOver", SolidColorBrush::Create(SliderShiftedAccent(accent, 20)));
    writer.Add<SliderBrushPtr>("SliderThumbBackgroundPressed", SolidColorBrush::Create(SliderShiftedAccent(accent, -20)));
    brushes.Themed("SliderThumbBackgroundDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Themed("SliderTrackFill", 0x4A000000, 0x4AFFFFFF);
    brushes.Themed("SliderTrackFillPointerOver", 0x66000000, 0x66FFFFFF);
    brushes.Themed("SliderTrackFillPressed", 0x4A000000, 0x4AFFFFFF);
    brushes.Themed("SliderTrackFillDisabled", 0x26000000, 0x26FFFFFF);
    // All three keys hold the plain accent, so the filled part keeps its colour on hover and press
    // and changes only when disabled. The separate keys still allow each state to be overridden.
    brushes.Accent("SliderTrackValueFill");
    brushes.Accent("SliderTrackValueFillPointerOver");
    brushes.Accent("SliderTrackValueFillPressed");
    brushes.Themed("SliderTrackValueFillDisabled", 0x5C000000, 0x5CFFFFFF);
    brushes.Themed("SliderTickFill", 0x66000000, 0x78FFFFFF);
    brushes.Themed("SliderTickFillDisabled", 0x26000000, 0x26FFFFFF);
    writer.Add<double>("SliderTickInset", 10.0);
    writer.Add<double>("SliderTickLength", 4.0);
}

// One state of a Border of the family: the condition that sets it and its fill.
struct SliderBorderState {
    // A function pointer, so a lambda that captures something can't be used here.
    bool (*holds)(const Control&);
    // Must describe what the predicate reads. Its scope also decides in AddSliderBorderRules
    // whether the thumb's host class is watched as well.
    StyleDependency dependency;
    const char* fill;
};

void AddSliderBorderRules(StyleSheet& sheet, const char* styleClass, const char* fill, const char* cornerRadius,
    std::initializer_list<SliderBorderState> states)
{
    // The string_view makes this a comparison of text; comparing two char pointers would compare
    // addresses.
    const bool thumbRules = std::string_view(styleClass) == "fluent-slider-thumb";
    sheet.AddRule(StyleRule(Selector::OfType<Border>().Class(styleClass))
            .AddResourceSetter<SliderBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(fill))
            .AddResourceSetter<CornerRadius>(Border::CornerRadiusProperty(), FluentThemeResource(cornerRadius)));
    // The rules are added in the order of the list, and callers pass hover, press, then disabled.
    // The rules for one class have equal specificity, so the later one decides: a slider that is
    // both hovered and pressed shows the pressed fill.
    for (const SliderBorderState& state : states) {
        Selector selector = Selector::OfType<Border>().Class(styleClass);
        // The thumb's hover and press are its own, asked of the thumb around
        // the border. Every thumb rule names that parent, the disabled one
        // too: otherwise hover's greater specificity would keep a hovered
        // thumb lit on a disabled slider.
        if (thumbRules)
            selector.ChildOf<Thumb>();
        const StyleDependency dependencies[] = {
            state.dependency,
        };
        // For the thumb's own hover and press, the predicate reads the parent's class as well as
        // its pseudo-class, so both are watched.
        const StyleDependency hostDependencies[] = {
            StyleDependency::Class("fluent-slider-thumb-host", StyleDependencyScope::LogicalParent),
            state.dependency,
        };
        // The scope picks the list. Hover and press of the thumb use the parent scope and get two
        // dependencies; its disabled state looks to an ancestor and gets one, as do all the track
        // states.
        TrackedStyleCondition condition = state.dependency.scope == StyleDependencyScope::LogicalParent
            ? TrackedStyleCondition(state.holds, hostDependencies)
            : TrackedStyleCondition(state.holds, dependencies);
        sheet.AddRule(StyleRule(std::move(selector.When(std::move(condition))))
                .AddResourceSetter<SliderBrushPtr>(Border::BackgroundProperty(), FluentThemeResource(state.fill)));
    }
}

void AddSliderStyles(ThemePackage& target)
{
    StyleSheet& sheet = target.GetStyles();
    // Only the side across the slider gets a minimum, 32 in either orientation; the length is left
    // to the layout.
    sheet.AddRule(StyleRule(Selector::OfType<Slider>().PseudoClass("horizontal"))
            .AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("SliderHorizontalHeight")));
    sheet.AddRule(StyleRule(Selector::OfType<Slider>().PseudoClass("vertical"))
            .AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("SliderVerticalWidth")));

    // Enablement is inherited, so its effective value is what is watched.
    const StyleDependency disabled
        = StyleDependency::PropertyWithFlag(&Control::IsEffectivelyEnabledProperty(), StyleDependencyScope::LogicalAncestor);
    // Used for the two track borders only. The thumb rules further down declare the same
    // pseudo-classes with the parent scope.
    const StyleDependency pointerOver = StyleDependency::PseudoClass("pointerover", StyleDependencyScope::LogicalAncestor);
    const StyleDependency pressed = StyleDependency::PseudoClass("pressed", StyleDependencyScope::LogicalAncestor);

    sheet.AddRule(StyleRule(Selector::OfType<SliderTickChrome>())
            .AddResourceSetter<SliderBrushPtr>(SliderTickChrome::TickBrushProperty(), FluentThemeResource("SliderTickFill"))
            .AddResourceSetter<double>(SliderTickChrome::TickInsetProperty(), FluentThemeResource("SliderTickInset"))
            .AddResourceSetter<double>(SliderTickChrome::TickLengthProperty(), FluentThemeResource("SliderTickLength")));
    // Ticks have just a normal and a disabled look, so hover and press on the slider leave them
    // unchanged. The disabled rule replaces the brush, while inset and length still come from the
    // rule above.
    const StyleDependency disabledDependencies[] = { disabled };
    sheet.AddRule(
        StyleRule(Selector::OfType<SliderTickChrome>().When(TrackedStyleCondition(&IsInDisabledSlider, disabledDependencies)))
            .AddResourceSetter<SliderBrushPtr>(
                SliderTickChrome::TickBrushProperty(), FluentThemeResource("SliderTickFillDisabled")));

    AddSliderBorderRules(sheet, "fluent-slider-track", "SliderTrackFill", "SliderTrackCornerRadius",
        {
            { &IsInPointerOverSlider, pointerOver, "SliderTrackFillPointerOver" },
            { &IsInPressedSlider, pressed, "SliderTrackFillPressed" },
            { &IsInDisabledSlider, disabled, "SliderTrackFillDisabled" },
        });
    AddSliderBorderRules(sheet, "fluent-slider-value-track", "SliderTrackValueFill", "SliderTrackCornerRadius",
        {
            { &IsInPointerOverSlider, pointerOver, "SliderTrackValueFillPointerOver" },
            { &IsInPressedSlider, pressed, "SliderTrackValueFillPressed" },
            { &IsInDisabledSlider, disabled, "SliderTrackValueFillDisabled" },
        });
    // Hovering the slider away from the thumb lights the track but not the thumb, because these
    // two states are asked of the Thumb itself. Disabled is still asked of the slider.
    AddSliderBorderRules(sheet, "fluent-slider-thumb", "SliderThumbBackground", "SliderThumbCornerRadius",
        {
            { &HasPointerOverSliderThumbParent,
                StyleDependency::PseudoClass("pointerover", StyleDependencyScope::LogicalParent),
                "SliderThumbBackgroundPointerOver" },
            { &HasPressedSliderThumbParent, StyleDependency::PseudoClass("pressed", StyleDependencyScope::LogicalParent),
                "SliderThumbBackgroundPressed" },
            { &IsInDisabledSlider, disabled, "SliderThumbBackgroundDisabled" },
        });
}

std::shared_ptr<Visual> BuildSliderThumbTemplate(Thumb&, TemplateBuildContext& context)
{
    // This border must stay the direct child of the Thumb. The state rules select it with
    // ChildOf<Thumb>, and the hover and press predicates look no further than its parent, so an
    // extra layer between them would switch off the state colours.
    auto root = std::make_shared<Border>();
    root->AddClass("fluent-slider-thumb");
    context.RegisterPart("PART_Root", root);
    return root;
}

std::shared_ptr<ControlTheme> CreateSliderThumbTheme()
{
    // BuildSliderTemplate sets this theme directly on the slider's thumb. It is not stored under
    // the Thumb type, so thumbs elsewhere are not affected by it.
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Thumb));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Thumb*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<Thumb>::Create(BuildSliderThumbTemplate));
    return theme;
}

void FluentSliderBindSize(Control& element, const StyledProperty<double>& property, const char* resource)
{
    // Sets a reference to the resource and not its present number, as a local value on the
    // element.
    element.SetResourceReference<double>(property, FluentThemeResource(resource), ValueSource::Local);
}

std::shared_ptr<Visual> BuildSliderTemplate(bool withTicks, Slider& slider, TemplateBuildContext& context)
{
    auto track = std::make_shared<SliderTrack>();
    auto trackBackground = std::make_shared<Border>();
    auto valueTrack = std::make_shared<Border>();
    auto thumb = std::make_shared<Thumb>();

    // Read once while the template is built, to choose which side is the thickness and which thumb
    // sizes apply. Anything other than horizontal counts as vertical.
    const bool vertical = slider.GetOrientation() != Orientation::Horizontal;

    context.RegisterPart("PART_Track", track);
    context.RegisterPart("PART_Thumb", thumb);
    context.RegisterPart("PART_TrackBackground", trackBackground);
    context.RegisterPart("PART_ValueTrack", valueTrack);

    trackBackground->AddClass("fluent-slider-track");
    valueTrack->AddClass("fluent-slider-value-track");
    thumb->AddClass("fluent-slider-thumb-host");
    thumb->SetControlTheme(CreateSliderThumbTheme());

    // Only the thickness of the two borders is fixed, at 2; their length is left to the
    // SliderTrack that receives them. Both orientations share one key in spite of the word Height
    // in it.
    const StyledProperty<double>& thickness = vertical ? Control::WidthProperty() : Control::HeightProperty();
    FluentSliderBindSize(*trackBackground, thickness, "SliderTrackThemeHeight");
    FluentSliderBindSize(*valueTrack, thickness, "SliderTrackThemeHeight");
    FluentSliderBindSize(*thumb, Control::WidthProperty(), vertical ? "SliderVerticalThumbWidth" : "SliderHorizontalThumbWidth");
    FluentSliderBindSize(*thumb, Control::HeightProperty(), vertical ? "SliderVerticalThumbHeight" : "SliderHorizontalThumbHeight");

    // The track is given all three pieces and is their only holder in the tree; none is added to a
    // panel here.
    track->SetTrackElement(trackBackground);
    track->SetValueElement(valueTrack);
    track->SetThumb(thumb);

    // These bindings connect the slider's range, value and orientation to the track, which needs
    // them to place the thumb and the filled part.
    context.AddTemplateBinding(RangeBase::MinimumProperty(), track, SliderTrack::MinimumProperty());
    context.AddTemplateBinding(RangeBase::MaximumProperty(), track, SliderTrack::MaximumProperty());
    context.AddTemplateBinding(RangeBase::ValueProperty(), track, SliderTrack::ValueProperty());
    context.AddTemplateBinding(Slider::OrientationProperty(), track, SliderTrack::OrientationProperty());

    // Without ticks the track itself is the root of the template, so no extra panel is created.
    if (!withTicks)
        return track;
    // The grid has no rows or columns defined, so both children share one cell and overlap over
    // the full area.
    auto root = std::make_shared<Grid>();
    auto ticks = std::make_shared<SliderTickChrome>();
    // The ticks are decoration, so they are kept out of hit testing and can't catch pointer input
    // meant for the slider.
    ticks->SetIsHitTestVisible(false);
    // The ticks lie under the track.
    root->AddChild(ticks);
    root->AddChild(track);
    return root;
}

std::shared_ptr<IControlTemplate> MakeSliderTemplate(bool withTicks)
{
    // The flag is captured by value because the template runs this lambda later, after the
    // function has returned.
    return ControlTemplate<Slider>::Create([withTicks](Slider& slider, TemplateBuildContext& context) {
        return BuildSliderTemplate(withTicks, slider, context);
    });
}

std::shared_ptr<ControlTheme> CreateSliderTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(Slider));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const Slider*>(&control) != nullptr; });
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), MakeSliderTemplate(false));
    // When the slider gains the "ticks" pseudo-class this rule replaces the template set above.
    // Both templates come from the same builder and register the same part names, so code that
    // looks parts up by name works with either.
    theme->AddRule(StyleRule(Selector::OfType<Slider>().PseudoClass("ticks"))
            .AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), MakeSliderTemplate(true)));
    return theme;
}

} // namespace

void RegisterSliderTheme(const FluentThemeBuildContext& context)
{
    // Resources first, then the rules that name them, then the theme under the Slider type key.
    // The thumb theme is not registered here, as the template creates it itself.
    AddSliderResources(context);
    AddSliderStyles(context.target);
    context.target.GetResources().AddControlTheme(ResourceKey<>::ForType(typeid(Slider)), CreateSliderTheme());
}

} // namespace Tovalin::Themes::Fluent
