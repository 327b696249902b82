#pragma once

// The system's configuration as the layer simulates it: displays and DPI,
// metrics, the screen's device context, the registry, user-interface
// settings, the locale, power requests and the session.

#include "tovalin/platform/win32/compat/DeviceContext.h"
#include "tovalin/platform/win32/compat/HighDpi.h"
#include "tovalin/platform/win32/compat/Locale.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/PowerApi.h"
#include "tovalin/platform/win32/compat/Registry.h"
#include "tovalin/platform/win32/compat/SystemMetrics.h"
#include "tovalin/platform/win32/compat/SystemParameters.h"
#include "tovalin/platform/win32/compat/WtsApi.h"
