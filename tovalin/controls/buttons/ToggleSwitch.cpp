/*
 * Keeps a switch and the track in its template showing the same checked value. A toggle writes
 * IsChecked, and OnIsCheckedChanged passes the value on to the track once a template has supplied
 * one. Applying a template pushes the current value, so a change made before that is not lost.
 */
#include "tovalin/controls/buttons/ToggleSwitch.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/buttons/ToggleSwitchTrack.h"
#include "tovalin/tree/NameScope.h"

#include <stdexcept>

namespace Tovalin {
namespace {

// Declared optional and as any visual, so that a missing or mistyped track fails
// in OnApplyTemplate with the switch's own message.
const TemplatePartKey& ToggleSwitchTrackPartKey()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Visual>("PART_SwitchTrack", false);
    return key;
}

} // namespace

ToggleSwitch::ToggleSwitch() = default;

ToggleSwitch::~ToggleSwitch() = default;

StringInternerId ToggleSwitch::SwitchTrackPartName() { return ToggleSwitchTrackPartKey().name; }

void ToggleSwitch::OnToggle()
{
    // The negation gives a plain bool, so a toggle stores true or false and never an empty
    // optional.
    SetCurrentValue(IsCheckedProperty(), ValueBox::Box(std::optional<bool>(!GetIsChecked())));
}

void ToggleSwitch::OnIsCheckedChanged()
{
    ToggleButton::OnIsCheckedChanged();
    // The track is null until the first template is applied; OnApplyTemplate catches up then.
    if (m_track != nullptr)
        m_track->SetIsChecked(GetIsChecked());
}

void ToggleSwitch::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    ToggleButton::OnApplyTemplate(args);
    const std::shared_ptr<NameScope> scope = args.GetNameScope();
    std::shared_ptr<ToggleSwitchTrack> track
        = scope != nullptr ? TemplatePartKey::Find<ToggleSwitchTrack>(ToggleSwitchTrackPartKey(), *scope) : nullptr;
    // Throwing before m_track is assigned leaves the previous track in place when a template lacks
    // a usable one.
    if (track == nullptr)
        throw std::logic_error("Required template part is missing or has a different type: PART_SwitchTrack");
    m_track = std::move(track);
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
