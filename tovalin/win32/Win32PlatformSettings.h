#pragma once

#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/runtime/Signal.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin::Platform::Win32 {

// The user's Windows settings the framework follows. Every getter reads the
// system again; the caches only tell Refresh whether anything changed. UI
// thread only. It has no window: the window procedures of the framework's
// windows, which hear Windows' setting broadcasts, call Refresh.
class Win32PlatformSettings final : public IPlatformSettings {
public:
    Win32PlatformSettings() = default;
    ~Win32PlatformSettings() override;

    Win32PlatformSettings(const Win32PlatformSettings&) = delete;
    Win32PlatformSettings& operator=(const Win32PlatformSettings&) = delete;

    PlatformColorValues GetColorValues() override;
    Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback) override;
    PlatformInputSettings GetInputSettings(std::int32_t pointerDeviceKind) override;
    PlatformAccessibilitySettings GetAccessibilitySettings() override;
    Subscription ConnectAccessibilitySettingsChanged(
        std::function<void(const PlatformAccessibilitySettings&)> callback) override;
    std::string GetLocaleName() override;

    // Reads the colour values and accessibility settings again and raises
    // each signal whose values changed (both on the first call). A throwing
    // handler propagates to the caller.
    void Refresh();

private:
    PlatformColorValues m_colorValues;
    bool m_hasColorValues = false;
    PlatformAccessibilitySettings m_accessibilitySettings;
    bool m_hasAccessibilitySettings = false;
    Signal<const PlatformColorValues&> m_colorValuesChanged;
    Signal<const PlatformAccessibilitySettings&> m_accessibilitySettingsChanged;
};

} // namespace Tovalin::Platform::Win32
