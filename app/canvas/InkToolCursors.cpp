/*
 * Builds the ink tools' cursors from small vector drawings and turns them into images for the
 * current display scale. DescribeToolCursor places shapes in a 32-unit box, or for the eraser
 * circle in a box 8 units wider than its diameter, and RasterizeCursor samples them into pixels.
 * ToolCursor and EraserCircleCursor choose the inputs and keep the last result in a cache owned by
 * the caller. The box size has to agree in all of these steps, or the image comes out stretched or
 * cut off.
 */
#include "app/canvas/InkToolCursors.h"

#include "app/ink/InkHitTesting.h"

#include "tovalin/rendering/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <memory>
#include <vector>

namespace Scrivlet {

namespace {

using Tovalin::Color;
using Tovalin::Point;

constexpr Color CursorDark = Color::FromArgb(255, 0x1C, 0x1C, 0x1E);
constexpr Color CursorWhite = Color::FromArgb(255, 0xFF, 0xFF, 0xFF);
constexpr Color CursorEraserBand = Color::FromArgb(255, 0xFF, 0x52, 0x52);
constexpr double CursorBoxSize = 32;
// Squared distances of the dark core line and of its white halo.
constexpr double CursorCoreDistance = 0.4225;
// These are 0.65 and 1.75 squared: the dark line is 1.3 units wide and the halo adds 1.1 on each
// side.
constexpr double CursorHaloDistance = 3.0625;

// Collects shapes in painting order: a shape added later covers the earlier ones.
class CursorDrawingBuilder {
public:
    explicit CursorDrawingBuilder(Point hotSpot) { m_drawing.hotSpot = hotSpot; }

    void OutlinedPolygon(std::initializer_list<Point> points, Color fill = {}) { Add(points, true, true, fill); }
    void FilledPolygon(std::initializer_list<Point> points, Color fill) { Add(points, true, false, fill); }
    void Line(std::initializer_list<Point> points) { Add(points, false, true, {}); }
    void OutlinedEllipse(Point center, Point radii, Color fill = {})
    {
        // The ellipse is stored as two points, centre and radii. It is not marked closed, which
        // has no effect because Sample tests ellipses separately.
        CursorShape& shape = Add({ center, radii }, false, true, fill);
        shape.ellipse = true;
    }

    CursorDrawing Finish() const noexcept { return m_drawing; }

private:
    // Callers must stay within the 12 shapes and 8 points that the arrays hold. The fullest
    // drawing here is the mosaic with 5 shapes, and the longest outline has 6 points.
    CursorShape& Add(std::initializer_list<Point> points, bool closed, bool outlined, Color fill)
    {
        CursorShape& shape = m_drawing.shapes[m_drawing.shapeCount++];
        std::copy(points.begin(), points.end(), shape.points.begin());
        shape.pointCount = points.size();
        shape.closed = closed;
        shape.outlined = outlined;
        shape.fill = fill;
        return shape;
    }

    CursorDrawing m_drawing;
};

double CursorScaleComponent(double scale) noexcept
{
    // Sanitising has to come first, because std::clamp would let a NaN through to the integer
    // conversion in CursorPixelSize.
    return std::clamp(Tovalin::DpiScale::SanitizeComponent(scale), 0.5, 8.0);
}

// Alpha 0 counts as no fill, and a translucent ink colour would leave translucent pixels in the
// cursor.
Color CursorOpaque(Color color) noexcept
{
    color.a = 255;
    return color;
}

} // namespace

// Finds the squared distance to the nearest outline and whether the point lies inside, then picks
// the first match of core line, fill and halo. The core therefore stays visible over a fill, while
// a filled shape shows its halo only outside.
Color CursorShape::Sample(Point point) const noexcept
{
    double distance = std::numeric_limits<double>::max();
    bool inside = false;
    if (ellipse) {
        const Point c = points[0];
        const Point r = points[1];
        const double nx = (point.x - c.x) / r.x;
        const double ny = (point.y - c.y) / r.y;
        const double g = nx * nx + ny * ny;
        // Approximates the distance to the outline, exactly so for a circle. With both radii 10, a
        // point 12 from the centre has g 1.44 and edge 2, so its squared distance 4 lies beyond
        // the halo. The radii must be above 0, as they are divisors.
        const double edge = (std::sqrt(g) - 1) * std::min(r.x, r.y);
        distance = edge * edge;
        inside = g <= 1;
    } else {
        const std::uint64_t count = std::min<std::uint64_t>(pointCount, points.size());
        // An open line has one segment fewer than points. The check for 0 keeps the unsigned
        // subtraction from wrapping around.
        const std::uint64_t segments = closed ? count : (count > 0 ? count - 1 : 0);
        for (std::uint64_t i = 0; i < segments; ++i) {
            const Point a = points[i];
            const Point b = points[(i + 1) % count];
            distance = std::min(distance, DistanceSquaredToSegment(point, a, b));
            // Even-odd test: each edge crossed to the right of the point flips the result.
            // Comparing with < at both ends counts a shared corner once and rules out horizontal
            // edges, so the division never has a zero divisor.
            if (closed && (point.y < a.y) != (point.y < b.y)
                && point.x < (point.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    }
    if (outlined && distance <= CursorCoreDistance)
        return CursorDark;
    // Without a fill the inside shows the halo, so an outline reads on both sides.
    if (inside && fill.a != 0)
        return fill;
    if (outlined && distance <= CursorHaloDistance)
        return CursorWhite;
    return {};
}

// The axes are scaled separately. A logical size of 32 gives 40 pixels at a scale of 1.25 and at
// most 256 at the upper limit of 8.
Tovalin::PixelSize CursorPixelSize(Tovalin::DpiScale renderScale, double logicalSize) noexcept
{
    const double width = std::round(logicalSize * CursorScaleComponent(renderScale.x));
    const double height = std::round(logicalSize * CursorScaleComponent(renderScale.y));
    return { static_cast<std::int32_t>(width), static_cast<std::int32_t>(height) };
}

CursorDrawing DescribeToolCursor(InkTool tool, Color color, double diameter, bool circle, bool filled) noexcept
{
    if (circle) {
        // The 8 extra units leave 4 on each side of the ring, enough for its halo of 1.75. A
        // diameter of 20 gives a box of 28 with the centre at 14. Tool, colour and fill play no
        // part here.
        const double m = (diameter + 8) / 2;
        CursorDrawingBuilder builder({ m, m });
        builder.OutlinedEllipse({ m, m }, { diameter / 2, diameter / 2 });
        builder.Line({ { m - 1, m }, { m + 1, m } });
        return builder.Finish();
    }
    switch (tool) {
    case InkTool::Pen: {
        // The hot spot is also the first vertex, the tip of the pen, so the two must move
        // together.
        CursorDrawingBuilder builder({ 5, 27 });
        builder.OutlinedPolygon({ { 5, 27 }, { 10, 18 }, { 22, 6 }, { 26, 10 }, { 14, 22 } }, CursorWhite);
        builder.FilledPolygon({ { 5, 27 }, { 10, 18 }, { 14, 22 } }, CursorDark);
        // The ink colour is added last so that it lies over the white body.
        builder.FilledPolygon({ { 11, 18 }, { 13, 16 }, { 16, 19 }, { 14, 21 } }, color);
        return builder.Finish();
    }
    case InkTool::Highlighter: {
        CursorDrawingBuilder builder({ 5, 27 });
        builder.OutlinedPolygon({ { 5, 27 }, { 9, 19 }, { 21, 7 }, { 27, 13 }, { 15, 25 }, { 9, 29 } }, CursorWhite);
        builder.FilledPolygon({ { 5, 27 }, { 9, 19 }, { 15, 25 }, { 9, 29 } }, CursorDark);
        builder.FilledPolygon({ { 10, 19 }, { 12, 17 }, { 17, 22 }, { 15, 24 } }, color);
        return builder.Finish();
    }
    case InkTool::Eraser: {
        CursorDrawingBuilder builder({ 9, 26 });
        builder.OutlinedPolygon({ { 3, 20.7 }, { 17.4, 6.3 }, { 28.7, 17.6 }, { 14.3, 29.8 } }, CursorWhite);
        builder.FilledPolygon({ { 5.4, 20.9 }, { 9.3, 17 }, { 18, 25.2 }, { 14.1, 28.9 } }, CursorEraserBand);
        return builder.Finish();
    }
    default:
        break;
    }
    // The remaining tools share a crosshair centred on the hot spot, with the tool's sign at its
    // lower right. A tool without a case below gets the crosshair alone.
    CursorDrawingBuilder builder({ 7, 7 });
    builder.Line({ { 2, 7 }, { 12, 7 } });
    builder.Line({ { 7, 2 }, { 7, 12 } });
    const Color shapeFill = filled ? CursorDark : Color {};
    switch (tool) {
    case InkTool::Line:
        builder.Line({ { 17, 28 }, { 28, 17 } });
        break;
    case InkTool::Arrow:
        builder.Line({ { 17, 28 }, { 28, 17 } });
        builder.Line({ { 21, 17 }, { 28, 17 }, { 28, 24 } });
        break;
    case InkTool::Rectangle:
        builder.OutlinedPolygon({ { 17, 18 }, { 28, 18 }, { 28, 27 }, { 17, 27 } }, shapeFill);
        break;
    case InkTool::Ellipse:
        builder.OutlinedEllipse({ 22.5, 23 }, { 5.5, 4.5 }, shapeFill);
        break;
    case InkTool::Mosaic:
        // Two dark squares of 4.5 units on the white one make a checker pattern.
        builder.OutlinedPolygon({ { 17, 17 }, { 28, 17 }, { 28, 28 }, { 17, 28 } }, CursorWhite);
        builder.FilledPolygon({ { 18, 18 }, { 22.5, 18 }, { 22.5, 22.5 }, { 18, 22.5 } }, CursorDark);
        builder.FilledPolygon({ { 22.5, 22.5 }, { 27, 22.5 }, { 27, 27 }, { 22.5, 27 } }, CursorDark);
        break;
    default:
        break;
    }
    return builder.Finish();
}

Tovalin::Cursor RasterizeCursor(
    InkTool tool, Color color, Tovalin::PixelSize pixelSize, double diameter, bool circle, bool filled)
{
    const CursorDrawing drawing = DescribeToolCursor(tool, color, diameter, circle, filled);
    // Must be the same box that DescribeToolCursor drew in, since the scale comes from it.
    const double box = circle ? diameter + 8 : CursorBoxSize;
    // At least one pixel each way keeps the scale above 0, as it is a divisor below.
    const std::int32_t w = std::max(pixelSize.width, 1);
    const std::int32_t h = std::max(pixelSize.height, 1);
    const double scaleX = w / box;
    const double scaleY = h / box;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    for (std::int32_t i = 0; i < h; ++i) {
        for (std::int32_t j = 0; j < w; ++j) {
            std::uint32_t sums[4] {}; // blue, green, red, alpha
            for (int a = 0; a < 4; ++a) {
                for (int b = 0; b < 4; ++b) {
                    // Four samples per axis lie at 0.125, 0.375, 0.625 and 0.875 of the pixel. In
                    // a 48-pixel image of the 32-unit box the scale is 1.5, so the first sample of
                    // column 10 is at 10.125 / 1.5 = 6.75.
                    const Point at { ((b + 0.5) * 0.25 + j) / scaleX, ((a + 0.5) * 0.25 + i) / scaleY };
                    Color sample;
                    for (std::uint64_t s = 0; s < drawing.shapeCount; ++s) {
                        const Color painted = drawing.shapes[s].Sample(at);
                        // The last shape that paints replaces the colour without blending; alpha 0
                        // keeps what is below.
                        if (painted.a != 0)
                            sample = painted;
                    }
                    sums[0] += sample.b;
                    sums[1] += sample.g;
                    sums[2] += sample.r;
                    sums[3] += sample.a;
                }
            }
            std::uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(i) * static_cast<std::size_t>(w) + static_cast<std::size_t>(j)) * 4;
            // Shifting by 4 divides by the 16 samples. Unpainted samples add 0 to every channel,
            // so edge colours come out premultiplied by alpha: white on 8 samples gives 2040 >> 4
            // = 127 in all four.
            for (int c = 0; c < 4; ++c)
                pixel[c] = static_cast<std::uint8_t>(sums[c] >> 4);
        }
    }
    auto bitmap = std::make_shared<Tovalin::Bitmap>(Tovalin::PixelSize { w, h }, Tovalin::Bitmap::FormatBgra8888, std::move(pixels), 0);
    // The hot spot uses the image's own scale and is rounded to a whole pixel: (5, 27) at 1.5
    // becomes (8, 41).
    const Point hotSpot { std::round(drawing.hotSpot.x * scaleX), std::round(drawing.hotSpot.y * scaleY) };
    return Tovalin::Cursor::FromImage(std::move(bitmap), hotSpot);
}

Tovalin::Cursor ToolCursor(InkToolCursorCache& cache, InkTool tool, const InkToolStyles& styles, Tovalin::DpiScale renderScale)
{
    switch (tool) {
    case InkTool::None:
    case InkTool::Select:
        return Tovalin::Cursor::FromStandard(InkArrowCursorId);
    case InkTool::Text:
        return Tovalin::Cursor::FromStandard(InkIBeamCursorId);
    default:
        // Relies on the enum order: a tool numbered after Mosaic gets the standard cross instead
        // of a drawing.
        if (static_cast<std::uint8_t>(tool) > static_cast<std::uint8_t>(InkTool::Mosaic))
            return Tovalin::Cursor::FromStandard(InkCrossCursorId);
        break;
    }
    // Only the pen and the highlighter show their colour. The others keep white, so changing their
    // colour does not rebuild the cursor.
    Color color = CursorWhite;
    if (tool == InkTool::Pen)
        color = CursorOpaque(styles.penColor);
    else if (tool == InkTool::Highlighter)
        color = CursorOpaque(styles.highlighterColor);
    const bool filled = (tool == InkTool::Rectangle && styles.rectangleMode == InkShapeMode::Fill)
        || (tool == InkTool::Ellipse && styles.ellipseMode == InkShapeMode::Fill);
    const Tovalin::PixelSize size = CursorPixelSize(renderScale, CursorBoxSize);
    // All inputs of the drawing are compared. Scales that round to the same pixel size share one
    // image.
    if (cache.cursor && cache.tool == tool && cache.color == color && cache.pixelSize == size && cache.filled == filled)
        return *cache.cursor;
    // The key fields are written after the cursor is built, so if building throws, the old cursor
    // keeps its old key.
    cache.cursor = RasterizeCursor(tool, color, size, 0, false, filled);
    cache.tool = tool;
    cache.color = color;
    cache.pixelSize = size;
    cache.filled = filled;
    return *cache.cursor;
}

Tovalin::Cursor EraserCircleCursor(InkEraserCursorCache& cache, const InkToolStyles& styles, Tovalin::DpiScale renderScale)
{
    const double diameter = styles.UsableEraserDiameter();
    const Tovalin::PixelSize size = CursorPixelSize(renderScale, diameter + 8);
    // The pixel size alone is not enough: at scale 1, diameters of 20 and 20.3 both give 28 pixels
    // but different rings.
    if (cache.cursor && cache.pixelSize == size && cache.diameter == diameter)
        return *cache.cursor;
    cache.cursor = RasterizeCursor(InkTool::Eraser, CursorWhite, size, diameter, true, false);
    cache.pixelSize = size;
    cache.diameter = diameter;
    return *cache.cursor;
}

} // namespace Scrivlet
