#include "tovalin/input/IClickableControl.h"

namespace Tovalin {

RoutedEvent<IClickableControl, RoutedEventArgs>* IClickableControl::ClickEvent()
{
    static auto* const event
        = RoutedEvent<IClickableControl, RoutedEventArgs>::Register("ButtonBase.Click", RoutingStrategies::Bubble);
    return event;
}

} // namespace Tovalin
