#pragma once

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/platform/win32/compat/Monitors.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/runtime/Signal.h"

#include <optional>
#include <string>
#include <vector>

namespace Tovalin::Platform::Win32 {

// The monitors of the desktop, read afresh on every query, and a signal when
// the display configuration may have changed. UI thread only: the change
// notifications arrive through a hidden window owned by the creating thread.
class Win32DisplayService final : public IDisplayService {
public:
    Win32DisplayService();
    ~Win32DisplayService() override;

    Win32DisplayService(const Win32DisplayService&) = delete;
    Win32DisplayService& operator=(const Win32DisplayService&) = delete;

    bool IsSupported() override;
    std::vector<PlatformDisplay> GetDisplays() override;
    std::optional<PlatformDisplay> GetPrimaryDisplay() override;
    std::optional<PlatformDisplay> FindDisplay(std::string displayId) override;
    std::optional<DisplayPosition> GetDisplayAtCursor() override;
    Subscription ConnectDisplaysChanged(std::function<void()> callback) override;

private:
    static LRESULT WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;

    HWND m_window = nullptr; // null when it could not be created: no change notifications then
    Signal<> m_displaysChanged;
};

// The entry the display service lists for one monitor; none when the
// monitor cannot be read. For the desktop services that report per display.
// A display id: the monitor's device name in UTF-8, compared exactly.
std::string DisplayIdFromDeviceName(const WCHAR (&deviceName)[CCHDEVICENAME]);

std::optional<PlatformDisplay> DescribeDisplayMonitor(HMONITOR monitor);

} // namespace Tovalin::Platform::Win32
