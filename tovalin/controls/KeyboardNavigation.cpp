/*
 * Keeps the Tab and arrow-key settings of controls as attached properties, with static accessors
 * to read and write them. Each property is registered when its accessor is first called and kept
 * in a function-local static, so later calls return the same object. Settings that name another
 * control pass through GetControl and SetControl, which convert between the caller's shared
 * pointer and the stored weak one. The code only stores and answers values; it moves no focus
 * itself.
 */
#include "tovalin/controls/KeyboardNavigation.h"

#include "tovalin/controls/Control.h"

namespace Tovalin {

namespace {

// Shared by the remembered element and the four arrow targets. The default is an empty weak
// pointer, so GetControl answers null for a control on which nothing was set.
const KeyboardNavigation::ControlProperty* RegisterNavigationReference(const char* name)
{
    return KeyboardNavigation::ControlProperty::Register(name, StyledPropertyMetadata<std::weak_ptr<Control>>(std::weak_ptr<Control> {}));
}

} // namespace

const AttachedProperty<KeyboardNavigation, Control, bool>& KeyboardNavigation::IsTabStopProperty()
{
    // The static initialiser runs once, even if several threads make the first call together, so
    // the name is registered a single time.
    static const auto* property = AttachedProperty<KeyboardNavigation, Control, bool>::Register(
        "IsTabStop", StyledPropertyMetadata<bool>(true));
    return *property;
}

const AttachedProperty<KeyboardNavigation, Control, std::int32_t>& KeyboardNavigation::TabIndexProperty()
{
    static const auto* property = AttachedProperty<KeyboardNavigation, Control, std::int32_t>::Register(
        "TabIndex", StyledPropertyMetadata<std::int32_t>(0).SetValidator([](const std::int32_t& value) {
            // Zero has to pass, as it is the property's own default; -1 does not.
            return value >= 0;
        }));
    return *property;
}

const AttachedProperty<KeyboardNavigation, Control, KeyboardNavigationMode>&
KeyboardNavigation::TabNavigationProperty()
{
    // With Continue as the default, a container that says nothing leaves its descendants in the
    // enclosing Tab order.
    static const auto* property = AttachedProperty<KeyboardNavigation, Control, KeyboardNavigationMode>::Register(
        "TabNavigation", StyledPropertyMetadata<KeyboardNavigationMode>(KeyboardNavigationMode::Continue));
    return *property;
}

const KeyboardNavigation::ControlProperty& KeyboardNavigation::TabOnceActiveElementProperty()
{
    static const auto* property = RegisterNavigationReference("TabOnceActiveElement");
    return *property;
}

const KeyboardNavigation::ControlProperty& KeyboardNavigation::LeftNavigationTargetProperty()
{
    // Each direction is independent: making B the right target of A gives B no left target. Two
    // controls may name each other, which strong references would turn into an ownership cycle.
    static const auto* property = RegisterNavigationReference("LeftNavigationTarget");
    return *property;
}

const KeyboardNavigation::ControlProperty& KeyboardNavigation::RightNavigationTargetProperty()
{
    static const auto* property = RegisterNavigationReference("RightNavigationTarget");
    return *property;
}

const KeyboardNavigation::ControlProperty& KeyboardNavigation::UpNavigationTargetProperty()
{
    static const auto* property = RegisterNavigationReference("UpNavigationTarget");
    return *property;
}

const KeyboardNavigation::ControlProperty& KeyboardNavigation::DownNavigationTargetProperty()
{
    static const auto* property = RegisterNavigationReference("DownNavigationTarget");
    return *property;
}

bool KeyboardNavigation::GetIsTabStop(const Control& control)
{
    return control.GetValue<bool>(IsTabStopProperty());
}

void KeyboardNavigation::SetIsTabStop(Control& control, bool value)
{
    control.SetValue<bool>(IsTabStopProperty(), value);
}

std::int32_t KeyboardNavigation::GetTabIndex(const Control& control)
{
    return control.GetValue<std::int32_t>(TabIndexProperty());
}

void KeyboardNavigation::SetTabIndex(Control& control, std::int32_t value)
{
    // Nothing is checked here; a negative value is left to the validator registered with
    // TabIndexProperty.
    control.SetValue<std::int32_t>(TabIndexProperty(), value);
}

KeyboardNavigationMode KeyboardNavigation::GetTabNavigation(const Control& control)
{
    return control.GetValue<KeyboardNavigationMode>(TabNavigationProperty());
}

void KeyboardNavigation::SetTabNavigation(Control& control, KeyboardNavigationMode value)
{
    control.SetValue<KeyboardNavigationMode>(TabNavigationProperty(), value);
}

std::shared_ptr<Control> KeyboardNavigation::GetTabOnceActiveElement(const Control& control)
{
    return GetControl(control, TabOnceActiveElementProperty());
}

void KeyboardNavigation::SetTabOnceActiveElement(Control& control, const std::shared_ptr<Control>& element)
{
    SetControl(control, TabOnceActiveElementProperty(), element);
}

std::shared_ptr<Control> KeyboardNavigation::GetUpNavigationTarget(const Control& control)
{
    // The arrow targets have named getters only; to set one, pass its property to SetControl.
    return GetControl(control, UpNavigationTargetProperty());
}

std::shared_ptr<Control> KeyboardNavigation::GetDownNavigationTarget(const Control& control)
{
    return GetControl(control, DownNavigationTargetProperty());
}

std::shared_ptr<Control> KeyboardNavigation::GetLeftNavigationTarget(const Control& control)
{
    return GetControl(control, LeftNavigationTargetProperty());
}

std::shared_ptr<Control> KeyboardNavigation::GetRightNavigationTarget(const Control& control)
{
    return GetControl(control, RightNavigationTargetProperty());
}

std::shared_ptr<Control> KeyboardNavigation::GetControl(const Control& control, const ControlProperty& property)
{
    // Locking tests and takes ownership in one step, so a non-null result stays alive as long as
    // the caller holds it. Null does not tell an unset property from an element that has died.
    return control.GetValue<std::weak_ptr<Control>>(property).lock();
}

void KeyboardNavigation::SetControl(Control& control, const ControlProperty& property,
    const std::shared_ptr<Control>& value)
{
    // Null is stored as an empty weak pointer, not by clearing the property. The caller must keep
    // the element alive elsewhere, since this reference does not.
    control.SetValue<std::weak_ptr<Control>>(property, std::weak_ptr<Control>(value));
}

} // namespace Tovalin
