/*
 * Turns the framework's matrices, colours, rectangles and ovals into Cairo calls.
 * AppendRoundedRect cleans the radii, falls back to a plain rectangle where no curve is needed,
 * shrinks radii that do not fit and then traces the contour. It and AppendOval only add to the
 * current path, so the caller clears it beforehand and fills or strokes it afterwards. Neither
 * checks the rectangle for infinite values; IsFiniteRect does that test.
 */
#include "tovalin/rendering/cairo/CairoShapes.h"

#include "tovalin/platform/CornerRadius.h"

#include <algorithm>
#include <cmath>

namespace Tovalin::Rendering::Cairo {

namespace {

// Control-point distance of a cubic quarter ellipse, as a fraction of the radius.
constexpr double Kappa = 0.55228474983079339840;

double SanitizeRadius(double radius) noexcept
{
    // Infinity passes the > 0 test, so isfinite is needed too: FitRadii would otherwise compute
    // side / infinity = 0 and then infinity * 0, which is NaN.
    return std::isfinite(radius) && radius > 0.0 ? radius : 0.0;
}

// Scales all radii by the one factor that makes every side fit.
void FitRadii(RoundedRectRadii& radii, double width, double height) noexcept
{
    CornerRadii* c = radii.corners;
    double scale = 1.0;
    const auto fit = [&](double side, double a, double b) {
        const double sum = a + b;
        // With a width of 100 and top radii of 80 and 40 the sum is 120, so the scale drops to
        // about 0.833 and the radii become 66.7 and 33.3, which just meet. The smallest scale of
        // the four sides wins.
        if (sum > side && sum > 0.0)
            scale = std::min(scale, side / sum);
    };
    fit(width, c[0].x, c[1].x);
    fit(height, c[1].y, c[2].y);
    fit(width, c[2].x, c[3].x);
    fit(height, c[3].y, c[0].y);
    if (scale < 1.0) {
        for (CornerRadii& corner : radii.corners) {
            corner.x *= scale;
            corner.y *= scale;
        }
    }
}

} // namespace

RoundedRectRadii RoundedRectRadii::Uniform(const CornerRadius& radii) noexcept
{
    RoundedRectRadii result;
    result.corners[0] = { radii.topLeft, radii.topLeft };
    result.corners[1] = { radii.topRight, radii.topRight };
    result.corners[2] = { radii.bottomRight, radii.bottomRight };
    result.corners[3] = { radii.bottomLeft, radii.bottomLeft };
    return result;
}

// Compares exactly, so a negative or NaN radius counts as non-zero here; AppendRoundedRect cleans
// the radii before it asks.
bool RoundedRectRadii::IsZero() const noexcept
{
    for (const CornerRadii& corner : corners) {
        if (corner.x != 0.0 || corner.y != 0.0)
            return false;
    }
    return true;
}

cairo_matrix_t ToCairoMatrix(const Matrix& m) noexcept
{
    cairo_matrix_t result;
    // Cairo takes the order xx, yx, xy, yy, x0, y0, so m12 becomes yx and m21 becomes xy. Swapping
    // them would turn rotations the other way.
    cairo_matrix_init(&result, m.m11, m.m12, m.m21, m.m22, m.offsetX, m.offsetY);
    return result;
}

bool IsUsableMatrix(const cairo_matrix_t& m) noexcept
{
    if (!std::isfinite(m.xx) || !std::isfinite(m.yx) || !std::isfinite(m.xy) || !std::isfinite(m.yy)
        || !std::isfinite(m.x0) || !std::isfinite(m.y0))
        return false;
    cairo_matrix_t inverse = m;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return false;
    // Finite input can still have an inverse that overflows: a scale of 1e-310 would need 1e310,
    // which is beyond the range of a double.
    return std::isfinite(inverse.xx) && std::isfinite(inverse.yx) && std::isfinite(inverse.xy)
        && std::isfinite(inverse.yy) && std::isfinite(inverse.x0) && std::isfinite(inverse.y0);
}

bool IsFiniteRect(const Rect& rect) noexcept
{
    return std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) && std::isfinite(rect.height);
}

void SetSourceColor(cairo_t* cairo, Color color) noexcept
{
    cairo_set_source_rgba(cairo, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a / 255.0);
}

void AppendRoundedRect(cairo_t* cairo, const Rect& rect, RoundedRectRadii radii) noexcept
{
    const double left = rect.x;
    const double top = rect.y;
    const double width = rect.width;
    const double height = rect.height;
    for (CornerRadii& corner : radii.corners) {
        corner.x = SanitizeRadius(corner.x);
        corner.y = SanitizeRadius(corner.y);
        // With both radii at 0, the tests on x alone further down are enough to decide whether a
        // corner gets a curve.
        if (corner.x == 0.0 || corner.y == 0.0)
            corner = { 0.0, 0.0 };
    }
    // The negated comparisons also catch a NaN side, which a plain <= 0 test would let through.
    // FitRadii therefore only sees positive sides.
    if (!(width > 0.0) || !(height > 0.0) || radii.IsZero()) {
        cairo_rectangle(cairo, left, top, width, height);
        return;
    }
    FitRadii(radii, width, height);
    const double right = left + width;
    const double bottom = top + height;
    const CornerRadii tl = radii.corners[0];
    const CornerRadii tr = radii.corners[1];
    const CornerRadii br = radii.corners[2];
    const CornerRadii bl = radii.corners[3];

    // Each line stops where the next corner begins. With right at 100 and a top-right radius of
    // 10, the top line ends at x = 90 and the first control point lies at 90 + 5.52 = 95.52. A
    // square corner needs no curve, as its two lines already meet there.
    cairo_move_to(cairo, left + tl.x, top);
    cairo_line_to(cairo, right - tr.x, top);
    if (tr.x > 0.0)
        cairo_curve_to(cairo, right - tr.x + tr.x * Kappa, top, right, top + tr.y - tr.y * Kappa, right, top + tr.y);
    cairo_line_to(cairo, right, bottom - br.y);
    if (br.x > 0.0)
        cairo_curve_to(cairo, right, bottom - br.y + br.y * Kappa, right - br.x + br.x * Kappa, bottom, right - br.x,
            bottom);
    cairo_line_to(cairo, left + bl.x, bottom);
    if (bl.x > 0.0)
        cairo_curve_to(cairo, left + bl.x - bl.x * Kappa, bottom, left, bottom - bl.y + bl.y * Kappa, left, bottom - bl.y);
    cairo_line_to(cairo, left, top + tl.y);
    if (tl.x > 0.0)
        cairo_curve_to(cairo, left, top + tl.y - tl.y * Kappa, left + tl.x - tl.x * Kappa, top, left + tl.x, top);
    cairo_close_path(cairo);
}

void AppendOval(cairo_t* cairo, const Rect& rect) noexcept
{
    const double rx = rect.width / 2.0;
    const double ry = rect.height / 2.0;
    const double cx = rect.x + rx;
    const double cy = rect.y + ry;
    const double kx = rx * Kappa;
    const double ky = ry * Kappa;
    // Four quarter curves, starting at the rightmost point. For a 20 by 10 rectangle at the
    // origin, rx is 10 and ry is 5, so the path starts at (20, 5) with its first control point at
    // (20, 7.76).
    cairo_move_to(cairo, cx + rx, cy);
    cairo_curve_to(cairo, cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
    cairo_curve_to(cairo, cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
    cairo_curve_to(cairo, cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
    cairo_curve_to(cairo, cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
    cairo_close_path(cairo);
}

} // namespace Tovalin::Rendering::Cairo
