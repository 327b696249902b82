#include "tovalin/library/buttons/RadioButton.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace Tovalin {
namespace {

// Every live radio button, in order of construction. Entered from the
// constructor, before any shared owner exists, so the entries are plain
// pointers; a group walk turns them into weak references first. Never
// destroyed, so a button that dies during static destruction still finds it.
// Buttons of other threads' windows enter it too, hence the lock.
std::vector<RadioButton*>& RadioButtonRegistry()
{
    static auto* const registry = new std::vector<RadioButton*>;
    return *registry;
}

std::mutex& RadioButtonRegistryMutex()
{
    static auto* const mutex = new std::mutex;
    return *mutex;
}

} // namespace

RadioButton::RadioButton()
{
    const std::lock_guard lock(RadioButtonRegistryMutex());
    std::vector<RadioButton*>& registry = RadioButtonRegistry();
    if (std::find(registry.begin(), registry.end(), this) == registry.end())
        registry.push_back(this);
}

RadioButton::~RadioButton()
{
    const std::lock_guard lock(RadioButtonRegistryMutex());
    std::vector<RadioButton*>& registry = RadioButtonRegistry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

const StyledProperty<std::string>& RadioButton::GroupNameProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<RadioButton>(
        "GroupName", StyledPropertyMetadata<std::string>(std::string {}));
    return property;
}

std::string RadioButton::GetGroupName() const { return GetValue<std::string>(GroupNameProperty()); }

void RadioButton::SetGroupName(std::string value) { SetValue(GroupNameProperty(), std::move(value)); }

bool RadioButton::IsInSameGroup(const RadioButton& other) const
{
    const std::string groupName = GetGroupName();
    if (!groupName.empty())
        return other.GetGroupName() == groupName && other.GetLogicalRoot() == GetLogicalRoot();
    const LogicalObject* parent = GetLogicalParent();
    return parent != nullptr && other.GetGroupName().empty() && other.GetLogicalParent() == parent;
}

// Each uncheck raises "ToggleButton.Unchecked", whose handlers may create or
// destroy radio buttons: the walk goes over a snapshot of weak references,
// holds each member while it is unchecked and passes over the dead.
void RadioButton::UncheckOthersInGroup()
{
    std::vector<std::weak_ptr<LogicalObject>> members;
    {
        const std::lock_guard lock(RadioButtonRegistryMutex());
        members.reserve(RadioButtonRegistry().size());
        for (RadioButton* button : RadioButtonRegistry()) {
            if (button != nullptr && button != this)
                members.push_back(button->weak_from_this());
        }
    }
    const std::shared_ptr<LogicalObject> keepAlive = weak_from_this().lock();
    Internal::SetAndRestore<bool> updating(m_isUpdatingGroup, true);
    for (const std::weak_ptr<LogicalObject>& weak : members) {
        const std::shared_ptr<LogicalObject> locked = weak.lock();
        auto* member = static_cast<RadioButton*>(locked.get());
        if (member == nullptr || !IsInSameGroup(*member) || !member->GetIsChecked())
            continue;
        Internal::SetAndRestore<bool> memberUpdating(member->m_isUpdatingGroup, true);
        member->SetCurrentValue(IsCheckedProperty(), ValueBox::Box(std::optional<bool>(false)));
    }
}

void RadioButton::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ToggleButton::OnPropertyChanged(args);
    if (args.property == &GroupNameProperty() && GetIsChecked())
        UncheckOthersInGroup();
}

void RadioButton::OnToggle()
{
    if (GetIsChecked())
        return;
    SetCurrentValue(IsCheckedProperty(), ValueBox::Box(std::optional<bool>(true)));
}

void RadioButton::OnIsCheckedChanged()
{
    ToggleButton::OnIsCheckedChanged();
    if (!m_isUpdatingGroup && GetIsChecked())
        UncheckOthersInGroup();
}

Control::ControlThemeKey RadioButton::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(RadioButton));
}

std::shared_ptr<AutomationPeer> RadioButton::OnCreateAutomationPeer() { return CreateRadioButtonAutomationPeer(*this); }

} // namespace Tovalin
