/*
 * Holds one colour in two forms, Color bytes and an HSV value, and keeps the template's parts in
 * step with both. An edit in a part reaches a handler through its subscription, and the handler
 * writes Color, directly or through ApplyHsvColor. OnPropertyChanged then derives HsvColor and
 * raises "ColorChanged", and the change of HsvColor runs SyncParts, which writes the parts.
 * m_updatingParts keeps those writes from returning as edits, and m_pendingHsv carries the exact
 * HSV through the write of Color, which could not preserve it.
 */
#include "tovalin/library/pickers/ColorPicker.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/tree/NameScope.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace Tovalin {

namespace {

constexpr RoutingStrategies ColorPickerPartHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;

bool ColorPickerIsModel(const ColorModel& model)
{
    // The unsigned cast lets one comparison reject both sides: -1 becomes 4294967295, so just the
    // raw values 0 and 1 pass.
    return static_cast<std::uint32_t>(model) < 2u;
}

bool ColorPickerIsSpectrumComponents(const ColorSpectrumComponents& components)
{
    return static_cast<std::uint32_t>(components) < 2u;
}

HsvColor ColorPickerDefaultHsv()
{
    // White, the same colour as the default of Color. The two defaults must agree, because
    // HsvColor is derived from Color when Color changes, not at the start.
    return HsvColor { 0.0f, 0.0f, 1.0f, 1.0f };
}

const StyledProperty<bool>& ColorPickerRegisterFlag(const char* name, bool defaultValue)
{
    return *StyledProperty<bool>::Register<ColorPicker>(name, StyledPropertyMetadata<bool>(defaultValue));
}

// A component input's number as a colour byte: rounded half away from zero;
// what is no 32-bit integer counts as 0.
std::uint8_t ColorPickerByteFromInput(double value)
{
    // Rounding leaves NaN and infinities as they are, so the next test catches them. The range
    // test must come before the cast, since converting a double that does not fit is undefined.
    // 127.5 gives 128, 300 gives 255 and -4 gives 0, but 1e12 gives 0 rather than 255.
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    const std::int32_t integer = static_cast<std::int32_t>(rounded);
    return static_cast<std::uint8_t>(integer < 0 ? 0 : (integer > 255 ? 255 : integer));
}

// Names the type the part should have; a part of another type counts as
// absent instead of refusing the template.
template <class T>
TemplatePartKey ColorPickerPartKey(std::string_view name)
{
    return TemplatePartKey::Make<T>(name, false).CheckedByControl();
}

template <class T>
const T* ColorPickerUnbox(const ValueBox& value)
{
    return value.TryUnbox<T>();
}

} // namespace

ColorPicker::ColorPicker() = default;

// The template's handlers hold plain pointers to this picker: end them before
// anything of the picker goes.
ColorPicker::~ColorPicker()
{
    DetachTemplate();
    m_parts.reset();
}

// ---- Properties ----

const StyledProperty<Color>& ColorPicker::ColorProperty()
{
    static const auto& property = [] () -> const StyledProperty<Color>& {
        PropertyBase::DependencyList dependencies;
        // CoerceColor reads IsAlphaEnabled, so it is named as a dependency of Color. The call also
        // registers that property before Color.
        dependencies.push_back(&IsAlphaEnabledProperty());
        return *StyledProperty<Color>::Register<ColorPicker>("Color",
            StyledPropertyMetadata<Color>(Color::FromArgb(255, 255, 255, 255), PropertyFlags { .DefaultBindingMode = 1 })
                .SetCoercer(&ColorPicker::CoerceColor),
            std::move(dependencies));
    }();
    return property;
}

const StyledProperty<ColorModel>& ColorPicker::ColorModelProperty()
{
    static const auto& property = *StyledProperty<ColorModel>::Register<ColorPicker>(
        "ColorModel", StyledPropertyMetadata<ColorModel>(ColorModel::Rgb).SetValidator(&ColorPickerIsModel));
    return property;
}

const ReadOnlyPropertyKey<HsvColor>& ColorPicker::HsvColorPropertyKey()
{
    static const ReadOnlyPropertyKey<HsvColor> key(*StyledProperty<HsvColor>::RegisterReadOnly<ColorPicker>(
        "HsvColor", StyledPropertyMetadata<HsvColor>(ColorPickerDefaultHsv())));
    return key;
}

const StyledProperty<HsvColor>& ColorPicker::HsvColorProperty()
{
    // Hands out the property without its key: callers can read HsvColor, while the writes in this
    // class go through the key.
    return HsvColorPropertyKey().GetProperty();
}

const StyledProperty<std::optional<Color>>& ColorPicker::PreviousColorProperty()
{
    // No value means there is no earlier colour to return to, and a click on the previous colour
    // button then leaves Color alone.
    static const auto& property = *StyledProperty<std::optional<Color>>::Register<ColorPicker>(
        "PreviousColor", StyledPropertyMetadata<std::optional<Color>>(std::nullopt));
    return property;
}

const StyledProperty<bool>& ColorPicker::IsAlphaEnabledProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsAlphaEnabled", false);
    return property;
}

const StyledProperty<bool>& ColorPicker::IsColorChannelTextInputVisibleProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsColorChannelTextInputVisible", true);
    return property;
}

const StyledProperty<bool>& ColorPicker::IsColorPreviewVisibleProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsColorPreviewVisible", true);
    return property;
}

const StyledProperty<bool>& ColorPicker::IsColorSliderVisibleProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsColorSliderVisible", true);
    return property;
}

const StyledProperty<bool>& ColorPicker::IsColorSpectrumVisibleProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsColorSpectrumVisible", true);
    return property;
}

const StyledProperty<bool>& ColorPicker::IsHexInputVisibleProperty()
{
    static const auto& property = ColorPickerRegisterFlag("IsHexInputVisible", true);
    return property;
}

const StyledProperty<ColorSpectrumComponents>& ColorPicker::SpectrumComponentsProperty()
{
    static const auto& property = *StyledProperty<ColorSpectrumComponents>::Register<ColorPicker>("SpectrumComponents",
        StyledPropertyMetadata<ColorSpectrumComponents>(ColorSpectrumComponents::HueSaturation)
            .SetValidator(&ColorPickerIsSpectrumComponents));
    return property;
}

RoutedEvent<ColorPicker, ColorChangedEventArgs>* ColorPicker::ColorChangedEvent()
{
    static auto* const event
        = RoutedEvent<ColorPicker, ColorChangedEventArgs>::Register("ColorChanged", RoutingStrategies::Bubble);
    return event;
}

Color ColorPicker::CoerceColor(const PropertyObject& object, Color value)
{
    // With alpha off, the colour in effect is opaque whatever was set: an alpha of 128 becomes
    // 255, and red, green and blue stay as given.
    if (!object.GetValue<bool>(IsAlphaEnabledProperty()))
        value.a = 255;
    return value;
}

Color ColorPicker::GetColor() const { return GetValue<Color>(ColorProperty()); }
void ColorPicker::SetColor(Color value) { SetValue(ColorProperty(), value); }
HsvColor ColorPicker::GetHsvColor() const { return GetValue<HsvColor>(HsvColorProperty()); }
bool ColorPicker::GetIsAlphaEnabled() const { return GetValue<bool>(IsAlphaEnabledProperty()); }
void ColorPicker::SetIsAlphaEnabled(bool value) { SetValue(IsAlphaEnabledProperty(), value); }
std::optional<Color> ColorPicker::GetPreviousColor() const
{
    return GetValue<std::optional<Color>>(PreviousColorProperty());
}
void ColorPicker::SetPreviousColor(std::optional<Color> value) { SetValue(PreviousColorProperty(), value); }
ColorModel ColorPicker::GetColorModel() const { return GetValue<ColorModel>(ColorModelProperty()); }
ColorSpectrumComponents ColorPicker::GetSpectrumComponents() const
{
    return GetValue<ColorSpectrumComponents>(SpectrumComponentsProperty());
}

// ---- Part keys ----

const TemplatePartKey& ColorPicker::SpectrumPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<ColorSpectrum>("PART_Spectrum");
    return key;
}

const TemplatePartKey& ColorPicker::ColorSliderPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<Slider>("PART_ColorSlider");
    return key;
}

const TemplatePartKey& ColorPicker::AlphaSliderPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<Slider>("PART_AlphaSlider");
    return key;
}

const TemplatePartKey& ColorPicker::Component1InputPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<NumericUpDown>("PART_Component1Input");
    return key;
}

const TemplatePartKey& ColorPicker::Component2InputPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<NumericUpDown>("PART_Component2Input");
    return key;
}

const TemplatePartKey& ColorPicker::Component3InputPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<NumericUpDown>("PART_Component3Input");
    return key;
}

const TemplatePartKey& ColorPicker::AlphaInputPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<NumericUpDown>("PART_AlphaInput");
    return key;
}

const TemplatePartKey& ColorPicker::HexInputPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<TextBox>("PART_HexInput");
    return key;
}

const TemplatePartKey& ColorPicker::PreviousColorButtonPartName()
{
    static const TemplatePartKey key = ColorPickerPartKey<ButtonBase>("PART_PreviousColorButton");
    return key;
}

void ColorPicker::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    visitor(SpectrumPartName());
    visitor(ColorSliderPartName());
    visitor(AlphaSliderPartName());
    visitor(ColorModelSelectorPartName());
    visitor(Component1InputPartName());
    visitor(Component2InputPartName());
    visitor(Component3InputPartName());
    visitor(AlphaInputPartName());
    visitor(HexInputPartName());
    visitor(PreviousColorButtonPartName());
}

Control::ControlThemeKey ColorPicker::GetStyleKey() const { return ControlThemeKey::ForType(typeid(ColorPicker)); }

std::shared_ptr<AutomationPeer> ColorPicker::OnCreateAutomationPeer()
{
    return CreateColorPickerAutomationPeer(*this);
}

// ---- Colour and HSV ----

void ColorPicker::ApplyHsvColor(const HsvColor& value)
{
    VerifyOwnerThread(*this);
    // Checked before anything is written, so a refused value leaves both Color and HsvColor as
    // they were.
    if (!value.IsValid())
        throw std::invalid_argument("HSV components must be finite and within their ranges.");
    // Writing Color runs "ColorChanged" handlers, and one of them may drop the last other
    // reference to the picker. This one keeps it alive until the method ends.
    const std::shared_ptr<Visual> hold = GetSharedSelf();
    HsvColor hsv = value;
    // Matches what CoerceColor does to Color. With an alpha of 0.5 left in, the pending HSV would
    // map to a translucent colour, differ from the coerced opaque one in OnPropertyChanged, and be
    // dropped for a value derived from bytes.
    if (!GetIsAlphaEnabled())
        hsv.alpha = 1.0f;
    const Color color = hsv.ToColor();

    // Points at the local hsv for the length of this call. The guard is declared after hsv, so it
    // is destroyed first and the pointer never outlives its target, even when a handler throws.
    Internal::SetAndRestore<const HsvColor*> pending(m_pendingHsv, &hsv);
    SetCurrentValue(ColorProperty(), ValueBox::Box(color));
    // An edit that maps to the colour already in effect (a hue change of a
    // grey) changes no Color, so nothing else would keep the new HSV.
    if (GetColor() == color)
        HsvColorPropertyKey().SetValue(*this, hsv);
}

void ColorPicker::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TemplatedControl::OnPropertyChanged(args);
    const PropertyBase* property = args.property;
    if (property == &ColorProperty()) {
        const Color oldColor = args.oldValue.Unbox<Color>();
        const Color newColor = args.newValue.Unbox<Color>();
        HsvColor hsv = HsvColor::FromColor(newColor);
        // The pending HSV is used only if it maps to exactly the colour that arrived. If a handler
        // sets another colour while the edit is still under way, that colour is converted from its
        // bytes instead.
        if (m_pendingHsv != nullptr && m_pendingHsv->ToColor() == newColor) {
            hsv = *m_pendingHsv;
        } else {
            // RGB loses the hue of a grey and the saturation of black.
            const HsvColor current = GetHsvColor();
            // Keeps the current hue for a grey, so a blue of hue 210 drained to grey returns to
            // blue when saturation is raised again. This test must run before the one for black:
            // black also converts with saturation 0, and restoring its saturation first would hide
            // that its hue is lost too.
            if (hsv.saturation == 0.0f)
                hsv.hue = current.hue;
            if (hsv.value == 0.0f)
                hsv.saturation = current.saturation;
        }
        // Joins the commit of Color: the parts follow in a later round, after
        // the handlers of "ColorChanged" have run.
        HsvColorPropertyKey().SetValue(*this, hsv);
        ColorChangedEventArgs changed(oldColor, newColor);
        RaiseEvent(ColorChangedEvent(), changed);
        // Color does not sync the parts itself; the change of HsvColor made above does that
        // through the test below.
        return;
    }
    // SyncParts reads all four: the colour itself, the meaning of the component inputs, the
    // component left to the colour slider, and whether the hex text shows alpha.
    if (property == &HsvColorProperty() || property == &ColorModelProperty() || property == &SpectrumComponentsProperty()
        || property == &IsAlphaEnabledProperty())
        SyncParts();
}

// ---- Template ----

void ColorPicker::OnTemplateChanging()
{
    TemplatedControl::OnTemplateChanging();
    // Until the next template is applied SyncParts finds no parts and returns at once, so property
    // changes in between do not write to the old ones.
    m_parts.reset();
}

void ColorPicker::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    // Shared, so that a method working on the parts can hold its own reference while a template
    // change resets m_parts. A part the template lacks stays null, and the code that uses it skips
    // it.
    auto parts = std::make_shared<Parts>();
    if (const std::shared_ptr<NameScope> scope = args.GetNameScope()) {
        parts->Spectrum = TemplatePartKey::Find<ColorSpectrum>(SpectrumPartName(), *scope);
        parts->ColorSlider = TemplatePartKey::Find<Slider>(ColorSliderPartName(), *scope);
        parts->AlphaSlider = TemplatePartKey::Find<Slider>(AlphaSliderPartName(), *scope);
        parts->ColorModelSelector = FindColorModelSelector(*scope);
        parts->HexInput = TemplatePartKey::Find<TextBox>(HexInputPartName(), *scope);
        parts->PreviousColorButton = TemplatePartKey::Find<ButtonBase>(PreviousColorButtonPartName(), *scope);
        parts->ComponentInputs[0] = TemplatePartKey::Find<NumericUpDown>(Component1InputPartName(), *scope);
        parts->ComponentInputs[1] = TemplatePartKey::Find<NumericUpDown>(Component2InputPartName(), *scope);
        parts->ComponentInputs[2] = TemplatePartKey::Find<NumericUpDown>(Component3InputPartName(), *scope);
        parts->ComponentInputs[3] = TemplatePartKey::Find<NumericUpDown>(AlphaInputPartName(), *scope);
    }
    // Stored before the sync, because SyncParts works on m_parts and not on this local.
    m_parts = parts;
    SubscribeParts(*parts);
    SyncParts();
}

void ColorPicker::SubscribeParts(const Parts& parts)
{
    // Shared wiring for the parts whose value is a property. A part reports changes of its other
    // properties too, so the handler filters for the one it was given, and then for changes that
    // count as user edits. The handler keeps a reference to the property, which must therefore
    // outlive the subscription, and a copy of onChanged, since the lambda passed in is gone by
    // then.
    const auto subscribeValue = [this](PropertyObject& part, const PropertyBase& property, auto onChanged) {
        part.EnsurePropertyApplicable(property);
        OwnTemplateSubscription(part.SubscribePropertyChanged(
            [this, &property, onChanged](const PropertyChangedEventArgs& change) {
                if (change.property != &property || !AcceptsPartEdit())
                    return;
                onChanged(change.newValue);
            }));
    };

    if (parts.Spectrum != nullptr) {
        subscribeValue(*parts.Spectrum, ColorSpectrum::HsvColorProperty(), [this](const ValueBox& value) {
            if (const HsvColor* hsv = ColorPickerUnbox<HsvColor>(value))
                OnSpectrumHsvColorChanged(*hsv);
        });
    }
    if (parts.ColorSlider != nullptr) {
        subscribeValue(*parts.ColorSlider, RangeBase::ValueProperty(), [this](const ValueBox& value) {
            if (const double* number = ColorPickerUnbox<double>(value))
                OnColorSliderValueChanged(*number);
        });
    }
    if (parts.AlphaSlider != nullptr) {
        subscribeValue(*parts.AlphaSlider, RangeBase::ValueProperty(), [this](const ValueBox& value) {
            if (const double* number = ColorPickerUnbox<double>(value))
                OnAlphaSliderValueChanged(*number);
        });
    }
    for (std::size_t index = 0; index < parts.ComponentInputs.size(); ++index) {
        if (parts.ComponentInputs[index] == nullptr)
            continue;
        // The index is captured by value and tells the handler which component changed: 0 to 2
        // follow the colour model, 3 is alpha.
        subscribeValue(*parts.ComponentInputs[index], RangeBase::ValueProperty(), [this, index](const ValueBox& value) {
            if (const double* number = ColorPickerUnbox<double>(value))
                OnComponentInputValueChanged(index, *number);
        });
    }
    SubscribeColorModelSelector(parts);

    // Text changes are not observed. The text is read on Enter or when focus leaves, so a
    // half-typed colour is neither applied nor marked invalid.
    if (parts.HexInput != nullptr) {
        OwnTemplateSubscription(parts.HexInput->SubscribeHandler(
            Control::KeyDownEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) { OnHexInputKeyDown(static_cast<KeyboardEventArgs&>(args)); },
            nullptr, ColorPickerPartHandlerPhases, false));
        OwnTemplateSubscription(parts.HexInput->SubscribeHandler(
            Control::LostFocusEvent(), [this](LogicalObject&, RoutedEventArgs&) { OnHexInputLostFocus(); }, nullptr,
            ColorPickerPartHandlerPhases, false));
    }
    if (parts.PreviousColorButton != nullptr) {
        OwnTemplateSubscription(parts.PreviousColorButton->SubscribeHandler(
            ButtonBase::ClickEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) { OnPreviousColorClick(args); }, nullptr,
            ColorPickerPartHandlerPhases, false));
    }
}

// ---- Picker to parts ----

void ColorPicker::SyncParts()
{
    // A write to a part can run code that changes the template and resets m_parts; this copy keeps
    // the parts alive until the sync is done.
    const std::shared_ptr<Parts> parts = m_parts;
    if (parts == nullptr)
        return;
    const std::shared_ptr<Visual> hold = GetSharedSelf();
    // AcceptsPartEdit refuses changes while this is set, including any value change that a new
    // range causes in a slider or input. The guard restores the earlier value, so a nested sync
    // does not clear the flag for the outer one.
    Internal::SetAndRestore updating(m_updatingParts, true);
    const HsvColor hsv = GetHsvColor();
    const ColorSpectrumComponents components = GetSpectrumComponents();
    // Each part is written in its own guarded step. The first exception is kept and rethrown at
    // the end, so a part that fails does not leave the later ones showing an old colour.
    std::exception_ptr failure;

    if (ColorSpectrum* spectrum = parts->Spectrum.get()) {
        Internal::CollectFirstException(failure, [&] {
            spectrum->SetCurrentValue(ColorSpectrum::ComponentsProperty(), ValueBox::Box(components));
            spectrum->SetCurrentValue(ColorSpectrum::HsvColorProperty(), ValueBox::Box(hsv));
        });
    }
    if (Slider* slider = parts->ColorSlider.get()) {
        Internal::CollectFirstException(failure, [&] {
            // The slider edits the component the spectrum leaves out: hue from 0 to 360 when the
            // spectrum shows saturation and value, otherwise value from 0 to 1.
            // OnColorSliderValueChanged makes the same choice when it reads the number back.
            const bool hue = components == ColorSpectrumComponents::SaturationValue;
            slider->SetMinimum(0.0);
            slider->SetMaximum(hue ? 360.0 : 1.0);
            slider->SetSmallChange(hue ? 1.0 : 0.01);
            slider->SetLargeChange(hue ? 10.0 : 0.1);
            // Written after the range, so that it meets the new limits: a hue of 210 would lie
            // outside an earlier maximum of 1.
            slider->SetCurrentValue(RangeBase::ValueProperty(), ValueBox::Box(static_cast<double>(hue ? hsv.hue : hsv.value)));
        });
    }
    if (Slider* slider = parts->AlphaSlider.get()) {
        Internal::CollectFirstException(failure, [&] {
            slider->SetMinimum(0.0);
            slider->SetMaximum(1.0);
            slider->SetSmallChange(0.01);
            slider->SetLargeChange(0.1);
            slider->SetCurrentValue(RangeBase::ValueProperty(), ValueBox::Box(static_cast<double>(hsv.alpha)));
        });
    }
    Internal::CollectFirstException(failure, [&] { SyncComponentInputs(*parts); });
    if (parts->ColorModelSelector != nullptr) {
        Internal::CollectFirstException(
            failure, [&] { SyncColorModelSelector(*parts->ColorModelSelector, GetColorModel()); });
    }
    if (TextBox* hexInput = parts->HexInput.get()) {
        Internal::CollectFirstException(
            failure, [&] { hexInput->SetText(ColorToHexString(GetColor(), GetIsAlphaEnabled())); });
    }
    // The hex text was just rewritten from Color, so a mark left by refused text no longer
    // applies. CommitHexInput relies on this order and sets its own result afterwards.
    SetPseudoClass("hexinvalid", false);
    Internal::RethrowIfFailed(failure);
}

void ColorPicker::SyncComponentInputs(const Parts& parts)
{
    const HsvColor hsv = GetHsvColor();
    const Color color = GetColor();
    const bool hsvModel = GetColorModel() == ColorModel::Hsv;
    // Collected here as well, so one failing input does not keep the others from their new range
    // and value.
    std::exception_ptr failure;
    for (std::size_t index = 0; index < parts.ComponentInputs.size(); ++index) {
        NumericUpDown* input = parts.ComponentInputs[index].get();
        if (input == nullptr)
            continue;
        // The range of a colour byte, which the RGB branch keeps; the other two branches replace
        // it.
        double maximum = 255.0;
        double value = 0.0;
        // Alpha is shown in percent under both colour models: 0.5 appears as 50.
        if (index == 3) {
            maximum = 100.0;
            value = static_cast<double>(hsv.alpha * 100.0f);
        } else if (hsvModel) {
            // Hue is shown in degrees as stored, saturation and value in percent: { 210, 0.25, 0.8
            // } appears as 210, 25 and 80. Index 3 was handled above, so the array is read at 0 to
            // 2.
            const float components[3] = { hsv.hue, hsv.saturation * 100.0f, hsv.value * 100.0f };
            maximum = index == 0 ? 360.0 : 100.0;
            value = static_cast<double>(components[index]);
        } else {
            const std::uint8_t bytes[3] = { color.r, color.g, color.b };
            value = static_cast<double>(bytes[index]);
        }
        Internal::CollectFirstException(failure, [&] {
            input->SetMinimum(0.0);
            input->SetMaximum(maximum);
            input->SetSmallChange(1.0);
            input->SetLargeChange(10.0);
            input->SetDecimalPlaces(0);
            input->SetCurrentValue(RangeBase::ValueProperty(), ValueBox::Box(value));
        });
    }
    Internal::RethrowIfFailed(failure);
}

// ---- Parts to picker ----

bool ColorPicker::AcceptsPartEdit() const
{
    // Refuses the changes SyncParts itself causes, and edits that arrive while the picker is
    // effectively disabled.
    return !m_updatingParts && ComputeIsEffectivelyEnabled();
}

void ColorPicker::OnSpectrumHsvColorChanged(const HsvColor& value)
{
    ApplyHsvColor(value);
}

void ColorPicker::OnColorSliderValueChanged(double value)
{
    // Starts from the current HSV and replaces one component, so the others keep their full
    // precision instead of passing through bytes.
    HsvColor hsv = GetHsvColor();
    if (GetSpectrumComponents() == ColorSpectrumComponents::SaturationValue)
        hsv.hue = static_cast<float>(value);
    else
        hsv.value = static_cast<float>(value);
    ApplyHsvColor(hsv);
}

void ColorPicker::OnAlphaSliderValueChanged(double value)
{
    // A template may still contain the alpha slider when alpha is off; its changes are then
    // ignored.
    if (!GetIsAlphaEnabled())
        return;
    HsvColor hsv = GetHsvColor();
    hsv.alpha = static_cast<float>(value);
    ApplyHsvColor(hsv);
}

void ColorPicker::OnComponentInputValueChanged(std::size_t index, double value)
{
    if (index == 3) {
        if (!GetIsAlphaEnabled())
            return;
        HsvColor hsv = GetHsvColor();
        // Turns the percentage back into a fraction, the reverse of SyncComponentInputs: 40
        // becomes 0.4.
        hsv.alpha = static_cast<float>(value / 100.0);
        ApplyHsvColor(hsv);
        return;
    }
    if (GetColorModel() == ColorModel::Rgb) {
        // An RGB edit changes one byte of Color and bypasses HSV, so the other two channels keep
        // their exact bytes. OnPropertyChanged then derives the new HSV, keeping the hue if the
        // result is a grey.
        Color color = GetColor();
        // Index 3 has already returned, so the index is 0, 1 or 2 here.
        std::uint8_t* const channels[3] = { &color.r, &color.g, &color.b };
        *channels[index] = ColorPickerByteFromInput(value);
        SetCurrentValue(ColorProperty(), ValueBox::Box(color));
        return;
    }
    // Under the HSV model the inputs hold degrees and percentages, so hue is taken as it is and
    // the other two are divided by 100: a saturation of 25 becomes 0.25.
    HsvColor hsv = GetHsvColor();
    if (index == 0)
        hsv.hue = static_cast<float>(value);
    else if (index == 1)
        hsv.saturation = static_cast<float>(value / 100.0);
    else
        hsv.value = static_cast<float>(value / 100.0);
    ApplyHsvColor(hsv);
}

void ColorPicker::OnPreviousColorClick(RoutedEventArgs& args)
{
    const std::shared_ptr<Parts> parts = m_parts;
    // Click events bubble, so one from a button nested inside the part arrives here too. Only a
    // click whose source is the part itself counts.
    if (parts == nullptr || parts->PreviousColorButton == nullptr
        || args.GetSource() != static_cast<LogicalObject*>(parts->PreviousColorButton.get()))
        return;
    const std::optional<Color> previous = GetPreviousColor();
    if (previous.has_value() && ComputeIsEffectivelyEnabled())
        SetCurrentValue(ColorProperty(), ValueBox::Box(*previous));
    // Marked as handled even when there was no previous colour or the picker was disabled, because
    // the click belonged to this button either way.
    args.SetHandled();
}

// ---- Hexadecimal text ----

bool ColorPicker::TryApplyHexText(std::string_view text)
{
    VerifyOwnerThread(*this);
    if (!ComputeIsEffectivelyEnabled())
        return false;
    // Text that does not parse returns false with Color untouched. True means the text named a
    // colour, not that Color changed.
    const std::optional<Color> color = TryParseColorHexString(text);
    if (!color.has_value())
        return false;
    const std::shared_ptr<Visual> hold = GetSharedSelf();
    // Compared with the colour after coercion. With alpha off and opaque red in effect,
    // "#80FF0000" leaves Color unchanged, and the sync then rewrites the input as "#FF0000".
    const Color oldColor = GetColor();
    SetCurrentValue(ColorProperty(), ValueBox::Box(*color));
    // Text naming the colour already in effect changes no property; the input
    // must still show it in canonical letters and lose its invalid state.
    if (GetColor() == oldColor)
        SyncParts();
    return true;
}

bool ColorPicker::CommitHexInput()
{
    VerifyOwnerThread(*this);
    const std::shared_ptr<Parts> parts = m_parts;
    if (parts == nullptr || parts->HexInput == nullptr || !ComputeIsEffectivelyEnabled())
        return false;
    const bool applied = TryApplyHexText(parts->HexInput->GetText());
    // Must follow the attempt, since a successful one can run SyncParts, which clears the mark.
    // Refused text stays in the input with the mark set, so the user can correct it.
    SetPseudoClass("hexinvalid", !applied);
    return applied;
}

void ColorPicker::OnHexInputKeyDown(KeyboardEventArgs& args)
{
    switch (args.GetKey()) {
    case Key::Enter:
    case Key::NumpadEnter:
        CommitHexInput();
        // Handled whether or not the text was accepted, so Enter in the hex input does not also
        // act on something around the picker.
        args.SetHandled();
        return;
    case Key::Escape: {
        const std::shared_ptr<Parts> parts = m_parts;
        if (parts == nullptr || parts->HexInput == nullptr)
            return;
        // Escape is consumed only when there is something to undo. The first press restores the
        // text; the next finds it unedited and unmarked and is left unhandled for whatever
        // surrounds the picker. The comparison is exact, so "#ff0000" counts as an edit of
        // "#FF0000".
        const bool edited = parts->HexInput->GetText() != ColorToHexString(GetColor(), GetIsAlphaEnabled());
        if (!HasPseudoClass("hexinvalid") && !edited)
            return;
        SyncParts();
        args.SetHandled();
        return;
    }
    default:
        return;
    }
}

void ColorPicker::OnHexInputLostFocus()
{
    // Focus lost while the parts are being written is no commit by the user. Otherwise leaving the
    // input commits it as Enter does; unedited text names the colour already in effect, so Color
    // does not change and the finer HSV survives.
    if (m_updatingParts)
        return;
    CommitHexInput();
}

} // namespace Tovalin
