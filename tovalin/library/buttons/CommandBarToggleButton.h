#pragma once

#include "tovalin/library/buttons/CommandBarButtonBase.h"
#include "tovalin/library/buttons/ToggleButton.h"

namespace Tovalin {

class CommandBarToggleButton;
extern template class CommandBarButtonBase<ToggleButton, CommandBarToggleButton>;

// A toggle button of a command bar or toolbar: an icon and a short label,
// which a compact button hides. A click toggles IsChecked as a ToggleButton
// does.
class CommandBarToggleButton : public CommandBarButtonBase<ToggleButton, CommandBarToggleButton> {
public:
    CommandBarToggleButton();
    ~CommandBarToggleButton() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
