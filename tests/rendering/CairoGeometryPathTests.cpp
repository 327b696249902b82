/*
 * Measures how geometries turn into Cairo paths by comparing painted areas with areas worked out
 * by hand. AppendGeometryToCairo adds a geometry straight to a context, while BuildCairoPathData
 * fills an array that can be replayed later. CoveredArea runs the drawing on a small mask and sums
 * the coverage, so partly covered pixels count by their fraction. Refused input is checked for
 * leftovers as well as for its status.
 */
#include "tovalin/rendering/PathGeometryBuilder.h"
#include "tovalin/rendering/cairo/CairoGeometryPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace Tovalin::Rendering::Cairo {
namespace {

// Draws into a fresh 40 by 40 coverage mask and answers the covered area in pixels.
double CoveredArea(const std::function<void(cairo_t*)>& draw)
{
    // The context is declared after the surface, so it is destroyed first.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_image_surface_create(CAIRO_FORMAT_A8, 40, 40), cairo_surface_destroy);
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
    draw(cr.get());
    // Cairo requires a flush before the pixels are read directly. Rows are then stepped by its
    // stride, which may be wider than the image.
    cairo_surface_flush(surface.get());
    const unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    double sum = 0.0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            sum += data[y * stride + x] / 255.0;
    }
    return sum;
}

TEST(CairoGeometryPath, FillsEachGeometryKindByArea)
{
    struct Case {
        const char* name;
        std::function<GeometryOperationStatus(cairo_t*)> append;
        double area;
        double tolerance; // coverage is quantised per pixel and curves are flattened by Cairo
    };
    // The ellipse has half axes 10 and 5, so its area is 50 pi. The quad's control triangle has
    // base 30 and height 30, and two thirds of its 450 is 300. The polyline is left open, but
    // filling closes it into a right triangle with legs of 20, area 200.
    const Case cases[] = {
        { "rectangle", [](cairo_t* cr) { return AppendGeometryToCairo(cr, RectangleGeometry({ 2, 2, 10, 5 })); }, 50, 0.01 },
        { "ellipse", [](cairo_t* cr) { return AppendGeometryToCairo(cr, EllipseGeometry({ 5, 5, 20, 10 })); },
            std::numbers::pi * 50, 1.5 },
        { "quad", [](cairo_t* cr) {
              // The area between a parabola and its chord is two thirds of the control triangle's box.
              const PathGeometry g = PathGeometry::ParseSvg("M0 30 Q15 0 30 30 Z");
              return AppendGeometryToCairo(cr, g);
          }, 300, 1.5 },
        { "polyline", [](cairo_t* cr) {
              const Point points[] = { { 0, 0 }, { 20, 0 }, { 20, 20 } };
              return AppendGeometryToCairo(cr, PathView(points, 3));
          }, 200, 1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double area = CoveredArea([&](cairo_t* cr) {
            // A failed assertion leaves only this lambda, so the fill is skipped and the area
            // check after it still runs.
            ASSERT_EQ(c.append(cr), GeometryOperationStatus::Success);
            cairo_fill(cr);
        });
        EXPECT_NEAR(area, c.area, c.tolerance);
    }
}

TEST(CairoGeometryPath, FillRuleComesFromTheGeometry)
{
    // Both squares run in the same direction, so the non-zero rule would fill all 400 pixels.
    // Getting 400 - 100 = 300 shows that appending also sets the geometry's rule on the context.
    const PathGeometry rings
        = PathGeometry::ParseSvg("M0 0H20V20H0Z M5 5H15V15H5Z", std::nullopt, FillRule::EvenOdd);
    EXPECT_NEAR(CoveredArea([&](cairo_t* cr) {
        AppendGeometryToCairo(cr, rings);
        cairo_fill(cr);
    }), 300, 0.01);
}

TEST(CairoGeometryPath, LonePointStrokesAsADotAndRefusalsLeaveNoPath)
{
    const Point lone[] = { { 20, 20 } };
    const double dot = CoveredArea([&](cairo_t* cr) {
        ASSERT_EQ(AppendGeometryToCairo(cr, PathView(lone, 1)), GeometryOperationStatus::Success);
        // Width 6 with a round cap makes a dot of radius 3, whose area is 9 pi or about 28.3.
        cairo_set_line_width(cr, 6);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_stroke(cr);
    });
    EXPECT_NEAR(dot, std::numbers::pi * 9, 0.5);

    const double none = CoveredArea([&](cairo_t* cr) {
        // This rectangle is already on the path when the bad geometry arrives. The refusal must
        // drop it too, or the fill would cover 100 pixels.
        cairo_rectangle(cr, 0, 0, 10, 10);
        EXPECT_EQ(AppendGeometryToCairo(cr, RectangleGeometry({ 0, 0, -1, 5 })), GeometryOperationStatus::InvalidInput);
        cairo_fill(cr);
    });
    EXPECT_EQ(none, 0.0);
}

TEST(CairoGeometryPath, PathDataReplaysInDoublePrecisionUnderAnyTransform)
{
    // A unit-sized icon: fixed-point device copies would lose it, doubles do not.
    const PathGeometry icon = PathGeometry::ParseSvg("M0 0H0.5V0.25H0Z", std::nullopt, FillRule::EvenOdd);
    std::vector<cairo_path_data_t> data;
    // Starts as the opposite rule, so the check below proves that the call writes it.
    cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING;
    ASSERT_EQ(BuildCairoPathData(icon, data, rule), GeometryOperationStatus::Success);
    EXPECT_EQ(rule, CAIRO_FILL_RULE_EVEN_ODD);
    const double area = CoveredArea([&](cairo_t* cr) {
        // Scaled by 40, the 0.5 by 0.25 icon becomes 20 by 10, an area of 200.
        cairo_scale(cr, 40, 40);
        // The path struct merely points into the vector, which keeps ownership, so it must not go
        // to cairo_path_destroy. The vector has to outlive the append.
        cairo_path_t path { CAIRO_STATUS_SUCCESS, data.data(), static_cast<int>(data.size()) };
        cairo_append_path(cr, &path);
        cairo_fill(cr);
    });
    EXPECT_NEAR(area, 200, 0.01);

    // 1e39 is finite as a double but beyond the range of a float. The vector still holds the icon
    // here, so finding it empty shows that a refusal discards earlier data.
    EXPECT_EQ(BuildCairoPathData(EllipseGeometry({ 0, 0, 1e39, 1 }), data, rule), GeometryOperationStatus::InvalidInput);
    EXPECT_TRUE(data.empty());
}

} // namespace
} // namespace Tovalin::Rendering::Cairo
