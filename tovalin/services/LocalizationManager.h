#pragma once

#include "tovalin/runtime/MessageArguments.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/services/localization/MessageCatalog.h"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Tovalin {

class AssetManager;
class AssetUri;

// Decides which culture the user interface speaks and turns message keys into text.
// Owner-thread only: the application checks the thread before forwarding here.
class LocalizationManager {
public:
    LocalizationManager() = default;

    // Loads every ".json" catalog directly in the folder; a file that fails to
    // parse is skipped. Errors of listing and opening propagate.
    void LoadCatalogs(const AssetManager& assets, const AssetUri& folder);

    // An empty name stands for "en". Reselects only while following the system culture.
    void SetSystemCulture(std::string culture);
    // An empty name returns to the system culture.
    void SetCulture(std::string culture);
    void UseSystemCulture();
    // Selects the effective culture again, notifying when it changed.
    void ReselectCulture();

    const std::string& CurrentCulture() const { return effectiveCulture; }
    // The platform's user locale as last reported ("en" when none was).
    const std::string& SystemCulture() const { return systemCulture; }
    // Never fails: answers the key itself when no catalog knows it.
    std::string Translate(std::string_view key, const MessageArguments& arguments) const;
    Subscription SubscribeCultureChanged(std::function<void()> callback);
    const MessageCatalog* FindCatalog(std::string_view culture) const;

private:
    const std::string& RequestedCulture() const;
    std::string SelectCulture() const;
    void SelectEffectiveCulture(bool notify);
    const std::string* SmallestCatalogCulture(std::string_view language) const;

    std::string defaultCulture = "en";
    std::string systemCulture = "en";
    std::string explicitCulture;
    bool followSystem = true;
    std::string effectiveCulture = "en";
    std::unordered_map<std::string, MessageCatalog> catalogs;
    Signal<> cultureChanged;
};

} // namespace Tovalin
