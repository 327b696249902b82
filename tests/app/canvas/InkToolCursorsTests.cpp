/*
 * Checks the cursors built for the drawing tools by reading the pixels of the finished bitmaps, as
 * well as their size, hot spot and caching. ToolCursor and EraserCircleCursor take a cache, the
 * tool styles and a DPI scale, and the tests call them repeatedly to see when an image is reused
 * or rebuilt. The lower layers are tested directly too: CursorPixelSize for the scale arithmetic,
 * CursorShape::Sample for the colour at a point, and DescribeToolCursor for the number of shapes
 * and points. Tests that look at one result in isolation use a fresh cache, so no earlier image
 * can leak into it.
 */
#include "app/canvas/InkToolCursors.h"

#include "tovalin/rendering/Bitmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Scrivlet {
namespace {

using Tovalin::Color;
using Tovalin::Cursor;
using Tovalin::DpiScale;
using Tovalin::PixelSize;

// The field order follows the bytes of a Bgra8888 pixel, since CursorTestPixelAt fills them from
// consecutive bytes.
struct CursorTestPixel {
    std::uint8_t b, g, r, a;
};

// The cursor must be an image cursor, and x and y must lie inside it, as neither is checked. Rows
// are taken as tightly packed: in a 64 pixel wide image, (40, 20) starts at byte (20 * 64 + 40) *
// 4 = 5280.
CursorTestPixel CursorTestPixelAt(const Cursor& cursor, int x, int y)
{
    const Tovalin::Bitmap& bitmap = *cursor.GetImage();
    const std::uint8_t* p = bitmap.GetPixels() + (static_cast<std::size_t>(y) * bitmap.GetPixelSize().width + x) * 4;
    return { p[0], p[1], p[2], p[3] };
}

// Alpha summed over all pixels, in whole pixels: the area the cursor covers.
double CursorTestCoverage(const Cursor& cursor)
{
    const Tovalin::Bitmap& bitmap = *cursor.GetImage();
    const PixelSize size = bitmap.GetPixelSize();
    double sum = 0;
    // Byte 3 of each pixel is alpha. Edge pixels count by their share, so two pixels with alpha
    // 127 and 128 add up to one whole pixel.
    for (int i = 0; i < size.width * size.height; ++i)
        sum += bitmap.GetPixels()[i * 4 + 3];
    return sum / 255;
}

TEST(InkToolCursors, PixelSizeSanitisesAndClampsTheScale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        DpiScale scale;
        double logical;
        PixelSize expected;
    };
    // Each axis is handled alone. Zero, negative, NaN and infinite scales count as 1, and finite
    // ones are held between 0.5 and 8, so 0.1 gives 16 and 20 gives 256 for 32 units. The last row
    // shows that the limit is on the scale and not on the pixels: 104 units at 8 may reach 832.
    const Case cases[] = {
        { { 1, 1 }, 32, { 32, 32 } },
        { { 1.5, 1.5 }, 32, { 48, 48 } },
        { { 2, 1.25 }, 32, { 64, 40 } },
        { { 20, 20 }, 32, { 256, 256 } },
        { { 0, nan }, 32, { 32, 32 } },
        { { -2, std::numeric_limits<double>::infinity() }, 32, { 32, 32 } },
        { { 0.1, 0.1 }, 32, { 16, 16 } },
        { { 1.5, 1.5 }, 35, { 53, 53 } }, // 52.5 rounds away from zero
        { { 8, 8 }, 104, { 832, 832 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.scale.x);
        EXPECT_EQ(CursorPixelSize(row.scale, row.logical), row.expected);
    }
}

TEST(InkToolCursors, HotSpotAndSizeFollowTheScale)
{
    struct Case {
        InkTool tool;
        double scale;
        PixelSize size;
        Tovalin::Point hotSpot;
    };
    // Hot spots are scaled and rounded to whole pixels with halves going up: the pen's (5, 27) at
    // 1.5 is (7.5, 40.5) and becomes (8, 41).
    const Case cases[] = {
        { InkTool::Pen, 1, { 32, 32 }, { 5, 27 } },
        { InkTool::Pen, 1.5, { 48, 48 }, { 8, 41 } },
        { InkTool::Pen, 2, { 64, 64 }, { 10, 54 } },
        { InkTool::Eraser, 1.5, { 48, 48 }, { 14, 39 } },
        { InkTool::Line, 1, { 32, 32 }, { 7, 7 } },
        { InkTool::Mosaic, 1.5, { 48, 48 }, { 11, 11 } },
        { InkTool::Highlighter, 2, { 64, 64 }, { 10, 54 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.tool));
        SCOPED_TRACE(row.scale);
        InkToolCursorCache cache;
        const Cursor cursor = ToolCursor(cache, row.tool, InkToolStyles {}, { row.scale, row.scale });
        // This has to stop the test on failure, because the next lines dereference the image.
        ASSERT_EQ(cursor.GetKind(), Cursor::Image);
        EXPECT_EQ(cursor.GetImage()->GetPixelSize(), row.size);
        EXPECT_EQ(cursor.GetImage()->GetPixelFormat(), Tovalin::Bitmap::FormatBgra8888);
        EXPECT_EQ(cursor.GetHotSpot(), row.hotSpot);
    }
}

TEST(InkToolCursors, CoverageScalesWithTheAreaAndPixelsAreOpaqueInsideBodies)
{
    for (InkTool tool : { InkTool::Pen, InkTool::Eraser, InkTool::Arrow, InkTool::Ellipse }) {
        SCOPED_TRACE(static_cast<int>(tool));
        InkToolCursorCache cache;
        const double at1 = CursorTestCoverage(ToolCursor(cache, tool, InkToolStyles {}, { 1, 1 }));
        const double at15 = CursorTestCoverage(ToolCursor(cache, tool, InkToolStyles {}, { 1.5, 1.5 }));
        const double at2 = CursorTestCoverage(ToolCursor(cache, tool, InkToolStyles {}, { 2, 2 }));
        // A blank or nearly blank image fails here, and the ratios below get a denominator well
        // away from zero.
        EXPECT_GT(at1, 20);
        // Area grows with the square of the scale, within the edges' sampling error.
        EXPECT_NEAR(at15 / at1, 2.25, 0.1);
        EXPECT_NEAR(at2 / at1, 4, 0.15);
    }

    InkToolStyles styles;
    // The low alpha of 40 matters: the band can only read 255 below if the drawing ignores the
    // alpha of the pen colour.
    styles.penColor = Color::FromArgb(40, 0, 0, 255);
    InkToolCursorCache cache;
    const Cursor pen = ToolCursor(cache, InkTool::Pen, styles, { 2, 2 });
    // Inside the white body: (20, 10) in box units, fully white.
    const CursorTestPixel body = CursorTestPixelAt(pen, 40, 20);
    EXPECT_EQ(body.r, 255);
    EXPECT_EQ(body.g, 255);
    EXPECT_EQ(body.b, 255);
    EXPECT_EQ(body.a, 255);
    // The band (13.5, 18.5) in the pen colour, made opaque.
    const CursorTestPixel band = CursorTestPixelAt(pen, 27, 37);
    EXPECT_EQ(band.b, 255);
    EXPECT_EQ(band.r, 0);
    EXPECT_EQ(band.a, 255);
    // Far from every shape: transparent.
    const CursorTestPixel empty = CursorTestPixelAt(pen, 60, 60);
    EXPECT_EQ(empty.a, 0);
    // On the body's outer halo edge the pixel is partly covered and premultiplied.
    bool partial = false;
    // Walks the whole of pixel row 20, so the check does not depend on the exact column where the
    // edge falls.
    for (int x = 0; x < 64; ++x) {
        const CursorTestPixel p = CursorTestPixelAt(pen, x, 20);
        if (p.a > 0 && p.a < 255) {
            partial = true;
            // Premultiplied colour can't exceed its alpha. A white edge pixel with alpha 100
            // stores red as 100, while unmultiplied storage would leave 255 and fail.
            EXPECT_LE(p.r, p.a);
        }
    }
    EXPECT_TRUE(partial);
}

TEST(InkToolCursors, StandardCursorsForToolsWithoutImages)
{
    struct Case {
        InkTool tool;
        std::int32_t id;
    };
    // The last row casts a bare number to the enum to show that a tool without an image of its own
    // or a listed standard cursor falls back to the cross.
    const Case cases[] = { { InkTool::None, InkArrowCursorId }, { InkTool::Select, InkArrowCursorId },
        { InkTool::Text, InkIBeamCursorId }, { static_cast<InkTool>(11), InkCrossCursorId } };
    for (const Case& row : cases) {
        InkToolCursorCache cache;
        const Cursor cursor = ToolCursor(cache, row.tool, InkToolStyles {}, { 1, 1 });
        EXPECT_EQ(cursor.GetKind(), Cursor::Standard);
        EXPECT_EQ(cursor.GetStandardId(), row.id);
        // Standard cursors bypass the cache, so it stays empty.
        EXPECT_FALSE(cache.cursor.has_value());
    }
}

TEST(InkToolCursors, TheCacheRebuildsOnlyWhenTheKeyChanges)
{
    InkToolCursorCache cache;
    InkToolStyles styles;
    const Cursor first = ToolCursor(cache, InkTool::Pen, styles, { 1, 1 });
    EXPECT_EQ(ToolCursor(cache, InkTool::Pen, styles, { 1, 1 }), first); // same image

    styles.penColor = Color::FromArgb(255, 0, 255, 0);
    const Cursor recoloured = ToolCursor(cache, InkTool::Pen, styles, { 1, 1 });
    EXPECT_NE(recoloured, first);
    // Pixel (13, 18) at scale 1 contains the same band point, (13.5, 18.5), that the coverage test
    // reads at scale 2. Checking it proves that the new image really shows the new colour.
    EXPECT_EQ(CursorTestPixelAt(recoloured, 13, 18).g, 255);

    const Cursor line = ToolCursor(cache, InkTool::Line, styles, { 1, 1 });
    styles.lineColor = Color::FromArgb(255, 1, 2, 3);
    // The line cursor does not depend on the line colour, so changing that must not cost a
    // rebuild. A change of scale must, as the next check shows.
    EXPECT_EQ(ToolCursor(cache, InkTool::Line, styles, { 1, 1 }), line);
    EXPECT_NE(ToolCursor(cache, InkTool::Line, styles, { 1.25, 1.25 }), line);
}

TEST(InkToolCursors, FilledShapesShowADarkBody)
{
    struct Case {
        InkTool tool;
        InkShapeMode mode;
        bool darkCentre;
    };
    const Case cases[] = {
        { InkTool::Rectangle, InkShapeMode::Fill, true },
        { InkTool::Rectangle, InkShapeMode::Outline, false },
        { InkTool::Ellipse, InkShapeMode::Fill, true },
        { InkTool::Ellipse, InkShapeMode::Outline, false },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.tool));
        SCOPED_TRACE(static_cast<int>(row.mode));
        InkToolStyles styles;
        // Both modes get the same value, so each row works whichever of the two its tool reads.
        styles.rectangleMode = styles.ellipseMode = row.mode;
        InkToolCursorCache cache;
        const Cursor cursor = ToolCursor(cache, row.tool, styles, { 1, 1 });
        // The centre (22.5, 22.5) of either sketch.
        const CursorTestPixel centre = CursorTestPixelAt(cursor, 22, 22);
        if (row.darkCentre) {
            EXPECT_EQ(centre.a, 255);
            // 0x1C is the red channel of the dark colour that CursorShape uses for outlines.
            EXPECT_EQ(centre.r, 0x1C);
        } else {
            EXPECT_EQ(centre.a, 0);
        }
        // The cache records whether its image was drawn filled, which lets a later change of mode
        // be noticed.
        EXPECT_EQ(cache.filled, row.darkCentre);
    }
}

TEST(InkToolCursors, EraserCircleHasTheEraserSizeAndItsCentreAsHotSpot)
{
    struct Case {
        double diameter;
        double scale;
        PixelSize size;
        Tovalin::Point hotSpot;
    };
    // The image measures the diameter plus 8 units, times the scale: (96 + 8) * 1.5 = 156, with
    // the hot spot at half of that. A diameter of 100 is not cut to 96 but gives the same 32
    // pixels as 24, and NaN also counts as 24: (24 + 8) * 2 = 64.
    const Case cases[] = {
        { 24, 1, { 32, 32 }, { 16, 16 } },
        { 100, 1, { 32, 32 }, { 16, 16 } },
        { std::numeric_limits<double>::quiet_NaN(), 2, { 64, 64 }, { 32, 32 } },
        { 96, 1.5, { 156, 156 }, { 78, 78 } },
        { 8, 2, { 32, 32 }, { 16, 16 } },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.diameter);
        InkToolStyles styles;
        styles.eraserDiameter = row.diameter;
        InkEraserCursorCache cache;
        const Cursor cursor = EraserCircleCursor(cache, styles, { row.scale, row.scale });
        ASSERT_EQ(cursor.GetKind(), Cursor::Image);
        EXPECT_EQ(cursor.GetImage()->GetPixelSize(), row.size);
        EXPECT_EQ(cursor.GetHotSpot(), row.hotSpot);
    }

    InkToolStyles styles;
    InkEraserCursorCache cache;
    const Cursor circle = EraserCircleCursor(cache, styles, { 2, 2 });
    EXPECT_EQ(EraserCircleCursor(cache, styles, { 2, 2 }), circle);
    // Dark on the circle (radius 12 units, 24 pixels), clear well inside it and outside it.
    EXPECT_EQ(CursorTestPixelAt(circle, 32, 8).a, 255);
    EXPECT_EQ(CursorTestPixelAt(circle, 32, 8).r, 0x1C);
    // The centre is (32, 32), so (20, 20) lies about 17 pixels away, inside the 24 pixel circle
    // but clear of both its line and the centre mark.
    EXPECT_EQ(CursorTestPixelAt(circle, 20, 20).a, 0);
    EXPECT_EQ(CursorTestPixelAt(circle, 0, 0).a, 0);
    // The centre mark.
    EXPECT_EQ(CursorTestPixelAt(circle, 32, 32).a, 255);
    styles.eraserDiameter = 48;
    // The diameter is part of what the cache compares, so a new one forces a new image and is
    // stored.
    EXPECT_NE(EraserCircleCursor(cache, styles, { 2, 2 }), circle);
    EXPECT_EQ(cache.diameter, 48);
}

TEST(CursorShape, SampleGivesCoreHaloAndFill)
{
    CursorShape square;
    square.points[0] = { 0, 0 };
    square.points[1] = { 10, 0 };
    square.points[2] = { 10, 10 };
    square.points[3] = { 0, 10 };
    square.pointCount = 4;
    square.closed = true;
    const Color blue = Color::FromArgb(255, 0, 0, 255);
    square.fill = blue;
    const Color dark = Color::FromArgb(255, 0x1C, 0x1C, 0x1E);
    const Color white = Color::FromArgb(255, 255, 255, 255);
    // Samples step outwards across the top edge at y = 0: the dark core near the edge, the fill
    // deeper inside, the white halo at 1.5 units outside and nothing at 2.
    EXPECT_EQ(square.Sample({ 5, 0.5 }), dark);
    EXPECT_EQ(square.Sample({ 5, 5 }), blue);
    EXPECT_EQ(square.Sample({ 5, -1.5 }), white);
    EXPECT_EQ(square.Sample({ 5, -2 }), Color {});
    // Without an outline both core and halo vanish, and the fill runs right up to the edge and
    // stops there.
    square.outlined = false;
    EXPECT_EQ(square.Sample({ 5, 0.5 }), blue);
    EXPECT_EQ(square.Sample({ 5, -0.5 }), Color {});

    CursorShape empty;
    // A shape without points yields no colour, even at the origin where default points would lie.
    EXPECT_EQ(empty.Sample({ 0, 0 }), Color {});
    CursorShape ring;
    ring.ellipse = true;
    // For an ellipse the first point is the centre and the second gives half-axes of 10 and 5. So
    // (10, 0) is on the curve, (0, 4) is one unit inside it, and (0, 0) is too far from it for the
    // halo.
    ring.points[0] = { 0, 0 };
    ring.points[1] = { 10, 5 };
    ring.pointCount = 2;
    EXPECT_EQ(ring.Sample({ 10, 0 }), dark);
    EXPECT_EQ(ring.Sample({ 0, 4 }), white); // inside, no fill: halo
    EXPECT_EQ(ring.Sample({ 0, 0 }), Color {});
}

TEST(InkToolCursors, DrawingsStayWithinTheirArrays)
{
    // Tools are cast from plain integers so that values without a drawing are tried as well. The
    // counts must stay within 5 shapes and 8 points whatever the tool.
    for (int tool = 0; tool <= 12; ++tool) {
        for (bool filled : { false, true }) {
            const CursorDrawing drawing = DescribeToolCursor(static_cast<InkTool>(tool), Color {}, 0, false, filled);
            EXPECT_LE(drawing.shapeCount, 5u);
            for (std::uint64_t i = 0; i < drawing.shapeCount; ++i)
                EXPECT_LE(drawing.shapes[i].pointCount, 8u);
        }
    }
    EXPECT_EQ(DescribeToolCursor(InkTool::Eraser, Color {}, 24, true, false).shapeCount, 2u);
}

} // namespace
} // namespace Scrivlet
