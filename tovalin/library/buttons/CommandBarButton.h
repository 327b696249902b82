#pragma once

#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/buttons/CommandBarButtonBase.h"

namespace Tovalin {

class CommandBarButton;
extern template class CommandBarButtonBase<Button, CommandBarButton>;

// A button of a command bar or toolbar: an icon and a short label, which a
// compact button hides. A click opens its flyout as a Button does.
class CommandBarButton : public CommandBarButtonBase<Button, CommandBarButton> {
public:
    CommandBarButton();
    ~CommandBarButton() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
