#pragma once

#include "tovalin/library/buttons/ToggleButton.h"

#include <memory>

namespace Tovalin {

// A toggle button shown as a box beside its content. It behaves exactly as a
// ToggleButton (three states when IsThreeState is set); only its theme key and
// its automation type are its own.
class CheckBox : public ToggleButton {
public:
    CheckBox();
    ~CheckBox() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
