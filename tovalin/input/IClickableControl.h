#pragma once

#include "tovalin/tree/RoutedEvent.h"
#include "tovalin/tree/RoutedEventArgs.h"

namespace Tovalin {

// A control that can be clicked from code as a pointer click would click it
// (a button raises its click event and executes its command).
class IClickableControl {
public:
    virtual ~IClickableControl() = default;
    virtual void PerformClick() = 0;

    // "ButtonBase.Click" (bubble), raised on a button when it is clicked. It
    // is declared with the interface so that layers below the buttons (the
    // title bar's caption buttons) can hear clicks without knowing the classes.
    static RoutedEvent<IClickableControl, RoutedEventArgs>* ClickEvent();
};

} // namespace Tovalin
