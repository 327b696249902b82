/*
 * Holds a number and its limits as styled properties whose validators and coercers come from
 * RangeRules. A change of Value arrives in OnPropertyChanged, is unpacked into typed arguments and
 * goes to the virtual OnValueChanged, which raises the bubbling event. Derived controls can
 * therefore react in their override without registering a handler. The step sizes are only stored
 * here.
 */
#include "tovalin/library/ranges/RangeBase.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/ranges/RangeRules.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

namespace Tovalin {

namespace {

// Value is bound two-way unless a binding says otherwise.
constexpr PropertyFlags RangeBaseValueFlags { .DefaultBindingMode = 1 };

} // namespace

RangeBase::RangeBase() = default;

RangeBase::~RangeBase()
{
    // Runs after the derived destructor, so derived overrides can no longer be reached from here.
    // A derived class that needs them detaches in its own destructor, as ProgressRing does.
    DetachTemplate();
}

const StyledProperty<double>& RangeBase::MinimumProperty()
{
    static const auto& property
        = *StyledProperty<double>::Register<RangeBase>("Minimum", RangeRules::Finite(0.0, ArrangeAndRenderFlags));
    return property;
}

const StyledProperty<double>& RangeBase::MaximumProperty()
{
    // A Maximum of -5 with a Minimum of 0 takes effect as 0. The dependency names the property
    // that this coercion reads.
    static const auto& property = *StyledProperty<double>::Register<RangeBase>("Maximum",
        RangeRules::Maximum(100.0, ArrangeAndRenderFlags, MinimumProperty()), RangeRules::DependsOn(MinimumProperty()));
    return property;
}

const StyledProperty<double>& RangeBase::ValueProperty()
{
    // Unlike Minimum and Maximum, Value is given no arrange or render flag here; a derived control
    // learns of a change through OnValueChanged.
    static const auto& property = *StyledProperty<double>::Register<RangeBase>("Value",
        RangeRules::Value(0.0, RangeBaseValueFlags, MinimumProperty(), MaximumProperty()),
        RangeRules::DependsOn(MinimumProperty(), MaximumProperty()));
    return property;
}

const StyledProperty<double>& RangeBase::SmallChangeProperty()
{
    static const auto& property = *StyledProperty<double>::Register<RangeBase>(
        "SmallChange", RangeRules::FiniteNonNegative(1.0, RenderFlags));
    return property;
}

const StyledProperty<double>& RangeBase::LargeChangeProperty()
{
    static const auto& property = *StyledProperty<double>::Register<RangeBase>(
        "LargeChange", RangeRules::FiniteNonNegative(10.0, RenderFlags));
    return property;
}

RoutedEvent<RangeBase, RangeValueChangedEventArgs>* RangeBase::ValueChangedEvent()
{
    static auto* const event = RoutedEvent<RangeBase, RangeValueChangedEventArgs>::Register(
        "RangeBase.ValueChanged", RoutingStrategies::Bubble);
    return event;
}

double RangeBase::GetMinimum() const { return GetValue<double>(MinimumProperty()); }
double RangeBase::GetMaximum() const { return GetValue<double>(MaximumProperty()); }
double RangeBase::GetValue() const { return GetValue<double>(ValueProperty()); }
double RangeBase::GetSmallChange() const { return GetValue<double>(SmallChangeProperty()); }
double RangeBase::GetLargeChange() const { return GetValue<double>(LargeChangeProperty()); }
void RangeBase::SetMinimum(double value) { SetValue(MinimumProperty(), value); }
void RangeBase::SetMaximum(double value) { SetValue(MaximumProperty(), value); }
void RangeBase::SetValue(double value) { SetValue(ValueProperty(), value); }
void RangeBase::SetSmallChange(double value) { SetValue(SmallChangeProperty(), value); }
void RangeBase::SetLargeChange(double value) { SetValue(LargeChangeProperty(), value); }

void RangeBase::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    TemplatedControl::OnPropertyChanged(args);
    // This test must come before the unboxing below, which is right only for a property that holds
    // a double.
    if (args.property != &ValueProperty())
        return;
    RangeValueChangedEventArgs changed(args.oldValue.Unbox<double>(), args.newValue.Unbox<double>());
    OnValueChanged(changed);
}

void RangeBase::OnValueChanged(RangeValueChangedEventArgs& args)
{
    // Looking for handlers first avoids routing an event that nobody would receive.
    auto* event = ValueChangedEvent();
    if (HasEventHandlers(event))
        RaiseEvent(event, args);
}

Control::ControlThemeKey RangeBase::GetStyleKey() const
{
    // Derived controls replace this key to be themed by their own type; one that doesn't shares
    // the theme of RangeBase.
    return ControlThemeKey::ForType(typeid(RangeBase));
}

std::shared_ptr<AutomationPeer> RangeBase::OnCreateAutomationPeer()
{
    // Derived controls inherit this general Custom peer unless they override the method.
    return CreateRangeAutomationPeer(*this, AutomationControlType::Custom, "RangeBase", false);
}

} // namespace Tovalin
