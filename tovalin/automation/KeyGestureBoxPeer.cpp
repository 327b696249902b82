#include "tovalin/automation/KeyGestureBoxPeer.h"

#include "tovalin/automation/AutomationPeerFactories.h"
#include "tovalin/controls/pickers/KeyGestureBox.h"

#include <stdexcept>

namespace Tovalin {

KeyGestureBoxPeer::KeyGestureBoxPeer(KeyGestureBox& owner) noexcept : ControlAutomationPeer(owner) {}

KeyGestureBox& KeyGestureBoxPeer::RequireBox() const
{
    Control* owner = TryGetOwner();
    if (owner == nullptr)
        throw std::runtime_error("The automation element is no longer available.");
    return static_cast<KeyGestureBox&>(*owner);
}

bool KeyGestureBoxPeer::IsReadOnly() const { return RequireBox().GetIsReadOnly(); }

std::string KeyGestureBoxPeer::GetValue() const { return RequireBox().GetGesture().ToString(); }

void KeyGestureBoxPeer::SetValue(const std::string& text)
{
    KeyGestureBox& box = RequireBox();
    if (!box.ComputeIsEffectivelyEnabled())
        throw std::runtime_error("The automation element is not enabled.");
    if (box.GetIsReadOnly())
        throw std::invalid_argument("Shortcut input is read-only.");
    KeyGesture gesture;
    if (!text.empty() && !KeyGesture::TryParse(text, gesture))
        throw std::invalid_argument("Invalid shortcut.");
    if (gesture.IsEmpty() && !box.GetIsClearEnabled())
        throw std::invalid_argument("Clearing this shortcut is disabled.");
    box.SetCurrentValue(KeyGestureBox::GestureProperty(), ValueBox::Box(KeyGesture(gesture)));
}

std::shared_ptr<AutomationPeer> CreateKeyGestureBoxAutomationPeer(KeyGestureBox& owner)
{
    return std::make_shared<KeyGestureBoxPeer>(owner);
}

} // namespace Tovalin
