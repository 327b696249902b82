#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IValueProvider.h"

#include <string>

namespace Tovalin {

class ColorSpectrum;

// The spectrum's colour as "#AARRGGBB" text, which a client may also write
// (six or eight hexadecimal digits).
class ColorSpectrumAutomationPeer final : public ControlAutomationPeer, public IValueProvider {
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
    std::string GetClassNameCore() const override;
    void OnOwnerPropertyChanged(const PropertyChangedEventArgs& args) override;

private:
    ColorSpectrum& RequireSpectrum() const;
};

} // namespace Tovalin
