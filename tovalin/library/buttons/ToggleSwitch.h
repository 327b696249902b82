#pragma once

#include "tovalin/library/buttons/ToggleButton.h"

#include <memory>

namespace Tovalin {

class ToggleSwitchTrack;

// A two-state toggle button drawn as an on/off switch: its required
// "PART_SwitchTrack" part draws the track and the thumb from IsChecked.
class ToggleSwitch : public ToggleButton {
public:
    ToggleSwitch();
    ~ToggleSwitch() override;

    static StringInternerId SwitchTrackPartName();

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
    void OnToggle() override;
    void OnIsCheckedChanged() override;

private:
    // Held strongly: the track keeps drawing the state it was last given.
    std::shared_ptr<ToggleSwitchTrack> m_track;
};

} // namespace Tovalin
