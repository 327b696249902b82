/*
 * Lets automation clients read, write and watch a KeyGestureBox through the text form of its
 * gesture. Reads go straight to the live owner. A write passes the enabled, read-only, parse and
 * clear checks in turn before its single property write. Changes of the owner's gesture or
 * read-only flag come back through OnOwnerPropertyChanged as automation events.
 */
#include "tovalin/automation/KeyGestureBoxPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/automation/AutomationPropertyId.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"

#include <stdexcept>

namespace Tovalin {

namespace {

// A box that holds no KeyGesture becomes empty text, so a change event can be raised whatever the
// old or new value was.
std::string KeyGestureBoxPeerTextOf(const ValueBox& value)
{
    const KeyGesture* gesture = value.TryUnbox<KeyGesture>();
    return gesture != nullptr ? gesture->ToString() : std::string {};
}

bool KeyGestureBoxPeerBoolOf(const ValueBox& value)
{
    const bool* flag = value.TryUnbox<bool>();
    return flag != nullptr && *flag;
}

} // namespace

KeyGestureBoxPeer::KeyGestureBoxPeer(KeyGestureBox& owner)
    : ValueAutomationPeer(owner, AutomationControlType::Edit, "KeyGestureBox")
{
}

bool KeyGestureBoxPeer::IsReadOnly() const { return RequireValueOwner().GetIsReadOnly(); }

std::string KeyGestureBoxPeer::GetValue() const { return RequireValueOwner().GetGesture().ToString(); }

void KeyGestureBoxPeer::SetValue(std::string text)
{
    ThrowIfNotEnabled();
    KeyGestureBox& box = RequireValueOwner();
    if (box.GetIsReadOnly())
        throw std::invalid_argument("Shortcut input is read-only.");
    // Empty text skips the parser and leaves this default-constructed gesture to the clear check
    // below.
    KeyGesture gesture;
    if (!text.empty() && !KeyGesture::TryParse(text, gesture))
        throw std::invalid_argument("Invalid shortcut.");
    // Tests the parsed result rather than the text, so text that parses to an empty gesture also
    // counts as clearing.
    if (gesture.IsEmpty() && !box.GetIsClearEnabled())
        throw std::invalid_argument("Clearing this shortcut is disabled.");
    // A current value keeps a binding of the gesture in place, and ends any recording.
    box.SetCurrentValue(KeyGestureBox::GestureProperty(), ValueBox::Box(KeyGesture(gesture)));
}

void KeyGestureBoxPeer::OnOwnerPropertyChanged(const PropertyChangedEventArgs& args)
{
    ControlAutomationPeer::OnOwnerPropertyChanged(args);
    if (args.property == &KeyGestureBox::GestureProperty()) {
        RaiseValueChanged(KeyGestureBoxPeerTextOf(args.oldValue), KeyGestureBoxPeerTextOf(args.newValue));
    } else if (args.property == &KeyGestureBox::IsReadOnlyProperty()) {
        RaisePropertyChangedEvent(AutomationPropertyId::ValueIsReadOnly,
            AutomationValue::FromBool(KeyGestureBoxPeerBoolOf(args.oldValue)),
            AutomationValue::FromBool(KeyGestureBoxPeerBoolOf(args.newValue)));
    }
}

std::shared_ptr<AutomationPeer> CreateKeyGestureBoxAutomationPeer(KeyGestureBox& owner)
{
    return std::make_shared<KeyGestureBoxPeer>(owner);
}

} // namespace Tovalin
