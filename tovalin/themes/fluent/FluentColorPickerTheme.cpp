/*
 * Builds the look of the colour picker: default resources first, then control themes whose
 * templates assemble the picker, its spectrum plane and its sliders from smaller elements. When a
 * picker is templated, its parts are created, registered under PART_ names and joined to it in two
 * ways. Template bindings carry values that pass through unchanged, such as visibility flags and
 * the HSV colour. ColorPickerFollow covers values that must first be turned into something else,
 * such as a label key or an optional colour. Resource keys are plain strings shared by the writer
 * and the templates, so both ends have to change together.
 */
#include "tovalin/themes/fluent/FluentColorPickerTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/library/ranges/RangeBase.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/library/ranges/SliderTrack.h"
#include "tovalin/library/ranges/Thumb.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleDependency.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/ColorSlider.h"
#include "tovalin/themes/fluent/ColorSurface.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>

namespace Tovalin::Themes::Fluent {

namespace {

// The index is the channel number, 0 to 3, and is shared with the two label tables below, so all
// three arrays must keep the same length and order. Index 3 is alpha, which the loop in
// BuildColorPickerTemplate handles apart.
constexpr std::array<const char*, 4> ColorPickerChannelPartNames {
    "PART_Component1Input", "PART_Component2Input", "PART_Component3Input", "PART_AlphaInput"
};
// These are resource keys, not text to display: channel 0 gives ColorPickerRedLabel, which
// resolves to "Red" unless the resource is replaced.
constexpr std::array<const char*, 4> ColorPickerRgbLabels {
    "ColorPickerRedLabel", "ColorPickerGreenLabel", "ColorPickerBlueLabel", "ColorPickerAlphaLabel"
};
// The alpha entry is the same key as in the RGB table, so the fourth field keeps its label when
// the colour model changes.
constexpr std::array<const char*, 4> ColorPickerHsvLabels {
    "ColorPickerHueLabel", "ColorPickerSaturationLabel", "ColorPickerValueLabel", "ColorPickerAlphaLabel"
};

// Writes the defaults that the templates and themes look up by name. Add stores one value for both
// variants, while AddThemed takes the light value first and the dark one second. The compiler does
// not check the keys, so a renamed key must also be renamed wherever it is referenced.
void AddColorPickerResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("ColorPickerWidth", 320.0);
    writer.Add<double>("ColorPickerSpectrumHeight", 180.0);
    writer.Add<double>("ColorPickerSliderTrackHeight", 12.0);
    writer.Add<double>("ColorPickerSpacing", 8.0);
    writer.AddThemed<Thickness>("ColorPickerChannelPadding", Thickness { 8, 5, 8, 6 }, Thickness { 8, 5, 8, 6 });
    // The top byte is alpha: 0x40 is 64 of 255, so this is about 25 percent black on light and 25
    // percent white on dark.
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ColorPickerBorderBrush", FluentSolidBrush(0x40000000), FluentSolidBrush(0x40FFFFFF));
    // An opaque deep red for light and a pale red for dark, used by the invalid-hex rule in
    // CreateColorPickerTheme.
    writer.AddThemed<std::shared_ptr<Brush>>(
        "ColorPickerInvalidBrush", FluentSolidBrush(0xFFC42B1C), FluentSolidBrush(0xFFFF99A4));
    // The hex and channel texts are shown above their fields and also serve as accessible names.
    // The spectrum, previous-colour and model texts are used here as accessible names without a
    // visible label.
    writer.Add<std::string>("ColorPickerSpectrumLabel", "Color spectrum");
    writer.Add<std::string>("ColorPickerPreviousLabel", "Restore previous color");
    writer.Add<std::string>("ColorPickerModelLabel", "Color model");
    writer.Add<std::string>("ColorPickerHexLabel", "Hex");
    writer.Add<std::string>("ColorPickerRedLabel", "Red");
    writer.Add<std::string>("ColorPickerGreenLabel", "Green");
    writer.Add<std::string>("ColorPickerBlueLabel", "Blue");
    writer.Add<std::string>("ColorPickerHueLabel", "Hue");
    writer.Add<std::string>("ColorPickerSaturationLabel", "Saturation");
    writer.Add<std::string>("ColorPickerValueLabel", "Value");
    writer.Add<std::string>("ColorPickerAlphaLabel", "Alpha");
}

// The spacing of 4 is the gap between a label and its field. The picker's outer panel is made here
// too, but then takes its spacing from the ColorPickerSpacing resource.
std::shared_ptr<StackPanel> ColorPickerMakePanel()
{
    auto panel = std::make_shared<StackPanel>();
    panel->SetOrientation(Orientation::Vertical);
    panel->SetSpacing(4.0);
    return panel;
}

// Only the row count is fixed; the column count is left to the grid, so one helper serves both the
// pair of swatches and the four channel fields.
std::shared_ptr<UniformGrid> ColorPickerMakeRow()
{
    auto row = std::make_shared<UniformGrid>();
    row->SetRows(1);
    row->SetColumnSpacing(8.0);
    return row;
}

// The label's text is also set as the accessible name of the field below it, so the label goes
// into the raw view to keep assistive tools from reading the same words twice.
std::shared_ptr<TextBlock> ColorPickerMakeLabel()
{
    auto label = std::make_shared<TextBlock>();
    label->SetIsHitTestVisible(false);
    AutomationProperties::SetAccessibilityView(*label, AccessibilityView::Raw);
    return label;
}

// The weak pointer of an element the template made; the handlers below hold
// only these, because the picker's template instance holds the handlers.
template <class T>
std::weak_ptr<T> ColorPickerWeakOf(T& element)
{
    // weak_from_this yields a pointer to the LogicalObject base. If no shared_ptr owns the
    // element, the lock gives null and the result is an empty weak pointer, which makes a handler
    // using it do nothing.
    std::shared_ptr<LogicalObject> owner = element.weak_from_this().lock();
    if (owner == nullptr)
        return {};
    // The aliasing constructor shares the owner's reference count but points at the element as a
    // T, so no downcast from LogicalObject is needed. The shared pointer is temporary, and only
    // the weak one leaves the function.
    return std::shared_ptr<T>(std::move(owner), &element);
}

// Passed to ColorPickerFollow, so it runs once while the template is built and again on each
// change of the previous colour. The button is visible only while there is a colour to go back to.
void UpdatePreviousColorButton(const ColorPicker& picker, Button& button, ColorSurface& swatch)
{
    const std::optional<Color> previous = picker.GetValue<std::optional<Color>>(ColorPicker::PreviousColorProperty());
    button.SetIsVisible(previous.has_value());
    // Without a previous colour the hidden button's swatch keeps its last one.
    if (previous.has_value())
        swatch.SetValue<Color>(ColorSurface::SwatchProperty(), *previous);
}

// The channel indexes the label tables unchecked, so it must be below 4. A model other than Rgb is
// labelled as HSV: channel 1 reads "Green" under Rgb and "Saturation" otherwise.
void UpdateChannelLabel(const ColorPicker& picker, NumericUpDown& input, TextBlock& label, std::size_t channel)
{
    const bool rgb = picker.GetValue<ColorModel>(ColorPicker::ColorModelProperty()) == ColorModel::Rgb;
    const char* key = rgb ? ColorPickerRgbLabels[channel] : ColorPickerHsvLabels[channel];
    // The label and the field's accessible name are given the same key, so what is seen and what
    // is announced stay the same words.
    label.SetResourceReference<std::string>(TextBlock::TextProperty(), FluentThemeResource(key), ValueSource::Local);
    SetAutomationNameResource(input, key);
}

// The slider edits the component that the plane leaves out, and its name has to say which. A hue
// and saturation plane leaves value; for the other component choices the name is hue.
void UpdateColorSliderName(const ColorPicker& picker, ColorSlider& slider)
{
    const bool hueSaturationPlane = picker.GetValue<ColorSpectrumComponents>(ColorPicker::SpectrumComponentsProperty())
        == ColorSpectrumComponents::HueSaturation;
    SetAutomationNameResource(slider, hueSaturationPlane ? "ColorPickerValueLabel" : "ColorPickerHueLabel");
}

// Runs the update now and again whenever the picker's property changes, for
// as long as the template lives. The handler sees the picker and the parts
// through weak pointers and does nothing once any of them is gone.
template <class... Parts, class Update>
void ColorPickerFollow(TemplateBuildContext& context, ColorPicker& picker, const PropertyBase& property,
    Update update, std::shared_ptr<Parts>... parts)
{
    // The direct call gives the parts their first state, since the subscription only reports later
    // changes.
    update(picker, *parts...);
    // The property is captured by reference and recognised by its address, so callers must pass a
    // property object that outlives the template, not a temporary. The update is copied into the
    // handler, so whatever it captures must stay valid after the caller returns.
    context.OwnSubscription(picker.SubscribePropertyChanged(property,
        [&property, update, weakPicker = ColorPickerWeakOf(picker), weakParts = std::make_tuple(std::weak_ptr<Parts>(parts)...)](
            const PropertyChangedEventArgs& args) {
            if (args.property != &property)
                return;
            std::shared_ptr<ColorPicker> target = weakPicker.lock();
            if (target == nullptr)
                return;
            // Unpacks the stored tuple so that the weak pointers arrive as a parameter pack, one
            // for each part the caller passed.
            std::apply(
                [&](const std::weak_ptr<Parts>&... weak) {
                    // All parts are locked before any is tested, and the tuple holds them until
                    // the update returns. Testing first and locking later would leave a gap in
                    // which a part could go away.
                    std::tuple<std::shared_ptr<Parts>...> locked { weak.lock()... };
                    // The fold is true only when no lock came back null, so one missing part
                    // cancels the whole update and no part is changed alone.
                    const bool alive = std::apply([](const auto&... part) { return ((part != nullptr) && ...); }, locked);
                    if (alive)
                        std::apply([&](const auto&... part) { update(*target, *part...); }, locked);
                },
                weakParts);
        }));
}

// Gives a channel's NumericUpDown a template that is just a text box, with no up and down buttons.
// Padding comes from a resource, while the read-only state and the accessible name are forwarded
// from the outer control, so a name set there reaches the box that is actually edited.
std::shared_ptr<Visual> BuildColorChannelInputTemplate(NumericUpDown&, TemplateBuildContext& context)
{
    auto text = std::make_shared<TextBox>();
    text->SetMinWidth(0.0);
    text->SetResourceReference<Thickness>(
        TemplatedControl::PaddingProperty(), FluentThemeResource("ColorPickerChannelPadding"), ValueSource::Local);
    AutomationProperties::SetAccessibilityView(*text, AccessibilityView::Control);
    context.RegisterPart("PART_TextBox", text);
    context.AddTemplateBinding(NumericUpDown::IsReadOnlyProperty(), text, TextBox::IsReadOnlyProperty());
    context.AddTemplateBinding(AutomationProperties::NameProperty(), text, AutomationProperties::NameProperty());
    return text;
}

// Builds the picker from top to bottom: plane, preview row, sliders, model and hex row, channel
// row. The order of the AddChild calls on the outer panel is the order on screen. Optional
// sections are always created and then shown or hidden by bindings to the picker's flags, so
// switching a flag needs no new template.
std::shared_ptr<Visual> BuildColorPickerTemplate(ColorPicker& picker, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto panel = ColorPickerMakePanel();
    panel->SetResourceReference<double>(
        StackPanel::SpacingProperty(), FluentThemeResource("ColorPickerSpacing"), ValueSource::Local);
    root->SetChild(panel);
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());

    auto plane = std::make_shared<ColorSpectrum>();
    // Local, so the plane's own disabled rule does not dim it a second
    // time inside a dimmed picker.
    plane->SetOpacity(1.0);
    AutomationProperties::SetAccessibilityView(*plane, AccessibilityView::Content);
    SetAutomationNameResource(*plane, "ColorPickerSpectrumLabel");
    context.RegisterPart("PART_Spectrum", plane);
    context.AddTemplateBinding(ColorPicker::IsColorSpectrumVisibleProperty(), plane, Visual::IsVisibleProperty());
    panel->AddChild(plane);

    // The current colour comes first and the previous one second, inside a button so that it can
    // be chosen again.
    auto previewRow = ColorPickerMakeRow();
    auto preview = std::make_shared<ColorSurface>(ColorSurfaceMode::Swatch);
    preview->SetHeight(32.0);
    context.AddTemplateBinding(ColorPicker::ColorProperty(), preview, ColorSurface::SwatchProperty());
    auto previousButton = std::make_shared<Button>();
    auto previousSwatch = std::make_shared<ColorSurface>(ColorSurfaceMode::Swatch);
    previousSwatch->SetHeight(32.0);
    // No padding and stretched content let the swatch fill the button, so it matches the preview
    // beside it instead of floating in the middle.
    previousButton->SetPadding(Thickness { 0 });
    previousButton->SetValue<HorizontalContentAlignment>(
        ContentControl::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Stretch);
    previousButton->SetValue<VerticalContentAlignment>(
        ContentControl::VerticalContentAlignmentProperty(), VerticalContentAlignment::Stretch);
    AutomationProperties::SetAccessibilityView(*previousButton, AccessibilityView::Content);
    SetAutomationNameResource(*previousButton, "ColorPickerPreviousLabel");
    previousButton->SetContent(ContentValue(previousSwatch));
    // A plain binding does not fit here: the picker holds an optional colour, the swatch property
    // holds a colour, and the button's visibility depends on whether there is one.
    ColorPickerFollow(context, picker, ColorPicker::PreviousColorProperty(), &UpdatePreviousColorButton,
        previousButton, previousSwatch);
    context.RegisterPart("PART_PreviousColorButton", previousButton);
    context.RegisterPart("PART_Preview", preview);
    previewRow->AddChild(preview);
    previewRow->AddChild(previousButton);
    context.AddTemplateBinding(ColorPicker::IsColorPreviewVisibleProperty(), previewRow, Visual::IsVisibleProperty());
    panel->AddChild(previewRow);

    // Both sliders are ColorSlider objects, so the template is set on each one rather than by
    // type: the surface mode inside it differs between the colour channel and alpha.
    auto colorSlider = std::make_shared<ColorSlider>();
    colorSlider->SetValue<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), CreateColorSliderTemplate(ColorSurfaceMode::Channel));
    auto alphaSlider = std::make_shared<ColorSlider>();
    alphaSlider->SetValue<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), CreateColorSliderTemplate(ColorSurfaceMode::Alpha));
    SetAutomationNameResource(*alphaSlider, "ColorPickerAlphaLabel");
    // Each slider gets the whole HSV colour and the plane's component choice, which its own
    // template passes on to the surface drawn in the track.
    for (const std::shared_ptr<ColorSlider>& slider : { colorSlider, alphaSlider }) {
        AutomationProperties::SetAccessibilityView(*slider, AccessibilityView::Content);
        context.AddTemplateBinding(ColorPicker::HsvColorProperty(), slider, ColorSlider::HsvProperty());
        context.AddTemplateBinding(ColorPicker::SpectrumComponentsProperty(), slider, ColorSlider::ComponentsProperty());
    }
    context.RegisterPart("PART_ColorSlider", colorSlider);
    context.RegisterPart("PART_AlphaSlider", alphaSlider);
    // The two sliders are hidden separately: turning off the colour slider leaves the alpha slider
    // in place, and alpha depends only on whether alpha is enabled.
    context.AddTemplateBinding(ColorPicker::IsColorSliderVisibleProperty(), colorSlider, Visual::IsVisibleProperty());
    context.AddTemplateBinding(ColorPicker::IsAlphaEnabledProperty(), alphaSlider, Visual::IsVisibleProperty());
    // The alpha slider's name is fixed above, but this one changes with the plane's components and
    // so has to follow them.
    ColorPickerFollow(context, picker, ColorPicker::SpectrumComponentsProperty(), &UpdateColorSliderName, colorSlider);
    panel->AddChild(colorSlider);
    panel->AddChild(alphaSlider);

    // The auto column takes the width the selector needs, and the star column gives the rest to
    // the hex field.
    auto modelRow = std::make_shared<Grid>();
    modelRow->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    modelRow->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    modelRow->SetColumnSpacing(8.0);
    auto modelSelector = std::make_shared<ComboBox>();
    Grid::SetColumn(*modelSelector, 0);
    modelSelector->SetMinWidth(88.0);
    // These item texts are literals, unlike the labels, so replacing the string resources does not
    // change them.
    modelSelector->AddItem(ContentValue::FromData(std::string("RGB")));
    modelSelector->AddItem(ContentValue::FromData(std::string("HSV")));
    // The neighbouring column is a label above a text box. Aligning to the bottom puts the
    // selector level with the box rather than centred against both.
    modelSelector->SetVerticalAlignment(VerticalAlignment::Bottom);
    AutomationProperties::SetAccessibilityView(*modelSelector, AccessibilityView::Content);
    SetAutomationNameResource(*modelSelector, "ColorPickerModelLabel");
    // The model decides what the channel fields are called, so the selector shares their
    // visibility flag.
    context.AddTemplateBinding(
        ColorPicker::IsColorChannelTextInputVisibleProperty(), modelSelector, Visual::IsVisibleProperty());
    context.RegisterPart("PART_ColorModelSelector", modelSelector);
    modelRow->AddChild(modelSelector);

    auto hexPanel = ColorPickerMakePanel();
    auto hexInput = std::make_shared<TextBox>();
    // This class is what the invalid-hex rule in CreateColorPickerTheme selects by, so the two
    // strings must match.
    hexInput->AddClass("fluent-colorpicker-hex");
    hexInput->SetMinWidth(0.0);
    AutomationProperties::SetAccessibilityView(*hexInput, AccessibilityView::Content);
    SetAutomationNameResource(*hexInput, "ColorPickerHexLabel");
    context.RegisterPart("PART_HexInput", hexInput);
    auto hexLabel = ColorPickerMakeLabel();
    hexLabel->SetResourceReference<std::string>(
        TextBlock::TextProperty(), FluentThemeResource("ColorPickerHexLabel"), ValueSource::Local);
    hexPanel->AddChild(hexLabel);
    hexPanel->AddChild(hexInput);
    Grid::SetColumn(*hexPanel, 1);
    modelRow->AddChild(hexPanel);
    // The binding is on the panel, not the text box, so that the label disappears together with
    // its field.
    context.AddTemplateBinding(ColorPicker::IsHexInputVisibleProperty(), hexPanel, Visual::IsVisibleProperty());
    panel->AddChild(modelRow);

    auto channelRow = ColorPickerMakeRow();
    // One pass for each channel makes a column of label and field. The four columns share the row:
    // at a width of 320 without padding, three gaps of 8 leave (320 - 24) / 4 = 74 for each, which
    // is why the field's minimum width is set to 0.
    for (std::size_t channel = 0; channel < ColorPickerChannelPartNames.size(); ++channel) {
        auto column = ColorPickerMakePanel();
        auto input = std::make_shared<NumericUpDown>();
        input->SetMinWidth(0.0);
        input->SetValue<std::shared_ptr<IControlTemplate>>(
            TemplatedControl::TemplateProperty(), ControlTemplate<NumericUpDown>::Create(&BuildColorChannelInputTemplate));
        AutomationProperties::SetAccessibilityView(*input, AccessibilityView::Content);
        auto label = ColorPickerMakeLabel();
        // The lambda captures the channel by value because it runs again on later model changes,
        // long after the loop variable is gone.
        ColorPickerFollow(
            context, picker, ColorPicker::ColorModelProperty(),
            [channel](const ColorPicker& owner, NumericUpDown& target, TextBlock& text) {
                UpdateChannelLabel(owner, target, text, channel);
            },
            input, label);
        context.RegisterPart(ColorPickerChannelPartNames[channel], input);
        column->AddChild(label);
        column->AddChild(input);
        channelRow->AddChild(column);
        // Channel 3 is alpha. Its whole column follows the alpha flag, so no label is left without
        // a field.
        if (channel == 3)
            context.AddTemplateBinding(ColorPicker::IsAlphaEnabledProperty(), column, Visual::IsVisibleProperty());
    }
    context.AddTemplateBinding(
        ColorPicker::IsColorChannelTextInputVisibleProperty(), channelRow, Visual::IsVisibleProperty());
    panel->AddChild(channelRow);
    return root;
}

// Reads the state from the picker that owns the template, not from the text box. Without a
// templated parent, or with one that is not a ColorPicker, the answer is false and the normal
// border stays.
bool ColorPickerHexIsInvalid(const Control& element)
{
    const auto* picker = dynamic_cast<const ColorPicker*>(element.GetTemplatedParent());
    return picker != nullptr && picker->HasPseudoClass("hexinvalid");
}

} // namespace

// The dynamic_cast in the target test also accepts classes derived from ColorPicker, which a
// comparison with the target type alone would not.
std::shared_ptr<ControlTheme> CreateColorPickerTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ColorPicker));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ColorPicker*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("ColorPickerWidth"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ColorPicker>::Create(&BuildColorPickerTemplate));
    // Opacity multiplies down the tree. The plane would be dimmed twice, to 0.4 times 0.4 or 0.16,
    // if the template did not hold its own opacity at 1.0.
    theme->AddRule(StyleRule(Selector::OfType<ColorPicker>().PseudoClass("disabled"))
            .AddSetter<double>(Visual::OpacityProperty(), 0.4));
    // The rule styles a text box inside the template from a state of the picker. The declared
    // dependency must name the same pseudo-class and scope that the predicate reads, since it
    // tells the styling system which change calls for a new check.
    theme->AddRule(StyleRule(Selector::OfType<TextBox>()
                                 .Class("fluent-colorpicker-hex")
                                 .When(TrackedStyleCondition::Make(ColorPickerHexIsInvalid,
                                     StyleDependency::PseudoClass("hexinvalid", StyleDependencyScope::TemplatedParent))))
            .AddResourceSetter<std::shared_ptr<Brush>>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("ColorPickerInvalidBrush")));
    return theme;
}

// The ColorSpectrum theme is registered along with the picker's because the picker's template
// creates a ColorSpectrum and leaves its look to that theme.
void RegisterColorPickerTheme(const FluentThemeBuildContext& context)
{
    AddColorPickerResources(context);
    ResourceDictionary& resources = context.target.GetResources();
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(ColorSpectrum)), CreateColorSpectrumTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(ColorPicker)), CreateColorPickerTheme());
}


// The mode is captured by value, since the template is applied after this call has returned.
std::shared_ptr<ControlTemplate<ColorSlider>> CreateColorSliderTemplate(ColorSurfaceMode mode)
{
    return ControlTemplate<ColorSlider>::Create(
        [mode](ColorSlider&, TemplateBuildContext& context) { return BuildColorSliderTemplate(mode, context); });
}

// Values take two paths: the colour and component choice go to the surface that is drawn, and the
// range, value and orientation go to the track that holds the surface and the thumb.
std::shared_ptr<Visual> BuildColorSliderTemplate(ColorSurfaceMode mode, TemplateBuildContext& context)
{
    auto track = std::make_shared<SliderTrack>();
    auto surface = std::make_shared<ColorSurface>(mode);
    surface->SetResourceReference<double>(
        Control::HeightProperty(), FluentThemeResource("ColorPickerSliderTrackHeight"), ValueSource::Local);
    auto thumb = std::make_shared<Thumb>();
    // The thumb is 20 high against the default track height of 12, so it stands out 8 beyond the
    // bar in total.
    thumb->SetWidth(20);
    thumb->SetHeight(20);
    thumb->SetTemplate(ControlTemplate<Thumb>::Create(
        [](Thumb&, TemplateBuildContext& thumbContext) -> std::shared_ptr<Visual> {
            return BuildColorSliderThumbTemplate(thumbContext);
        }));

    context.RegisterPart("PART_Track", track);
    context.RegisterPart("PART_Thumb", thumb);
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
    // A radius of 10 is half the thumb's 20, which turns the square into a circle. The border of 3
    // on each side leaves a dark centre 14 across, so a new thumb size needs a new radius here.
    disc->SetCornerRadius(CornerRadius { 10 });
    disc->SetBorderThickness(Thickness { 3 });
    disc->SetBorderBrush(FluentSolidBrush(0xFFFFFFFF));
    disc->SetBackground(FluentSolidBrush(0xFF333333));
    return disc;
}

// The surface is both the registered part and the root of the template, so the plane has no frame
// or padding around it.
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
    theme->SetTargetTest(
        [](const Control& control) { return dynamic_cast<const ColorSpectrum*>(&control) != nullptr; });
    // Only a minimum is set, so a layout may make the plane taller than the default 180.
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("ColorPickerSpectrumHeight"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<ColorSpectrum>::Create(
            [](ColorSpectrum&, TemplateBuildContext& context) { return BuildColorSpectrumTemplate(context); }));
    // Dims a plane that stands by itself. Inside a picker the local opacity set by the picker's
    // template takes precedence.
    theme->AddRule(StyleRule(Selector::OfType<ColorSpectrum>().PseudoClass("disabled"))
            .AddSetter<double>(Visual::OpacityProperty(), 0.4));
    return theme;
}

} // namespace Tovalin::Themes::Fluent
