#pragma once

#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/runtime/Signal.h"

#include <functional>
#include <string>
#include <string_view>

namespace Tovalin {

// Decides which culture the user interface speaks and turns message keys into text.
// Owner-thread only: the application checks the thread before forwarding here.
class LocalizationManager {
public:
    LocalizationManager() = default;

    // An empty name stands for "en". Reselects only while following the system culture.
    void SetSystemCulture(std::string culture);
    // An empty name returns to the system culture.
    void SetCulture(std::string culture);
    void UseSystemCulture();
    // Selects the effective culture again, notifying when it changed.
    void ReselectCulture();

    const std::string& CurrentCulture() const { return effectiveCulture; }
    // Never fails: answers the key itself when no catalog knows it.
    std::string Translate(std::string_view key, const MessageArguments& arguments) const;
    Subscription SubscribeCultureChanged(std::function<void()> callback);

private:
    const std::string& RequestedCulture() const;
    void SelectEffectiveCulture(bool notify);

    std::string defaultCulture = "en";
    std::string systemCulture = "en";
    std::string explicitCulture;
    bool followSystem = true;
    std::string effectiveCulture = "en";
    Signal<> cultureChanged;
};

} // namespace Tovalin
