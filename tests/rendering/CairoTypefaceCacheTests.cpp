/*
 * Checks what CairoTypefaceCache keeps, finds and drops, using small stand-alone font faces that
 * need no font file. Entries are looked up with newly made typefaces, so a match depends on the
 * key's content.
 */
#include "tovalin/rendering/cairo/CairoTypefaceCache.h"

#include "tovalin/text/GlyphTypeface.h"

#include <gtest/gtest.h>

#include <string>

namespace Tovalin::Rendering::Cairo {
namespace {

CairoFontFaceRef NewFace()
{
    return CairoFontFaceRef::Adopt(cairo_toy_font_face_create("", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL));
}

GlyphTypeface Face(int n)
{
    return GlyphTypeface(Typeface {}, "/f/" + std::to_string(n) + ".ttf", 0, 1000, FontMetrics {});
}

TEST(CairoTypefaceCache, EvictsTheLeastRecentlyUsedPastItsLimit)
{
    CairoTypefaceCache cache;
    // Fills the cache to its limit of 128. Finding face 0 then counts as a use, so face 1 is the
    // oldest when the next insert needs room.
    for (int i = 0; i < 128; ++i)
        cache.Insert(Face(i), NewFace());
    ASSERT_TRUE(cache.Find(Face(0)));
    cache.Insert(Face(128), NewFace());
    EXPECT_EQ(cache.GetCount(), 128u);
    EXPECT_TRUE(cache.Find(Face(0)));
    EXPECT_FALSE(cache.Find(Face(1)));
}

TEST(CairoTypefaceCache, KeyIncludesStyleAndNegativeFaceIndexCountsAsZero)
{
    CairoTypefaceCache cache;
    const GlyphTypeface normal(Typeface {}, "/f/a.ttf", 0, 1000, FontMetrics {});
    cache.Insert(normal, NewFace());
    // The index -4 is treated as 0 and finds the entry stored above.
    EXPECT_TRUE(cache.Find(GlyphTypeface(Typeface {}, "/f/a.ttf", -4, 1000, FontMetrics {})));
    Typeface italic;
    italic.style = FontStyle::Italic;
    EXPECT_FALSE(cache.Find(GlyphTypeface(italic, "/f/a.ttf", 0, 1000, FontMetrics {})));
}

TEST(CairoTypefaceCache, TooLongKeyIsReturnedUncached)
{
    CairoTypefaceCache cache;
    const GlyphTypeface huge(Typeface {}, std::string(32769, 'p'), 0, 1000, FontMetrics {});
    // The caller still gets a usable face back when the path is too long to store.
    EXPECT_TRUE(cache.Insert(huge, NewFace()));
    EXPECT_EQ(cache.GetCount(), 0u);
}

TEST(CairoTypefaceCache, TrimKeepsEightOnIdleAndNoneOtherwise)
{
    CairoTypefaceCache cache;
    for (int i = 0; i < 20; ++i)
        cache.Insert(Face(i), NewFace());
    // Of faces 0 to 19 the newest eight are 12 to 19, so 11 is the first one dropped.
    cache.Trim(0);
    EXPECT_EQ(cache.GetCount(), 8u);
    EXPECT_TRUE(cache.Find(Face(19)));
    EXPECT_FALSE(cache.Find(Face(11)));
    cache.Trim(1);
    EXPECT_EQ(cache.GetCount(), 0u);
}

} // namespace
} // namespace Tovalin::Rendering::Cairo
