#include "tovalin/services/LocalizationManager.h"

#include <utility>

namespace Tovalin {

void LocalizationManager::SetSystemCulture(std::string culture)
{
    if (culture.empty())
        culture = defaultCulture;
    if (culture == systemCulture)
        return;
    systemCulture = std::move(culture);
    if (followSystem)
        SelectEffectiveCulture(true);
}

void LocalizationManager::SetCulture(std::string culture)
{
    if (culture.empty()) {
        if (followSystem && explicitCulture.empty()) {
            SelectEffectiveCulture(false);
            return;
        }
        followSystem = true;
        explicitCulture.clear();
        SelectEffectiveCulture(true);
        return;
    }
    if (!followSystem && explicitCulture == culture)
        return;
    followSystem = false;
    explicitCulture = std::move(culture);
    SelectEffectiveCulture(true);
}

void LocalizationManager::UseSystemCulture()
{
    SetCulture({});
}

void LocalizationManager::ReselectCulture()
{
    SelectEffectiveCulture(true);
}

std::string LocalizationManager::Translate(std::string_view key, const MessageArguments&) const
{
    // No catalog is loaded into this manager, so every key answers as itself.
    return std::string(key);
}

Subscription LocalizationManager::SubscribeCultureChanged(std::function<void()> callback)
{
    return cultureChanged.Connect(std::move(callback));
}

const std::string& LocalizationManager::RequestedCulture() const
{
    if (followSystem)
        return systemCulture;
    return explicitCulture.empty() ? defaultCulture : explicitCulture;
}

void LocalizationManager::SelectEffectiveCulture(bool notify)
{
    // Without catalogs the requested culture is served as it is.
    const std::string& requested = RequestedCulture();
    std::string selected = requested.empty() ? defaultCulture : requested;
    if (selected == effectiveCulture)
        return;
    effectiveCulture = std::move(selected);
    if (notify)
        cultureChanged.Emit();
}

} // namespace Tovalin
