#pragma once

// Between the recording UI Automation core and the module table, which
// hands its notification function out through GetProcAddress.

#include "tovalin/platform/win32/compat/UIAutomationCoreApi.h"

namespace Win32Compat::Detail {

UiaRaiseNotificationEventFunction UiaNotificationProcedure();

} // namespace Win32Compat::Detail
