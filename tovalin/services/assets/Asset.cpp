/*
 * Builds asset handles whose copies share one immutable block of data, and lets a single copy hold
 * further owners without touching that block.
 */
#include "tovalin/services/assets/Asset.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

Asset::Asset(AssetUri uri, std::shared_ptr<const void> owner, const std::uint8_t* data, std::uint64_t size,
    std::string mediaType, std::string sha256)
{
    if (uri.IsDirectory())
        throw std::invalid_argument("An Asset URI must identify a file, not a directory.");
    if (size != 0 && data == nullptr)
        throw std::invalid_argument("A non-empty Asset requires a valid data pointer.");
    if (size != 0 && owner == nullptr)
        throw std::invalid_argument("A non-empty Asset requires an owner that keeps its data alive.");
    m_impl = std::make_shared<const Impl>(
        Impl { std::move(uri), std::move(owner), data, size, std::move(mediaType), std::move(sha256) });
}

Asset Asset::Retaining(std::shared_ptr<const void> owner) const
{
    Asset copy = *this;
    // The first owner is stored as it is, and the same one again adds nothing. A different one is
    // nested: retaining A, B, then C gives {{A, B}, C}, released together with the last copy
    // holding it.
    if (copy.m_retainedOwner == nullptr)
        copy.m_retainedOwner = std::move(owner);
    else if (copy.m_retainedOwner != owner)
        copy.m_retainedOwner = std::make_shared<const RetainedAssetOwners>(
            RetainedAssetOwners { std::move(copy.m_retainedOwner), std::move(owner) });
    return copy;
}

} // namespace Tovalin
