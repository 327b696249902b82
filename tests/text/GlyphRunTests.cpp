/*
 * Measures glyph runs and checks the values that stand in for unusable input. A run's box starts
 * at its origin's x, is as wide as the summed advances, and takes its top and height from the
 * typeface metrics scaled by font size over units per em. Sizes, counts, widths and indices that
 * make no sense are replaced, not rejected.
 */
#include "tovalin/text/GlyphRun.h"

#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/ShapedGlyph.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tovalin {
namespace {

TEST(GlyphRun, FontSizeNotAboveZeroMeasuresAtFourteen)
{
    for (double size : { 0.0, -3.0 }) {
        // The explicit std::size_t selects the overload taking a count; a bare 0 could also be
        // read as a null end pointer.
        const GlyphRun run(nullptr, size, "", nullptr, std::size_t { 0 }, Point {});
        EXPECT_EQ(run.GetFontSize(), 14.0);
        EXPECT_DOUBLE_EQ(run.GetBounds().height, 14.0);
    }
}

TEST(GlyphRun, BoundsFollowTypefaceMetricsAndAdvances)
{
    // At size 20.48 one unit is 0.01, so ascent 1900 becomes 19 and descent 500 becomes 5: the top
    // lies at 20 - 19 = 1, the height is 24, and the width 5.5 + 4.5 = 10.
    const GlyphTypeface typeface(Typeface {}, "face.ttf", 0, 2048, FontMetrics { 1900, 500, 0, 0, 0, 0, 0 });
    const std::vector<ShapedGlyph> glyphs { { 1, 0, 5.5, 0, 0 }, { 2, 1, 4.5, 0, 0 } };
    struct Case {
        const GlyphTypeface* Face;
        double Size;
        Rect Expected;
    };
    const Case cases[] = {
        // Without a typeface a 1000-unit em with ascent 800 and descent 200.
        { nullptr, 10.0, Rect { 3.0, 20.0 - 8.0, 10.0, 10.0 } },
        { &typeface, 20.48, Rect { 3.0, 20.0 - 19.0, 10.0, 24.0 } },
    };
    for (const Case& c : cases) {
        const GlyphRun run(c.Face, c.Size, "ab", glyphs.data(), glyphs.data() + glyphs.size(), Point { 3.0, 20.0 });
        const Rect bounds = run.GetBounds();
        EXPECT_DOUBLE_EQ(bounds.x, c.Expected.x);
        EXPECT_DOUBLE_EQ(bounds.y, c.Expected.y);
        EXPECT_DOUBLE_EQ(bounds.width, c.Expected.width);
        EXPECT_DOUBLE_EQ(bounds.height, c.Expected.height);
    }
}

TEST(GlyphRun, NoGlyphsOrNegativeAdvancesGiveZeroWidth)
{
    // A null array overrides the count of 5, so nothing is read through it.
    const GlyphRun nullGlyphs(nullptr, 12.0, "abc", nullptr, std::size_t { 5 }, Point {});
    EXPECT_EQ(nullGlyphs.GetGlyphCount(), 0u);
    EXPECT_FALSE(nullGlyphs.HasGlyphs());
    EXPECT_EQ(nullGlyphs.GetBounds().width, 0.0);

    // The sum of -7 is held at zero.
    const ShapedGlyph backwards[] = { { 1, 0, -7.0, 0, 0 } };
    const GlyphRun negative(nullptr, 12.0, "a", backwards, std::size_t { 1 }, Point {});
    EXPECT_EQ(negative.GetBounds().width, 0.0);
}

TEST(GlyphTypeface, StoresSafeUnitsPerEmAndFaceIndex)
{
    const GlyphTypeface typeface(Typeface {}, "face.ttf", -2, 0, FontMetrics {});
    EXPECT_EQ(typeface.GetUnitsPerEm(), 1000);
    EXPECT_EQ(typeface.GetFaceIndex(), 0);

    const GlyphTypeface withoutFile(Typeface {});
    EXPECT_EQ(withoutFile.GetUnitsPerEm(), 1000);
    EXPECT_EQ(withoutFile.GetMetrics(), (FontMetrics { 800, 200, 200, -100, 50, 300, 50 }));
}

} // namespace
} // namespace Tovalin
