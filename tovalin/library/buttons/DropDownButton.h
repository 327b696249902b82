#pragma once

#include "tovalin/library/buttons/Button.h"

namespace Tovalin {

// A button drawn with a chevron that opens its flyout; it behaves exactly
// like a Button and differs only in its style key and automation class.
class DropDownButton : public Button {
public:
    DropDownButton();
    ~DropDownButton() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
