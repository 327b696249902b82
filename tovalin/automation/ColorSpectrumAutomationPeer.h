#pragma once

#include "tovalin/automation/ValueAutomationPeer.h"

#include <string>

namespace Tovalin {

class ColorSpectrum;

// The spectrum's colour as "#AARRGGBB" text, which a client may also write
// (six or eight hexadecimal digits).
class ColorSpectrumAutomationPeer final : public ValueAutomationPeer<ColorSpectrum> {
public:
    explicit ColorSpectrumAutomationPeer(ColorSpectrum& owner);

    bool IsReadOnly() const override;
    std::string GetValue() const override;
    // Throws AutomationElementNotEnabledException, std::invalid_argument "A
    // color value must contain RRGGBB or AARRGGBB hexadecimal digits." or
    // AutomationElementNotAvailableException, in that order of checks; the
    // colour is then unchanged.
    void SetValue(std::string text) override;

protected:
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;
};

} // namespace Tovalin
