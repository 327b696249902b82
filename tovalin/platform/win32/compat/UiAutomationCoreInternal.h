#pragma once

// Between the recording UI Automation core and the module table, which
// hands its notification function out through GetProcAddress.

#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

namespace Win32Compat::Detail {

UiaRaiseNotificationEventFunction UiaNotificationProcedure();

// Hears every raised event beside the log (the desktop's accessibility bus):
// an automation event with `property` 0, a property change with the event
// UIA_AutomationPropertyChangedEventId and its new value, a structure change
// with UIA_StructureChangedEventId, a notification with UIA_NotificationEventId,
// its processing in `property` and its text. Called on the raising thread, holding no
// lock of the core; null stops it.
using UiaEventListener = void (*)(
    IRawElementProviderSimple* provider, EVENTID event, PROPERTYID property, const VARIANT* newValue);
void SetUiaEventListener(UiaEventListener listener);

} // namespace Win32Compat::Detail
