/*
 * Draws text with real font files and judges it by where the ink lands. Face makes a typeface,
 * ShapeText turns a string into glyphs, and a GlyphRun joins the two for DrawGlyphRun; DrawText is
 * the short way without these steps. GlyphRun takes raw pointers to the typeface and the glyphs,
 * so the tests keep both alive until drawing is done. The DejaVu fonts must be installed at the
 * paths below.
 */
#include "tests/rendering/CairoTestCanvas.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/GlyphRun.h"
#include "tovalin/text/GlyphTypeface.h"
#include "tovalin/text/HarfBuzzTextShaper.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::CairoTestCanvas;
using Testing::Red;

constexpr const char* DejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* DejaVuSansOblique = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf";

// The path is given separately from the requested family and style. A test can thus ask for italic
// from an upright file, or name a family whose file does not exist.
std::shared_ptr<GlyphTypeface> Face(const char* path, const char* family = "DejaVu Sans", FontStyle style = FontStyle::Normal)
{
    Typeface request;
    request.family.Name = family;
    request.style = style;
    return FontManager::MakeGlyphTypeface(request, path, 0);
}

std::vector<ShapedGlyph> ShapeText(std::string_view text, const std::shared_ptr<GlyphTypeface>& typeface, double size)
{
    TextShapingRequest request;
    request.typeface = typeface;
    request.size = size;
    return HarfBuzzTextShaper().Shape(text, request);
}

// Mean x of covered pixels in a band of rows.
double CoverageCentreX(CairoTestCanvas& canvas, int y0, int y1, int width)
{
    // Pixels at or below half coverage are left out, so soft glyph edges do not pull the mean. A
    // band without ink gives -1, which callers must rule out before comparing two bands.
    double sum = 0.0;
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < width; ++x) {
            if (canvas.Alpha(x, y) > 128) {
                sum += x;
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : -1.0;
}

TEST(CairoTextDrawing, DrawTextPaintsTheDefaultFaceOnTheBaseline)
{
    CairoTestCanvas canvas(200, 40);
    // The baseline is at y 30 and no letter of this word goes below it, so the rows from 33 on
    // must stay clear.
    canvas.context.DrawText("Hello", Point { 10.0, 30.0 }, 20.0, Red);
    const int above = canvas.CountCovered(0, 0, 200, 10);
    const int glyphs = canvas.CountCovered(10, 12, 80, 31);
    EXPECT_EQ(above, 0);
    EXPECT_GT(glyphs, 80);
    EXPECT_EQ(canvas.CountCovered(0, 33, 200, 40), 0);
    EXPECT_TRUE(canvas.Healthy());

    CairoTestCanvas empty(50, 20);
    empty.context.DrawText("", Point { 0.0, 15.0 }, 14.0, Red);
    // A null brush paints nothing, even though there is text to draw.
    empty.context.DrawText("Hi", Point { 0.0, 15.0 }, 14.0, std::shared_ptr<Brush> {});
    EXPECT_EQ(empty.CountCovered(0, 0, 50, 20), 0);
}

TEST(CairoTextDrawing, GlyphRunTakesTheBrushColour)
{
    const auto typeface = Face(DejaVuSans);
    const auto glyphs = ShapeText("MM", typeface, 24.0);
    CairoTestCanvas canvas(80, 40);
    const GlyphRun run(typeface.get(), 24.0, "MM", glyphs.data(), glyphs.size(), Point { 4.0, 30.0 });
    canvas.context.DrawGlyphRun(run, SolidColorBrush::Create(Testing::Blue));
    int solid = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x) {
            const auto pixel = canvas.At(x, y);
            // Pixels are premultiplied, so pure blue at any coverage has b equal to a and no red.
            // That makes the check hold on soft edges as well as inside the strokes.
            EXPECT_EQ(pixel.r, 0);
            EXPECT_EQ(pixel.b, pixel.a);
            solid += pixel.a == 255 ? 1 : 0;
        }
    }
    EXPECT_GT(solid, 50);
}

TEST(CairoTextDrawing, LongRunDrawsAndLeavesShortRunsIntact)
{
    const auto typeface = Face(DejaVuSans);
    const std::string text(5000, 'l');
    const auto glyphs = ShapeText(text, typeface, 10.0);
    ASSERT_EQ(glyphs.size(), 5000u);
    // The summed advances give the length of the run. Starting at 50 - width puts its end at x 50,
    // so ink just before 50 comes from the final glyphs and nothing may appear from 52 on.
    double width = 0.0;
    for (const auto& glyph : glyphs)
        width += glyph.advance;
    // Placed so that only the run's last glyphs land on the canvas.
    CairoTestCanvas canvas(60, 20);
    const GlyphRun longRun(typeface.get(), 10.0, text, glyphs.data(), glyphs.size(), Point { 50.0 - width, 15.0 });
    canvas.context.DrawGlyphRun(longRun, Red);
    EXPECT_GT(canvas.CountCovered(40, 0, 50, 20), 0);
    EXPECT_EQ(canvas.CountCovered(52, 0, 60, 20), 0);

    const auto shortGlyphs = ShapeText("ll", typeface, 10.0);
    CairoTestCanvas after(20, 20);
    const GlyphRun shortRun(typeface.get(), 10.0, "ll", shortGlyphs.data(), shortGlyphs.size(), Point { 2.0, 15.0 });
    after.context.DrawGlyphRun(longRun, Red);
    after.context.DrawGlyphRun(shortRun, Red);
    EXPECT_GT(after.CountCovered(0, 0, 10, 20), 0);
}

TEST(CairoTextDrawing, ItalicRequestOfAnUprightFileIsSlantedOnce)
{
    struct Case {
        const char* Path;
        FontStyle Style;
        bool ExpectSlant;
    };
    // One upright file is asked for in three styles, so a slant can come only from the drawing
    // code.
    const Case cases[] = {
        { DejaVuSans, FontStyle::Normal, false },
        { DejaVuSans, FontStyle::Italic, true },
        { DejaVuSans, FontStyle::Oblique, true },
    };
    for (const Case& c : cases) {
        const auto typeface = Face(c.Path, "DejaVu Sans", c.Style);
        const auto glyphs = ShapeText("l", typeface, 60.0);
        CairoTestCanvas canvas(60, 80);
        const GlyphRun run(typeface.get(), 60.0, "l", glyphs.data(), glyphs.size(), Point { 20.0, 70.0 });
        canvas.context.DrawGlyphRun(run, Red);
        // Both bands cross the stem of the letter, one near its top and one just above the
        // baseline at 70. The distance between their centres is the slant.
        const double top = CoverageCentreX(canvas, 25, 35, 60);
        const double bottom = CoverageCentreX(canvas, 60, 70, 60);
        // Two empty bands would both give -1 and differ by 0, which would pass as an upright
        // letter.
        ASSERT_GE(top, 0.0);
        ASSERT_GE(bottom, 0.0);
        // A skew of a quarter moves the top of a 30-pixel-apart band about 7.5 pixels right.
        if (c.ExpectSlant)
            EXPECT_NEAR(top - bottom, 7.5, 1.5);
        else
            EXPECT_NEAR(top - bottom, 0.0, 0.5);
    }

    // A face that is itself oblique draws the same whether asked for italic or not.
    const auto asked = Face(DejaVuSansOblique, "DejaVu Sans", FontStyle::Italic);
    // Both runs use the same glyphs and differ only in the requested style. A second slant on the
    // oblique file would move the top band of one canvas, so the two centres must match.
    const auto plain = Face(DejaVuSansOblique, "DejaVu Sans", FontStyle::Normal);
    const auto glyphs = ShapeText("l", plain, 60.0);
    CairoTestCanvas italicCanvas(60, 80);
    CairoTestCanvas plainCanvas(60, 80);
    italicCanvas.context.DrawGlyphRun(GlyphRun(asked.get(), 60.0, "l", glyphs.data(), glyphs.size(), Point { 20.0, 70.0 }), Red);
    plainCanvas.context.DrawGlyphRun(GlyphRun(plain.get(), 60.0, "l", glyphs.data(), glyphs.size(), Point { 20.0, 70.0 }), Red);
    EXPECT_DOUBLE_EQ(CoverageCentreX(italicCanvas, 25, 35, 60), CoverageCentreX(plainCanvas, 25, 35, 60));
}

TEST(CairoTextDrawing, MissingFileFallsBackToTheFamilyOrDrawsNothing)
{
    // The glyphs are shaped with the real file, so they stay the same in each case and just the
    // face used for drawing changes.
    const auto glyphs = ShapeText("MM", Face(DejaVuSans), 20.0);
    struct Case {
        const char* Family;
        bool ExpectInk;
    };
    // With the file missing, the family name is what is left to find a face by. DejaVu Sans is
    // found that way, while the other two entries draw nothing.
    const Case cases[] = {
        { "DejaVu Sans", true },
        { "Default", false },
        { "", false },
    };
    for (const Case& c : cases) {
        const auto typeface = Face("/nonexistent/font.ttf", c.Family);
        CairoTestCanvas canvas(60, 30);
        canvas.context.DrawGlyphRun(GlyphRun(typeface.get(), 20.0, "MM", glyphs.data(), glyphs.size(), Point { 2.0, 24.0 }), Red);
        EXPECT_EQ(canvas.CountCovered(0, 0, 60, 30) > 0, c.ExpectInk) << c.Family;
        // Failing to load a font must not leave the Cairo context in an error state, even when
        // nothing is drawn.
        EXPECT_TRUE(canvas.Healthy());
    }
}

TEST(CairoTextDrawing, TypefacesAreMadeOncePerContext)
{
    CairoTestCanvas canvas(20, 20);
    const auto typeface = Face(DejaVuSans);
    const auto first = canvas.context.GetTypeface(*typeface);
    // This is a new GlyphTypeface object for the same file, so getting the same Cairo face shows
    // that the lookup goes by what the typeface describes and not by its address.
    const auto second = canvas.context.GetTypeface(*Face(DejaVuSans));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_NE(canvas.context.GetTypeface(*Face(DejaVuSansOblique)).Get(), first.Get());
}

} // namespace
} // namespace Tovalin
