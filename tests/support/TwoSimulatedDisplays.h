#pragma once

#include "tovalin/platform/win32/compat/ConfigurationTesting.h"

#include <vector>

namespace Tovalin::Testing {

// The layer's virtual desktop of the tests that cross displays: a 100 %
// primary display of 1920 × 1080 pixels ("\\.\DISPLAY1") and, to its right, a
// 150 % one of 2880 × 1620 ("\\.\DISPLAY2"). With a taskbar, the left one's
// work area ends 40 pixels above its bottom.
inline std::vector<Win32Compat::Testing::SimulatedDisplay> TwoSimulatedDisplays(bool withTaskbar = false)
{
    Win32Compat::Testing::SimulatedDisplay left;
    left.deviceName = u"\\\\.\\DISPLAY1";
    left.monitorRect = RECT { 0, 0, 1920, 1080 };
    left.workRect = RECT { 0, 0, 1920, withTaskbar ? 1040 : 1080 };
    left.primary = true;
    Win32Compat::Testing::SimulatedDisplay right;
    right.deviceName = u"\\\\.\\DISPLAY2";
    right.monitorRect = right.workRect = RECT { 1920, 0, 4800, 1620 };
    right.dpiX = right.dpiY = 144;
    return { left, right };
}

inline void SetTwoSimulatedDisplays(bool withTaskbar = false)
{
    Win32Compat::Testing::SetDisplays(TwoSimulatedDisplays(withTaskbar));
}

} // namespace Tovalin::Testing
