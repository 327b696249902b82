#pragma once

#include "tovalin/library/buttons/ToggleButton.h"

#include <string>

namespace Tovalin {

// A toggle button of a group in which at most one member is checked. With a
// "GroupName" the group is every button of that name under the same logical
// root; without one, the buttons without a name that share its logical parent.
// A click never unchecks a radio button.
class RadioButton : public ToggleButton {
public:
    RadioButton();
    ~RadioButton() override;

    static const StyledProperty<std::string>& GroupNameProperty();

    std::string GetGroupName() const;
    void SetGroupName(std::string value);

    bool IsInSameGroup(const RadioButton& other) const;
    void UncheckOthersInGroup();

    void OnPropertyChanged(const PropertyChangedEventArgs& args) override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnToggle() override;
    void OnIsCheckedChanged() override;

private:
    // Set while this button unchecks its group, and while another member
    // unchecks it, so that neither starts a walk of its own.
    bool m_isUpdatingGroup = false;
};

} // namespace Tovalin
