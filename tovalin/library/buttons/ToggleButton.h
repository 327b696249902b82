#pragma once

#include "tovalin/library/buttons/ButtonBase.h"

#include <memory>
#include <optional>

namespace Tovalin {

// A button whose click moves a checked state: checked, unchecked or, when
// IsChecked holds no value, indeterminate. Every change of the state shows as
// pseudo-classes on the button and its parts, runs OnIsCheckedChanged and
// raises "ToggleButton.Checked", "ToggleButton.Unchecked" or
// "ToggleButton.Indeterminate".
class ToggleButton : public ButtonBase {
public:
    ToggleButton();
    ~ToggleButton() override;

    static const StyledProperty<std::optional<bool>>& IsCheckedProperty();
    static const StyledProperty<bool>& IsThreeStateProperty();

    static RoutedEvent<ToggleButton, RoutedEventArgs>* CheckedEvent();
    static RoutedEvent<ToggleButton, RoutedEventArgs>* UncheckedEvent();
    static RoutedEvent<ToggleButton, RoutedEventArgs>* IndeterminateEvent();

    static StringInternerId RootPartName();
    static StringInternerId IndicatorPartName();
    static StringInternerId CheckMarkPartName();
    static StringInternerId IndeterminateMarkPartName();

    std::optional<bool> GetIsCheckedValue() const;
    // The indeterminate state reads as false.
    bool GetIsChecked() const;
    void SetIsChecked(std::optional<bool> value);
    void SetIsThreeState(bool value);

    // Toggles first, then clicks as every button does.
    void PerformClick() override;

    // Mirrors the state onto the button and every live part.
    void UpdateToggleState();
    void ApplyToggleStateTo(Control& target);

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;
    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnPseudoClassChanged(std::string_view name, bool isSet) override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;

    // Virtual operations ToggleButton adds, in slot order.
    // Writes the next IsChecked for a click, with SetCurrentValue so that the
    // value's source stays in place.
    virtual void OnToggle();
    // Runs after each IsChecked change, once the pseudo-classes are updated
    // and before the routed event is raised.
    virtual void OnIsCheckedChanged();

private:
    enum Part : std::size_t { RootPart, IndicatorPart, CheckMarkPart, IndeterminateMarkPart, PartCount };

    std::weak_ptr<Control> m_parts[PartCount];
};

} // namespace Tovalin
