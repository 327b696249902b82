/*
 * Keeps one message catalog per culture, settles which culture the interface uses, and turns keys
 * into text. The state has two sides: the culture asked for, from the system or set explicitly,
 * and the effective culture, which is what the loaded catalogs can serve. Loading and the setters
 * change the inputs and then go through SelectEffectiveCulture, which alone reassigns the
 * effective culture and tells subscribers. Translate only reads this state.
 */
#include "tovalin/services/LocalizationManager.h"

#include "tovalin/runtime/CultureNames.h"
#include "tovalin/services/AssetManager.h"

#include <utility>

namespace Tovalin {

namespace {

constexpr std::string_view CatalogExtension = ".json";

bool HasCatalogExtension(std::string_view name) noexcept
{
    // The match is case-sensitive, so en.JSON is not taken for a catalog.
    return name.ends_with(CatalogExtension);
}

// pt-BR.json gives pt-BR, en_us.json gives en-US; a name that does not normalize gives none.
std::string CultureFromFileName(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!HasCatalogExtension(name))
        return {};
    return NormalizeCultureNameOrEmpty(name.substr(0, name.size() - CatalogExtension.size()));
}

} // namespace

void LocalizationManager::LoadCatalogs(const AssetManager& assets, const AssetUri& folder)
{
    bool loaded = false;
    for (const AssetUri& uri : assets.Enumerate(folder, false)) {
        if (!HasCatalogExtension(uri.Path()))
            continue;
        const std::optional<Asset> asset = assets.TryOpen(uri);
        if (!asset || asset->IsEmpty())
            continue;
        try {
            const std::string_view bytes(reinterpret_cast<const char*>(asset->Data()), asset->Size());
            MessageCatalog catalog = ParseMessageCatalog(bytes, CultureFromFileName(uri.Path()));
            // Copied out before the catalog is moved into the map. The key is the culture the
            // parsed catalog reports, not the file name itself.
            std::string culture = catalog.Culture();
            // A later file for the same culture replaces the earlier one whole.
            catalogs.insert_or_assign(std::move(culture), std::move(catalog));
            loaded = true;
        } catch (...) {
            // A broken catalog must not keep the other languages from loading.
        }
    }
    // Selecting once after the loop gives subscribers at most one notification per call, with the
    // whole folder already loaded.
    if (loaded)
        SelectEffectiveCulture(true);
}

void LocalizationManager::SetSystemCulture(std::string culture)
{
    if (culture.empty())
        culture = defaultCulture;
    if (culture == systemCulture)
        return;
    systemCulture = std::move(culture);
    // While an explicit culture is set, the new value is only stored, ready for a later return to
    // the system culture.
    if (followSystem)
        SelectEffectiveCulture(true);
}

void LocalizationManager::SetCulture(std::string culture)
{
    if (culture.empty()) {
        // Already following the system: the selection is refreshed without a notification, unlike
        // in ReselectCulture.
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

std::string LocalizationManager::Translate(std::string_view key, const MessageArguments& arguments) const
{
    auto lookupIn = [&](std::string_view culture) -> std::optional<std::string> {
        const MessageCatalog* catalog = FindCatalog(culture);
        return catalog == nullptr ? std::nullopt : catalog->Lookup(key, arguments);
    };
    // Fallback happens per key, so a partly translated catalog borrows its missing messages from
    // the cultures tried after it.
    if (auto text = lookupIn(effectiveCulture))
        return std::move(*text);
    for (const std::string& culture : BuildCultureFallbackChain(effectiveCulture)) {
        if (auto text = lookupIn(culture))
            return std::move(*text);
    }
    if (!followSystem) {
        for (const std::string& culture : BuildCultureFallbackChain(explicitCulture)) {
            if (auto text = lookupIn(culture))
                return std::move(*text);
        }
    }
    if (auto text = lookupIn(defaultCulture))
        return std::move(*text);
    return std::string(key);
}

Subscription LocalizationManager::SubscribeCultureChanged(std::function<void()> callback)
{
    return cultureChanged.Connect(std::move(callback));
}

const MessageCatalog* LocalizationManager::FindCatalog(std::string_view culture) const
{
    if (culture.empty())
        return nullptr;
    // The map has no transparent hash, so the lookup needs a real std::string. Adding other
    // cultures leaves the returned pointer valid, but reloading this culture assigns new content
    // to the same object.
    const auto found = catalogs.find(std::string(culture));
    return found == catalogs.end() ? nullptr : &found->second;
}

const std::string& LocalizationManager::RequestedCulture() const
{
    if (followSystem)
        return systemCulture;
    return explicitCulture.empty() ? defaultCulture : explicitCulture;
}

// The smallest catalog culture in byte order, of one language or (empty) of any.
const std::string* LocalizationManager::SmallestCatalogCulture(std::string_view language) const
{
    // The map iterates in no fixed order, so taking the smallest name keeps the choice stable: for
    // "en" with en-US and en-GB loaded, en-GB wins.
    const std::string* smallest = nullptr;
    for (const auto& [culture, catalog] : catalogs) {
        if (!language.empty() && GetLanguageSubtag(culture) != language)
            continue;
        if (smallest == nullptr || culture < *smallest)
            smallest = &culture;
    }
    return smallest;
}

// Goes from the closest match to the loosest: the requested culture's fallback chain, another
// catalog of its language, the default, then any catalog. With only pt-PT and en loaded, a request
// for pt-BR ends at pt-PT.
std::string LocalizationManager::SelectCulture() const
{
    const std::string& requested = RequestedCulture();
    if (!requested.empty()) {
        for (const std::string& culture : BuildCultureFallbackChain(requested)) {
            if (catalogs.contains(culture))
                return culture;
        }
        if (const std::string* sameLanguage = SmallestCatalogCulture(GetLanguageSubtag(requested)))
            return *sameLanguage;
    }
    if (catalogs.contains(defaultCulture))
        return defaultCulture;
    if (const std::string* any = SmallestCatalogCulture({}))
        return *any;
    // Reached only when no catalog is loaded at all.
    return requested.empty() ? defaultCulture : requested;
}

void LocalizationManager::SelectEffectiveCulture(bool notify)
{
    std::string selected = SelectCulture();
    if (selected == effectiveCulture)
        return;
    // Stored before the signal, so callbacks that read CurrentCulture or call Translate already
    // get the new culture.
    effectiveCulture = std::move(selected);
    if (notify)
        cultureChanged.Emit();
}

} // namespace Tovalin
