#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/ranges/RangeValueChangedEventArgs.h"
#include "tovalin/tree/RoutedEvent.h"

namespace Tovalin {

// The base of controls that show or edit one number inside a range. It keeps
// the effective Minimum <= Value <= Maximum by coercion and turns every change
// of the effective Value into OnValueChanged and "RangeBase.ValueChanged".
// Draws nothing and handles no input; only derived controls construct it.
class RangeBase : public TemplatedControl {
public:
    ~RangeBase() override;

    // Properties
    static const StyledProperty<double>& MinimumProperty();
    static const StyledProperty<double>& MaximumProperty();
    static const StyledProperty<double>& ValueProperty();
    static const StyledProperty<double>& SmallChangeProperty();
    static const StyledProperty<double>& LargeChangeProperty();
    static RoutedEvent<RangeBase, RangeValueChangedEventArgs>* ValueChangedEvent();

    double GetMinimum() const;
    double GetMaximum() const;
    double GetValue() const;
    double GetSmallChange() const;
    double GetLargeChange() const;
    void SetMinimum(double value);
    void SetMaximum(double value);
    void SetValue(double value);
    void SetSmallChange(double value);
    void SetLargeChange(double value);

    using TemplatedControl::GetValue;
    using TemplatedControl::SetValue;

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    RangeBase();

    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;

    // Virtual operations RangeBase adds, in slot order.
    // Sees every effective change of Value; overrides call this version,
    // which raises "RangeBase.ValueChanged" when a handler would hear it.
    virtual void OnValueChanged(RangeValueChangedEventArgs& args);
};

} // namespace Tovalin
