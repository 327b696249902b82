#pragma once

#include "tovalin/runtime/PlatformColorValues.h"
#include "tovalin/platform/PlatformInputSettings.h"
#include "tovalin/platform/PlatformSettingsRecords.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

// The user's system settings the framework follows: theme and accent colours,
// input thresholds, text and accessibility settings, shortcut modifiers and
// locale.
class IPlatformSettings {
public:
    virtual ~IPlatformSettings() = default;

    virtual PlatformColorValues GetColorValues() = 0;
    virtual Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback) = 0;
    // The thresholds for a kind of pointer device; the base answer is the defaults.
    virtual PlatformInputSettings GetInputSettings(std::int32_t /*pointerDeviceKind*/) { return {}; }
    virtual PlatformTextSettings GetTextSettings() { return {}; }
    virtual Subscription ConnectTextSettingsChanged(std::function<void()> callback)
    {
        callback = nullptr;
        return {};
    }
    virtual PlatformAccessibilitySettings GetAccessibilitySettings()
    {
        PlatformAccessibilitySettings settings;
        settings.HighContrast = GetColorValues().ThemeKind == PlatformThemeKind::HighContrast;
        return settings;
    }
    virtual Subscription ConnectAccessibilitySettingsChanged(
        std::function<void(const PlatformAccessibilitySettings&)> callback)
    {
        callback = nullptr;
        return {};
    }
    virtual std::string GetLocaleName() { return {}; }
    // The base answer is Windows': Control for the primary command, word and
    // document-end navigation, nothing for line and vertical document navigation.
    virtual PlatformModifierRoles GetModifierRoles() { return { 2, 2, 0, 0, 2 }; }
    // Whether colour values are available yet; a platform that reads them asynchronously answers false at first.
    virtual bool HasValues() { return true; }
    // Asks for the values to be read again; the returned handle ends the request when destroyed.
    virtual Subscription RequestRefresh(std::function<void()> completed)
    {
        completed = nullptr;
        return {};
    }
};

} // namespace Tovalin
