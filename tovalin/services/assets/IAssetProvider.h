#pragma once

#include "tovalin/services/assets/Asset.h"
#include "tovalin/services/assets/AssetUri.h"

#include <optional>
#include <string>
#include <vector>

namespace Tovalin {

// Serves the files of exactly one package; shared, and called from any thread.
// A provider asked about another package answers false, nothing or an empty list.
class IAssetProvider {
public:
    virtual ~IAssetProvider() = default;

    virtual const std::string& PackageIdentifier() const = 0;
    virtual bool Exists(const AssetUri& uri) const = 0;
    virtual std::optional<Asset> TryOpen(const AssetUri& uri) const = 0;
    // File URIs strictly below the directory; only its direct children unless recursive.
    virtual std::vector<AssetUri> Enumerate(const AssetUri& directory, bool recursive) const = 0;
};

} // namespace Tovalin
