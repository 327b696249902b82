#pragma once

#include "tovalin/automation/ValueAutomationPeer.h"

#include <string>

namespace Tovalin {

class ColorPicker;

// A colour picker as a group whose value is its colour in hexadecimal text:
// "#RRGGBB", or "#AARRGGBB" while alpha is enabled.
class ColorPickerAutomationPeer final : public ValueAutomationPeer<ColorPicker> {
public:
    explicit ColorPickerAutomationPeer(ColorPicker& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws AutomationElementNotEnabledException, AutomationElementNotAvailableException
    // or std::invalid_argument "A color value must contain RRGGBB or AARRGGBB
    // hexadecimal digits.", in that order of checks; the colour is then unchanged.
    void SetValue(std::string text) override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
