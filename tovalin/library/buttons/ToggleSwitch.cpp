/*
 * Narrows the toggle button to two states and passes the state on to a track part that draws it. A
 * click flips IsChecked through OnToggle, and the base class then calls OnIsCheckedChanged, which
 * copies the value to the track.
 */
#include "tovalin/library/buttons/ToggleSwitch.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/library/buttons/ToggleSwitchTrack.h"
#include "tovalin/tree/NameScope.h"

#include <stdexcept>

namespace Tovalin {
namespace {

const TemplatePartKey& ToggleSwitchTrackPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ToggleSwitchTrack>("PART_SwitchTrack", true);
    return key;
}

} // namespace

ToggleSwitch::ToggleSwitch() = default;

ToggleSwitch::~ToggleSwitch() = default;

StringInternerId ToggleSwitch::SwitchTrackPartName() { return ToggleSwitchTrackPartKey().name; }

void ToggleSwitch::OnToggle()
{
    // The empty state is never produced, and IsThreeState is not consulted.
    SetCurrentValue(IsCheckedProperty(), ValueBox::Box(std::optional<bool>(!GetIsChecked())));
}

void ToggleSwitch::OnIsCheckedChanged()
{
    ToggleButton::OnIsCheckedChanged();
    // Before a template is applied there is no track; OnApplyTemplate then hands over the state
    // reached so far.
    if (m_track != nullptr)
        m_track->SetIsChecked(GetIsChecked());
}

void ToggleSwitch::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ToggleButton::OnApplyTemplate(args);
    m_track = GetTemplatePart<ToggleSwitchTrack>(args, ToggleSwitchTrackPartKey());
    m_track->SetIsChecked(GetIsChecked());
}

void ToggleSwitch::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    ToggleButton::VisitTemplatePartNames(visitor);
    visitor(ToggleSwitchTrackPartKey().CheckedByControl());
}

Control::ControlThemeKey ToggleSwitch::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ToggleSwitch));
}

std::shared_ptr<AutomationPeer> ToggleSwitch::OnCreateAutomationPeer()
{
    return CreateToggleAutomationPeer(*this, AutomationControlType::ToggleSwitch, "ToggleSwitch");
}

} // namespace Tovalin
