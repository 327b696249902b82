#pragma once

#include "tovalin/input/GestureSettings.h"
#include "tovalin/input/PointerType.h"
#include "tovalin/platform/PlatformColorValues.h"
#include "tovalin/runtime/Subscription.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace Tovalin {

// The system settings the framework follows: colours, locale.
class IPlatformSettings {
public:
    virtual ~IPlatformSettings() = default;

    virtual PlatformColorValues GetColorValues() = 0;
    virtual Subscription ConnectColorValuesChanged(std::function<void(const PlatformColorValues&)> callback) = 0;
    virtual std::string GetLocaleName() { return {}; }
    // Whether colour values are available yet; a platform that reads them asynchronously answers false at first.
    virtual bool HasValues() { return true; }
    // Asks for the values to be read again; the returned handle ends the request when destroyed.
    virtual Subscription RequestRefresh(std::function<void()> completed)
    {
        completed = nullptr;
        return {};
    }
    // The modifier bytes that stand for the five key-modifier roles, in role
    // order; the base answer is Windows': Ctrl for the primary command, word
    // and document-end navigation, nothing for the other two.
    virtual std::array<std::uint8_t, 5> GetKeyModifierRoles() { return { 2, 2, 0, 0, 2 }; }
    // The gesture thresholds of a kind of pointer; the base answer is the defaults.
    virtual GestureSettings GetInputSettings(PointerType /*type*/) { return {}; }
};

} // namespace Tovalin
