#pragma once

#include "tovalin/controls/Border.h"

namespace Tovalin {

// The line between groups of menu items: a border one unit high whose
// brush and margins come from its theme. It never takes the focus, so a menu's
// keyboard and pointer selection pass over it.
class MenuSeparator : public Border {
public:
    MenuSeparator();
    ~MenuSeparator() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
