/*
 * Hashes gradient keys and decides which cached objects are given up. An entry counts as dead when
 * its weak reference has expired or its Cairo object is empty.
 */
#include "tovalin/rendering/cairo/RenderCaches.h"

namespace Tovalin::Rendering::Cairo {

std::uint64_t HashBytes(const void* data, std::size_t size, std::uint64_t seed) noexcept
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t hash = seed;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace {

void CombineDouble(std::uint64_t& seed, double value) noexcept
{
    // The key comparison treats -0.0 and 0.0 as equal although their bytes differ, and equal keys
    // must have equal hashes or lookups would miss.
    if (value == 0.0)
        value = 0.0; // both zeros hash alike
    const std::uint64_t h = HashBytes(&value, sizeof value);
    seed ^= h + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

std::size_t GradientKeyHash::operator()(const GradientKey& key) const noexcept
{
    std::uint64_t seed = HashBytes(&key.brush, sizeof key.brush);
    CombineDouble(seed, key.box.x);
    CombineDouble(seed, key.box.y);
    CombineDouble(seed, key.box.width);
    CombineDouble(seed, key.box.height);
    return seed;
}

void RenderCaches::PurgeExpired()
{
    bitmaps.EraseIf([](const BitmapImageEntry& entry) { return entry.token.expired() || !entry.image; });
    tiles.EraseIf([](const ImageTileEntry& entry) { return entry.brush.expired() || !entry.image; });
    gradients.EraseIf([](const GradientEntry& entry) { return entry.brush.expired() || !entry.pattern; });
}

void RenderCaches::Trim(std::uint8_t level)
{
    // Only level 2 gives up bitmap images still in use; level 1 keeps them but clears tiles,
    // gradients and paths.
    if (level == 2)
        bitmaps.Clear();
    else
        bitmaps.EraseIf([](const BitmapImageEntry& entry) { return entry.token.expired() || !entry.image; });
    if (level == 0) {
        tiles.EraseIf([](const ImageTileEntry& entry) { return entry.brush.expired() || !entry.image; });
        gradients.EraseIf([](const GradientEntry& entry) { return entry.brush.expired() || !entry.pattern; });
    } else {
        tiles.Clear();
        gradients.Clear();
    }
    // Path entries hold no weak reference, so they cannot be tested for expiry. At level 0 they
    // stay until their total cost passes the threshold, half of the cache's maximum, and then all
    // go at once.
    if (level != 0 || paths.TotalCost() > PathTrimThreshold)
        paths.Clear();
}

} // namespace Tovalin::Rendering::Cairo
