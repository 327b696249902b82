/*
 * Checks how LruCache evicts by entry count and by total cost, and what RenderCaches drops when it
 * is trimmed. Insert reports whether an entry was accepted, and Find also marks the entry as
 * recently used, so even the lookups inside assertions influence what is evicted next.
 */
#include "tovalin/rendering/cairo/RenderCaches.h"

#include <gtest/gtest.h>

namespace Tovalin::Rendering::Cairo {
namespace {

struct IntHash {
    std::size_t operator()(int key) const noexcept { return std::size_t(key); }
};

TEST(RenderCaches, LeastRecentlyUsedEntriesMakeRoomWithinBothLimits)
{
    LruCache<int, int, IntHash> cache(3, 100);
    // A cost of 101 exceeds the whole limit of 100, so the entry is refused and nothing is stored.
    EXPECT_FALSE(cache.Insert(1, 1, 101));
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_TRUE(cache.Insert(1, 10, 10));
    EXPECT_TRUE(cache.Insert(2, 20, 10));
    EXPECT_TRUE(cache.Insert(3, 30, 10));
    ASSERT_NE(cache.Find(1), nullptr); // 1 becomes the most recent
    EXPECT_TRUE(cache.Insert(4, 40, 10));
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_NE(cache.Find(1), nullptr);
    // From oldest to newest the cache holds 3, 4, 1 at cost 30. Adding 90 gives 120, so 3 and 4 go
    // and leave exactly 100.
    EXPECT_TRUE(cache.Insert(5, 50, 90)); // evicts the oldest until the cost fits
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.TotalCost(), 100u);
    EXPECT_EQ(cache.Find(4), nullptr);
    EXPECT_NE(cache.Find(1), nullptr);
    // 100 - 90 + 5 = 15.
    EXPECT_TRUE(cache.Insert(5, 51, 5)); // replacing takes the old cost off
    EXPECT_EQ(cache.TotalCost(), 15u);
}

TEST(RenderCaches, TrimFollowsTheLevels)
{
    RenderCaches caches;
    std::vector<cairo_path_data_t> small(16);
    caches.paths.Insert(1, GeometryPathEntry { small, CAIRO_FILL_RULE_WINDING }, 512 * 1024);
    caches.Trim(0);
    EXPECT_EQ(caches.paths.Count(), 1u);
    caches.paths.Insert(2, GeometryPathEntry { small, CAIRO_FILL_RULE_WINDING }, 512 * 1024);
    caches.paths.Insert(3, GeometryPathEntry { small, CAIRO_FILL_RULE_WINDING }, 512 * 1024);
    caches.Trim(0); // 1.5 MiB is over the idle threshold
    // Trimming empties the cache; it does not stop at the threshold.
    EXPECT_EQ(caches.paths.Count(), 0u);

    auto token = std::make_shared<int>(1);
    const auto image = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    caches.bitmaps.Insert(token.get(), BitmapImageEntry { token, image }, 4);
    EXPECT_FALSE(caches.bitmaps.Insert(&caches, BitmapImageEntry { token, image }, 70ull * 1024 * 1024));
    caches.Trim(1);
    EXPECT_EQ(caches.bitmaps.Count(), 1u);
    token.reset();
    // With the last outside reference to the token gone, the entry is dropped although it costs
    // only 4.
    caches.Trim(0);
    EXPECT_EQ(caches.bitmaps.Count(), 0u);
}

} // namespace
} // namespace Tovalin::Rendering::Cairo
