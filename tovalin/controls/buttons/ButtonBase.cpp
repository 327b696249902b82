/*
 * Feeds routed pointer presses and releases into a button's click tracker and raises the click
 * event when the tracker reports a completed click. The handlers belong to the class, so they
 * receive the button as an argument and keep the press state in its own m_click. PerformClick
 * reaches the same RaiseClick from code.
 */
#include "tovalin/controls/buttons/ButtonBase.h"

#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

ButtonBase::ButtonBase() { RegisterClassHandlers(); }

ButtonBase::~ButtonBase() = default;

RoutedEvent<IClickableControl, RoutedEventArgs>* ButtonBase::ClickEvent() { return IClickableControl::ClickEvent(); }

void ButtonBase::PerformClick()
{
    if (ComputeIsEffectivelyEnabled())
        RaiseClick();
}

void ButtonBase::RaiseClick()
{
    RoutedEventArgs args;
    RaiseEvent(ClickEvent(), args);
}

void ButtonBase::RegisterClassHandlers()
{
    // The static's initializer runs once, at the first construction, so later buttons do not
    // register the handlers again and one release raises one click.
    static const bool registered = [] {
        Visual::PointerPressedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) {
                button.m_click.OnPressed(args, button.ComputeIsEffectivelyEnabled());
            },
            RoutingStrategies::Bubble);
        Visual::PointerReleasedEvent()->RegisterClassHandler<ButtonBase>(
            [](ButtonBase& button, PointerEventArgs& args) {
                if (button.m_click.OnReleased(args, button))
                    button.RaiseClick();
            },
            RoutingStrategies::Bubble);
        return true;
    }();
    (void)registered;
}

Control::ControlThemeKey ButtonBase::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(ButtonBase));
}

} // namespace Tovalin
