#pragma once

namespace Tovalin {

// Serves assets by URI from registered packages.
class AssetManager {
public:
    // linkCompiledPackages: serve the asset packages compiled into the program.
    explicit AssetManager(bool linkCompiledPackages) : linksCompiledPackages(linkCompiledPackages) {}
    virtual ~AssetManager() = default;

    bool LinksCompiledPackages() const { return linksCompiledPackages; }

private:
    bool linksCompiledPackages;
};

} // namespace Tovalin
