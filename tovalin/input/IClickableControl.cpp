#include "tovalin/input/IClickableControl.h"

// RoutedEvent's owner check casts from LogicalObject, which must be complete here.
#include "tovalin/tree/LogicalObject.h"

namespace Tovalin {

RoutedEvent<IClickableControl, RoutedEventArgs>* IClickableControl::ClickEvent()
{
    static auto* const event
        = RoutedEvent<IClickableControl, RoutedEventArgs>::Register("ButtonBase.Click", RoutingStrategies::Bubble);
    return event;
}

} // namespace Tovalin
