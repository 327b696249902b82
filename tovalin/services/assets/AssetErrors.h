#pragma once

#include "tovalin/services/assets/AssetUri.h"

#include <stdexcept>
#include <string>

namespace Tovalin {

// A provider broke its contract, or the compiled asset registry cannot be used.
class AssetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Two things claim the same name.
class AssetConflictError : public AssetError {
public:
    using AssetError::AssetError;
};

// No mounted provider has the asset.
class AssetNotFoundError : public AssetError {
public:
    explicit AssetNotFoundError(AssetUri uri)
        : AssetError("Asset was not found: " + uri.ToString())
        , m_uri(std::move(uri))
    {
    }

    const AssetUri& Uri() const noexcept { return m_uri; }

private:
    AssetUri m_uri;
};

} // namespace Tovalin
