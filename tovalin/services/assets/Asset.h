#pragma once

#include "tovalin/services/assets/AssetUri.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Tovalin {

// A copyable handle to an asset's immutable bytes and whatever keeps them alive;
// valid for as long as any copy lives, whatever happens to its provider.
class Asset {
public:
    struct Impl {
        AssetUri uri;
        std::shared_ptr<const void> owner;
        const std::uint8_t* data = nullptr;
        std::uint64_t size = 0;
        std::string mediaType;
        std::string sha256;
    };

    // Throws std::invalid_argument for a directory URI, or for a non-empty asset
    // without data or without an owner.
    Asset(AssetUri uri, std::shared_ptr<const void> owner, const std::uint8_t* data, std::uint64_t size,
        std::string mediaType, std::string sha256);

    const AssetUri& Uri() const noexcept { return m_impl->uri; }
    const std::uint8_t* Data() const noexcept { return m_impl->data; }
    std::uint64_t Size() const noexcept { return m_impl->size; }
    bool IsEmpty() const noexcept { return m_impl->size == 0; }
    const std::string& MediaType() const noexcept { return m_impl->mediaType; }
    const std::string& Sha256() const noexcept { return m_impl->sha256; }
    const std::shared_ptr<const void>& RetainedOwner() const noexcept { return m_retainedOwner; }

    // A copy that also keeps `owner` alive, beside any owner already retained.
    Asset Retaining(std::shared_ptr<const void> owner) const;

private:
    std::shared_ptr<const Impl> m_impl;
    std::shared_ptr<const void> m_retainedOwner;
};

// Two owners kept alive together as one retained owner.
struct RetainedAssetOwners {
    std::shared_ptr<const void> earlier;
    std::shared_ptr<const void> provider;
};

} // namespace Tovalin
