#pragma once

#include "tovalin/library/buttons/ButtonBase.h"

#include <string>

namespace Tovalin {

// A button that opens its NavigateUri through the launcher of its window
// when clicked, unless it has a command, which then runs instead. The
// address goes to the launcher as it is: it is the application's own.
class HyperlinkButton : public ButtonBase {
public:
    HyperlinkButton();
    ~HyperlinkButton() override;

    static const StyledProperty<std::string>& NavigateUriProperty();

    std::string GetNavigateUri() const;
    void SetNavigateUri(std::string value);

    void PerformClick() override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
