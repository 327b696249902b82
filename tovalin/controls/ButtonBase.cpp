/*
 * Turns a left press followed by a release over the control into a click event. Class handlers
 * pass bubbling pointer events to the instance, where m_isPressed ties a release to its press.
 * RaiseClick is also open to code, and it checks neither the pressed nor the enabled state.
 */
#include "tovalin/controls/ButtonBase.h"

#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

ButtonBase::ButtonBase() { RegisterClassHandlers(); }

ButtonBase::~ButtonBase() = default;

RoutedEvent<ButtonBase, RoutedEventArgs>* ButtonBase::ClickEvent()
{
    static auto* const event = RoutedEvent<ButtonBase, RoutedEventArgs>::Register("ButtonBase.Click", RoutingStrategies::Bubble);
    return event;
}

void ButtonBase::RaiseClick()
{
    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args);
}

void ButtonBase::RegisterClassHandlers()
{
    // The static's initialiser runs once, for the first button constructed; otherwise each new
    // button would register another pair of handlers for the whole class.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) { button.OnPointerPressed(args); },
            RoutingStrategies::Bubble);
        Visual::PointerReleasedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) { button.OnPointerReleased(args); },
            RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

// A click needs the press and the release on the button; a press that
// another handler took starts nothing.
void ButtonBase::OnPointerPressed(PointerEventArgs& args)
{
    if (args.IsHandled() || args.GetButton() != PointerButton::Left || !ComputeIsEffectivelyEnabled())
        return;
    m_isPressed = true;
    args.SetHandled();
}

void ButtonBase::OnPointerReleased(PointerEventArgs& args)
{
    if (!m_isPressed || args.GetButton() != PointerButton::Left)
        return;
    // Cleared before the position test, so a release outside also ends the press, and before the
    // click, so click handlers see IsPressed as false.
    m_isPressed = false;
    Point local;
    if (!TryTransformPointFromRoot(args.GetPosition(), local) || !GetLocalBounds().Contains(local))
        return;
    args.SetHandled();
    RaiseClick();
}

Control::ControlThemeKey ButtonBase::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ButtonBase));
}

} // namespace Tovalin
