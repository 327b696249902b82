#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IValueProvider.h"

#include <string>

namespace Tovalin {

class ColorPicker;

// A colour picker as a group whose value is its colour in hexadecimal text:
// "#RRGGBB", or "#AARRGGBB" while alpha is enabled.
class ColorPickerAutomationPeer final : public ControlAutomationPeer, public IValueProvider {
public:
    explicit ColorPickerAutomationPeer(ColorPicker& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws AutomationElementNotEnabledException, AutomationElementNotAvailableException
    // or std::invalid_argument "A color value must contain RRGGBB or AARRGGBB
    // hexadecimal digits.", in that order of checks; the colour is then unchanged.
    void SetValue(std::string text) override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override;
    std::string GetClassNameCore() const override;
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    ColorPicker& RequirePicker() const;
};

} // namespace Tovalin
