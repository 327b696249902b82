/*
 * Keeps a button's checked state and shows it. A click runs OnToggle, which writes the next
 * IsChecked value; the resulting property change comes back through OnPropertyChanged, which
 * refreshes the pseudo-classes and marks, runs the OnIsCheckedChanged hook and raises the event
 * for the new state. Setting the property directly takes the same path, without the click. The
 * template parts are held weakly in m_parts and refilled by OnApplyTemplate, so UpdateToggleState
 * locks them on each pass and skips the missing ones. ToggleSwitch shares both properties under
 * stricter validators.
 */
#include "tovalin/library/buttons/ToggleButton.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/controls/ManagedPseudoClasses.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/tree/NameScope.h"

#include <array>

namespace Tovalin {
namespace {

// In the order the parts are looked up, updated and reported.
const std::array<TemplatePartKey, 4>& ToggleButtonPartKeys()
{
    // The position of a key must match the Part enum, because one index serves both this array and
    // m_parts: CheckMarkPart is 2 and picks "PART_CheckMark".
    static const std::array<TemplatePartKey, 4> keys {
        TemplatePartKey::Make<Control>("PART_Root", false),
        TemplatePartKey::Make<Control>("PART_Indicator", false),
        TemplatePartKey::Make<Control>("PART_CheckMark", false),
        TemplatePartKey::Make<Control>("PART_IndeterminateMark", false),
    };
    return keys;
}

// "pressed" comes from the button's own IsPressed; "focus" stays with the button.
ManagedPseudoClasses ToggleButtonMirroredClasses(bool isPressed)
{
    return ManagedPseudoClasses(isPressed, false);
}

} // namespace

// No template has been applied yet, so this first pass marks just the button itself with its
// starting state.
ToggleButton::ToggleButton() { UpdateToggleState(); }

ToggleButton::~ToggleButton() = default;

// Properties and events

const StyledProperty<std::optional<bool>>& ToggleButton::IsCheckedProperty()
{
    // The switch's owner entry is added in the same first call, so it is in
    // place before any switch reads the property.
    static const auto& property = []() -> const StyledProperty<std::optional<bool>>& {
        constexpr PropertyFlags flags { .AffectsRender = true, .DefaultBindingMode = 1 };
        const auto* registered = StyledProperty<std::optional<bool>>::Register<ToggleButton>(
            "IsChecked", StyledPropertyMetadata<std::optional<bool>>(std::optional<bool>(false), flags));
        // On a switch the validator refuses an empty value, so the indeterminate state exists for
        // other toggle buttons but not there.
        registered->AddOwner<ToggleSwitch>(
            StyledPropertyMetadata<std::optional<bool>>(std::optional<bool>(false), flags)
                .SetValidator([](const std::optional<bool>& value) { return value.has_value(); }),
            &typeid(ToggleButton));
        return *registered;
    }();
    return property;
}

const StyledProperty<bool>& ToggleButton::IsThreeStateProperty()
{
    static const auto& property = []() -> const StyledProperty<bool>& {
        const auto* registered
            = StyledProperty<bool>::Register<ToggleButton>("IsThreeState", StyledPropertyMetadata<bool>(false));
        // The validator accepts only false: a switch cannot be made three-state.
        registered->AddOwner<ToggleSwitch>(
            StyledPropertyMetadata<bool>(false).SetValidator([](const bool& value) { return !value; }),
            &typeid(ToggleButton));
        return *registered;
    }();
    return property;
}

RoutedEvent<ToggleButton, RoutedEventArgs>* ToggleButton::CheckedEvent()
{
    static auto* const event
        = RoutedEvent<ToggleButton, RoutedEventArgs>::Register("ToggleButton.Checked", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ToggleButton, RoutedEventArgs>* ToggleButton::UncheckedEvent()
{
    static auto* const event
        = RoutedEvent<ToggleButton, RoutedEventArgs>::Register("ToggleButton.Unchecked", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<ToggleButton, RoutedEventArgs>* ToggleButton::IndeterminateEvent()
{
    static auto* const event = RoutedEvent<ToggleButton, RoutedEventArgs>::Register(
        "ToggleButton.Indeterminate", RoutingStrategies::Bubble);
    return event;
}

StringInternerId ToggleButton::RootPartName() { return ToggleButtonPartKeys()[RootPart].name; }

StringInternerId ToggleButton::IndicatorPartName() { return ToggleButtonPartKeys()[IndicatorPart].name; }

StringInternerId ToggleButton::CheckMarkPartName() { return ToggleButtonPartKeys()[CheckMarkPart].name; }

StringInternerId ToggleButton::IndeterminateMarkPartName() { return ToggleButtonPartKeys()[IndeterminateMarkPart].name; }

std::optional<bool> ToggleButton::GetIsCheckedValue() const
{
    return GetValue<std::optional<bool>>(IsCheckedProperty());
}

bool ToggleButton::GetIsChecked() const { return GetIsCheckedValue().value_or(false); }

void ToggleButton::SetIsChecked(std::optional<bool> value) { SetValue(IsCheckedProperty(), value); }

void ToggleButton::SetIsThreeState(bool value) { SetValue(IsThreeStateProperty(), value); }

// Clicking

void ToggleButton::PerformClick()
{
    // A disabled button neither toggles nor raises its click.
    if (!ComputeIsEffectivelyEnabled())
        return;
    // A Checked or Unchecked handler may drop the last other reference.
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    // Toggling comes first, so that Click handlers already read the new state.
    OnToggle();
    ButtonBase::PerformClick();
}

void ToggleButton::OnToggle()
{
    const std::optional<bool> current = GetIsCheckedValue();
    std::optional<bool> next = false;
    // With three states the cycle is false, true, empty, false; with two it is false, true, false.
    // An empty value goes to false in either mode, which is how a two-state button set to
    // indeterminate by code leaves that state.
    if (current == false)
        next = true;
    else if (current == true && GetValue<bool>(IsThreeStateProperty()))
        next = std::nullopt;
    SetCurrentValue(IsCheckedProperty(), ValueBox::Box(std::move(next)));
}

// A hook for derived classes; there is nothing to do at this level.
void ToggleButton::OnIsCheckedChanged() { }

void ToggleButton::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ButtonBase::OnPropertyChanged(args);
    // Properties are compared by address, which works because IsCheckedProperty hands out the same
    // registered object each time.
    if (args.property != &IsCheckedProperty())
        return;
    UpdateToggleState();
    OnIsCheckedChanged();
    // The event follows the value carried by this change, not the current one, since the hook just
    // above may have set IsChecked again. A value that does not unbox is reported as
    // indeterminate, like an empty one.
    const std::optional<bool>* state = args.newValue.TryUnbox<std::optional<bool>>();
    RoutedEvent<ToggleButton, RoutedEventArgs>* event = IndeterminateEvent();
    if (state != nullptr && state->has_value())
        event = **state ? CheckedEvent() : UncheckedEvent();
    // An unobserved toggle builds no route.
    if (!HasEventHandlers(event))
        return;
    RoutedEventArgs routed;
    RaiseEvent(event, routed);
}

// State mirroring

void ToggleButton::UpdateToggleState()
{
    ApplyToggleStateTo(*this);
    // The locked pointers are kept for the whole method, so a part that was live in the loop is
    // still live when its visibility is set below.
    std::shared_ptr<Control> parts[PartCount];
    for (std::size_t index = 0; index < PartCount; ++index) {
        parts[index] = m_parts[index].lock();
        if (parts[index] != nullptr)
            ApplyToggleStateTo(*parts[index]);
    }
    const std::optional<bool> state = GetIsCheckedValue();
    // At most one mark shows: true shows the check mark, empty shows the indeterminate mark, and
    // false hides both.
    if (parts[CheckMarkPart] != nullptr)
        parts[CheckMarkPart]->SetIsVisible(state == true);
    if (parts[IndeterminateMarkPart] != nullptr)
        parts[IndeterminateMarkPart]->SetIsVisible(!state.has_value());
}

void ToggleButton::ApplyToggleStateTo(Control& target)
{
    // IsChecked and IsPressed are read afresh here, so callers need not pass the state, and a
    // target gets whatever holds at the time of the call.
    target.UpdateCheckedPseudoClasses(*this, GetIsCheckedValue(), ToggleButtonMirroredClasses(GetIsPressed()));
}

void ToggleButton::OnPseudoClassChanged(std::string_view name, bool isSet)
{
    ButtonBase::OnPseudoClassChanged(name, isSet);
    // The nested pass this starts on the button itself finds nothing to change.
    if (ToggleButtonMirroredClasses(false).Contains(name))
        UpdateToggleState();
}

// Template

void ToggleButton::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ButtonBase::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    const std::array<TemplatePartKey, 4>& keys = ToggleButtonPartKeys();
    for (std::size_t index = 0; index < PartCount; ++index) {
        // A missing scope or part empties its slot, so elements of an earlier template stop being
        // updated.
        m_parts[index] = scope != nullptr ? TemplatePartKey::Find<Control>(keys[index], *scope) : nullptr;
    }
    // The new parts have seen none of the earlier changes and are brought up to the current state
    // here.
    UpdateToggleState();
}

void ToggleButton::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ButtonBase::VisitTemplatePartNames(visitor);
    for (const TemplatePartKey& key : ToggleButtonPartKeys())
        visitor(key.CheckedByControl());
}

Control::ControlThemeKey ToggleButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ToggleButton));
}

std::shared_ptr<AutomationPeer> ToggleButton::OnCreateAutomationPeer()
{
    return CreateToggleAutomationPeer(*this, AutomationControlType::Button, "ToggleButton");
}

} // namespace Tovalin
