/*
 * Turns shapes into Cairo paths and paints them with a brush, a colour or a pen. The usual course
 * is to start a new path, append the shape, set up the source and then fill or stroke; if the
 * source cannot be set up, the path is dropped. Rounded shapes, borders and ovals end in
 * FillPathWith for brush and colour alike. DrawBoxShadow blurs a mask in device pixels, while
 * FillGeometry and StrokeGeometry share GeometryTransformScope and SetGeometryPath, which caches
 * converted paths. Transform, path and fill rule live in the Cairo context between these steps, so
 * their order matters.
 */
#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include "tovalin/rendering/Geometry.h"
#include "tovalin/rendering/GeometryPath.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/rendering/cairo/BoxBlur.h"
#include "tovalin/rendering/cairo/CairoGeometryPath.h"
#include "tovalin/rendering/cairo/CairoShapes.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/platform/Thickness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

namespace Tovalin::Rendering::Cairo {

// The SOURCE operator replaces pixels instead of blending, so a transparent colour really empties
// the clip area; save and restore keep the operator away from later draws.
void CairoDrawingContext::Clear(Color color)
{
    if (!m_cairo)
        return;
    cairo_save(m_cairo);
    cairo_set_operator(m_cairo, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(m_cairo, color);
    cairo_paint(m_cairo);
    cairo_restore(m_cairo);
}

void CairoDrawingContext::FillRectangle(const Rect& rect, const std::shared_ptr<Brush>& brush)
{
    if (!m_cairo)
        return;
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
    if (!ConfigureSource(brush, rect)) {
        cairo_new_path(m_cairo);
        return;
    }
    cairo_set_antialias(m_cairo, Antialias());
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    FillWithSource();
}

void CairoDrawingContext::FillRectangle(const Rect& rect, Color color)
{
    if (!m_cairo)
        return;
    cairo_new_path(m_cairo);
    cairo_rectangle(m_cairo, rect.x, rect.y, rect.width, rect.height);
    SetColor(color);
    cairo_set_antialias(m_cairo, Antialias());
    cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(m_cairo);
}

// Fills the current path with a brush (relative to the brush box) or, with no
// brush, a plain colour; a brush that cannot become a source draws nothing.
void CairoDrawingContext::FillPathWith(
    const Rect& brushBox, const std::shared_ptr<Brush>* brush, Color color, cairo_fill_rule_t fillRule)
{
    // A null pointer picks the colour, whereas a pointer to an empty shared_ptr still counts as a
    // brush and is left to ConfigureSource to judge.
    if (brush) {
        if (!ConfigureSource(*brush, brushBox)) {
            cairo_new_path(m_cairo);
            return;
        }
    } else {
        SetColor(color);
    }
    cairo_set_antialias(m_cairo, Antialias());
    cairo_set_fill_rule(m_cairo, fillRule);
    FillWithSource();
}

void CairoDrawingContext::FillRounded(
    const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>* brush, Color color)
{
    if (!m_cairo)
        return;
    cairo_new_path(m_cairo);
    AppendRoundedRect(m_cairo, rect, RoundedRectRadii::Uniform(radii));
    FillPathWith(rect, brush, color, CAIRO_FILL_RULE_WINDING);
}

void CairoDrawingContext::FillRoundedRectangle(
    const Rect& rect, const CornerRadius& radii, const std::shared_ptr<Brush>& brush)
{
    FillRounded(rect, radii, &brush, Color {});
}

void CairoDrawingContext::FillRoundedRectangle(const Rect& rect, const CornerRadius& radii, Color color)
{
    FillRounded(rect, radii, nullptr, color);
}

// Draws a border as two outlines, outer and inner, filled once with the even-odd rule: the area
// inside both counts as outside and stays open. A 100 by 50 box with thickness 2 gets an inner
// outline of 96 by 46.
void CairoDrawingContext::DrawRing(const Rect& rect, const CornerRadius& radii, const Thickness& thickness,
    const std::shared_ptr<Brush>* brush, Color color)
{
    if (!m_cairo)
        return;
    const double left = std::max(thickness.left, 0.0);
    const double top = std::max(thickness.top, 0.0);
    const double right = std::max(thickness.right, 0.0);
    const double bottom = std::max(thickness.bottom, 0.0);
    if (!(left > 0.0) && !(top > 0.0) && !(right > 0.0) && !(bottom > 0.0))
        return;

    cairo_new_path(m_cairo);
    AppendRoundedRect(m_cairo, rect, RoundedRectRadii::Uniform(radii));
    // When opposite sides meet there is no opening: width 10 with left 6 and right 4 fails 10 >
    // 10, no inner outline is added and the whole box is filled.
    if (rect.width > left + right && rect.height > top + bottom) {
        const Rect inner { rect.x + left, rect.y + top, std::max(rect.width - left - right, 0.0),
            std::max(rect.height - top - bottom, 0.0) };
        RoundedRectRadii innerRadii;
        // Inner corners lose the thickness of the two sides they touch, across and down
        // separately: radius 8 with left 3 and top 10 becomes 5 across and 0 down. The order is
        // top left, top right, bottom right, bottom left.
        innerRadii.corners[0] = { std::max(radii.topLeft - left, 0.0), std::max(radii.topLeft - top, 0.0) };
        innerRadii.corners[1] = { std::max(radii.topRight - right, 0.0), std::max(radii.topRight - top, 0.0) };
        innerRadii.corners[2] = { std::max(radii.bottomRight - right, 0.0), std::max(radii.bottomRight - bottom, 0.0) };
        innerRadii.corners[3] = { std::max(radii.bottomLeft - left, 0.0), std::max(radii.bottomLeft - bottom, 0.0) };
        AppendRoundedRect(m_cairo, inner, innerRadii);
    }
    FillPathWith(rect, brush, color, CAIRO_FILL_RULE_EVEN_ODD);
}

void CairoDrawingContext::DrawBorder(const Rect& rect, const Thickness& thickness, const std::shared_ptr<Brush>& brush)
{
    DrawRing(rect, CornerRadius {}, thickness, &brush, Color {});
}

void CairoDrawingContext::DrawBorder(const Rect& rect, const Thickness& thickness, Color color)
{
    DrawRing(rect, CornerRadius {}, thickness, nullptr, color);
}

void CairoDrawingContext::DrawRoundedBorder(
    const Rect& rect, const CornerRadius& radii, const Thickness& thickness, const std::shared_ptr<Brush>& brush)
{
    DrawRing(rect, radii, thickness, &brush, Color {});
}

void CairoDrawingContext::DrawRoundedBorder(
    const Rect& rect, const CornerRadius& radii, const Thickness& thickness, Color color)
{
    DrawRing(rect, radii, thickness, nullptr, color);
}

namespace {

struct DeviceBox {
    double left;
    double top;
    double right;
    double bottom;
};

// Under rotation any corner can become the outermost, so all four are transformed. A 10 by 4 box
// at the origin turned by 90 degrees spans -4 to 0 across and 0 to 10 down.
DeviceBox DeviceBounds(cairo_t* cairo, const Rect& rect)
{
    double xs[4] = { rect.x, rect.x + rect.width, rect.x, rect.x + rect.width };
    double ys[4] = { rect.y, rect.y, rect.y + rect.height, rect.y + rect.height };
    DeviceBox box { INFINITY, INFINITY, -INFINITY, -INFINITY };
    for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cairo, &xs[i], &ys[i]);
        box.left = std::min(box.left, xs[i]);
        box.top = std::min(box.top, ys[i]);
        box.right = std::max(box.right, xs[i]);
        box.bottom = std::max(box.bottom, ys[i]);
    }
    return box;
}

// cairo_clip_extents answers in user space; under the identity matrix that is the same as device
// space, and the restore brings the caller's transform back.
DeviceBox DeviceClipExtents(cairo_t* cairo)
{
    cairo_save(cairo);
    cairo_identity_matrix(cairo);
    DeviceBox box {};
    cairo_clip_extents(cairo, &box.left, &box.top, &box.right, &box.bottom);
    cairo_restore(cairo);
    return box;
}

} // namespace

// Fills the box, moved by the offset and grown by the spread, with the shadow colour, either
// directly or through a blurred mask. The result is true on every path, also where nothing is
// drawn.
bool CairoDrawingContext::DrawBoxShadow(const Rect& rect, const CornerRadius& radii, const BoxShadow& shadow)
{
    if (!m_cairo || shadow.inset || shadow.shadowColor.a == 0)
        return true;
    if (!(rect.width > 0.0) || !(rect.height > 0.0))
        return true;
    const double spread = shadow.spread;
    // Spread moves each edge outwards, or inwards when negative: a 100 by 40 box with spread 5
    // becomes 110 by 50, and with spread -20 its height reaches 0 and the next check ends the
    // call.
    const Rect grown { rect.x + shadow.offsetX - spread, rect.y + shadow.offsetY - spread, rect.width + 2.0 * spread,
        rect.height + 2.0 * spread };
    if (!(grown.width > 0.0) || !(grown.height > 0.0) || !IsFiniteRect(grown))
        return true;
    const CornerRadius grownRadii { std::max(radii.topLeft + spread, 0.0), std::max(radii.topRight + spread, 0.0),
        std::max(radii.bottomRight + spread, 0.0), std::max(radii.bottomLeft + spread, 0.0) };

    cairo_matrix_t ctm;
    cairo_get_matrix(m_cairo, &ctm);
    // Sigma is half the blur radius, in device pixels. The root of the determinant's magnitude is
    // the mean scale: at scale 2 the determinant is 4, so a radius of 10 gives sigma 10; a 4 by 1
    // scale also counts as 2 on both axes.
    const double sigma = shadow.blurRadius * 0.5 * std::sqrt(std::abs(ctm.xx * ctm.yy - ctm.xy * ctm.yx));
    const int reach = BlurReach(sigma);
    if (reach == 0) {
        cairo_new_path(m_cairo);
        AppendRoundedRect(m_cairo, grown, RoundedRectRadii::Uniform(grownRadii));
        SetColor(shadow.shadowColor);
        cairo_set_antialias(m_cairo, Antialias());
        cairo_set_fill_rule(m_cairo, CAIRO_FILL_RULE_WINDING);
        cairo_fill(m_cairo);
        return true;
    }

    // Blur a coverage mask in device pixels; only what can reach the clip is made.
    const DeviceBox shape = DeviceBounds(m_cairo, grown);
    const DeviceBox clip = DeviceClipExtents(m_cairo);
    // Pixels outside the clip but within reach still bleed into it, so the clip is widened by
    // reach too. With shape left 50, clip left 100 and reach 12 the mask starts at max(38, 88) =
    // 88. Rounding outwards gives whole pixels.
    const double left = std::floor(std::max(shape.left - reach, clip.left - reach));
    const double top = std::floor(std::max(shape.top - reach, clip.top - reach));
    const double right = std::ceil(std::min(shape.right + reach, clip.right + reach));
    const double bottom = std::ceil(std::min(shape.bottom + reach, clip.bottom + reach));
    // This check comes before the casts to int: it rejects empty or NaN extents and sides beyond
    // 32767, the most a Cairo image surface takes.
    if (!(right > left) || !(bottom > top) || right - left > 32767.0 || bottom - top > 32767.0)
        return true;
    const int width = static_cast<int>(right - left);
    const int height = static_cast<int>(bottom - top);

    CairoSurfaceRef mask = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_A8, width, height));
    if (cairo_surface_status(mask.Get()) != CAIRO_STATUS_SUCCESS)
        return true;
    {
        CairoContextRef painter = CairoContextRef::Adopt(cairo_create(mask.Get()));
        // Same transform as the target, shifted so that device pixel (left, top) lands on mask
        // pixel (0, 0); x0 and y0 are already in device units.
        cairo_matrix_t toMask = ctm;
        toMask.x0 -= left;
        toMask.y0 -= top;
        cairo_set_matrix(painter.Get(), &toMask);
        cairo_set_antialias(painter.Get(), Antialias());
        AppendRoundedRect(painter.Get(), grown, RoundedRectRadii::Uniform(grownRadii));
        // An A8 surface keeps alpha alone, so the new context's default opaque black writes pure
        // coverage.
        cairo_fill(painter.Get());
    }
    // The blur changes the bytes without Cairo's knowledge, hence the flush before and the
    // mark_dirty after.
    cairo_surface_flush(mask.Get());
    GaussianBlurA8(cairo_image_surface_get_data(mask.Get()), width, height,
        cairo_image_surface_get_stride(mask.Get()), sigma);
    cairo_surface_mark_dirty(mask.Get());

    cairo_save(m_cairo);
    // The mask is already in device pixels; under the identity matrix it lands one to one on whole
    // pixels, without being scaled a second time.
    cairo_identity_matrix(m_cairo);
    SetSourceColor(m_cairo, shadow.shadowColor);
    cairo_mask_surface(m_cairo, mask.Get(), left, top);
    cairo_restore(m_cairo);
    return true;
}

void CairoDrawingContext::FillOval(const Rect& rect, const std::shared_ptr<Brush>* brush, Color color)
{
    if (!m_cairo)
        return;
    cairo_new_path(m_cairo);
    AppendOval(m_cairo, rect);
    FillPathWith(rect, brush, color, CAIRO_FILL_RULE_WINDING);
}

void CairoDrawingContext::FillEllipse(const Rect& rect, const std::shared_ptr<Brush>& brush)
{
    FillOval(rect, &brush, Color {});
}

void CairoDrawingContext::FillEllipse(const Rect& rect, Color color)
{
    FillOval(rect, nullptr, color);
}

void CairoDrawingContext::StrokeEllipse(const Rect& rect, const Pen& pen)
{
    if (!m_cairo)
        return;
    cairo_new_path(m_cairo);
    AppendOval(m_cairo, rect);
    if (!ConfigureStroke(pen, rect, GetEdgeMode() == 0)) {
        cairo_new_path(m_cairo);
        return;
    }
    StrokeWithSource();
}

namespace {

// A box as thick as the pen where a side collapses, so a straight line still has one.
Rect StrokeBox(Rect box, double thickness)
{
    if (!(box.width > 0.0)) {
        box.x -= thickness / 2.0;
        box.width = thickness;
    }
    // A horizontal line at y 20 under a pen of 4 has height 0 and becomes y 18 with height 4,
    // centred on the line.
    if (!(box.height > 0.0)) {
        box.y -= thickness / 2.0;
        box.height = thickness;
    }
    return box;
}

} // namespace

void CairoDrawingContext::DrawLine(Point start, Point end, const Pen& pen)
{
    if (!m_cairo)
        return;
    const Rect box = StrokeBox(Rect { std::min(start.x, end.x), std::min(start.y, end.y), std::abs(end.x - start.x),
                                   std::abs(end.y - start.y) },
        pen.Thickness);
    cairo_new_path(m_cairo);
    cairo_move_to(m_cairo, start.x, start.y);
    cairo_line_to(m_cairo, end.x, end.y);
    if (!ConfigureStroke(pen, box, GetEdgeMode() == 0)) {
        cairo_new_path(m_cairo);
        return;
    }
    StrokeWithSource();
}

namespace {

// Ink arrives as polylines every frame: they go straight to Cairo, checked
// as the general conversion checks them (every coordinate fits a float),
// in the same pass. A refused polyline leaves no path.
bool AppendPolyline(cairo_t* cairo, const PathView& view)
{
    const std::span<const Point> points = view.Points();
    if (points.empty())
        return false;
    constexpr double Limit = std::numeric_limits<float>::max();
    // NaN fails both comparisons and is refused like a value that is too large.
    const auto fits = [](const Point& p) { return std::abs(p.x) <= Limit && std::abs(p.y) <= Limit; };
    cairo_new_path(cairo);
    cairo_set_fill_rule(cairo, view.GetFillRule() == FillRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool valid = fits(points[0]);
    cairo_move_to(cairo, points[0].x, points[0].y);
    if (points.size() == 1)
        cairo_line_to(cairo, points[0].x, points[0].y); // a dot under round or square caps
    for (std::size_t i = 1; i < points.size(); ++i) {
        valid &= fits(points[i]);
        cairo_line_to(cairo, points[i].x, points[i].y);
    }
    if (!valid)
        cairo_new_path(cairo);
    return valid;
}

} // namespace

// Leaves the geometry's path in the context. Polyline views are appended directly, PathGeometry
// goes through a cache, and other kinds take the general conversion. Cairo transforms points as
// they are appended, so the caller's matrix has to be in place before; on false the caller has
// nothing to paint.
bool CairoDrawingContext::SetGeometryPath(const Geometry& geometry)
{
    if (const auto* view = dynamic_cast<const PathView*>(&geometry); view && view->IsPolyline())
        return AppendPolyline(m_cairo, *view);
    const auto* path = dynamic_cast<const PathGeometry*>(&geometry);
    if (!path)
        return AppendGeometryToCairo(m_cairo, geometry) == GeometryOperationStatus::Success;
    if (path->Points().empty())
        return false;
    // The Id is the whole key: a hit replays the stored data without comparing the points, so
    // points must not change under the same Id.
    if (GeometryPathEntry* cached = m_caches.paths.Find(path->Id())) {
        cairo_new_path(m_cairo);
        cairo_path_t replay { CAIRO_STATUS_SUCCESS, cached->data.data(), static_cast<int>(cached->data.size()) };
        cairo_append_path(m_cairo, &replay);
        cairo_set_fill_rule(m_cairo, cached->fillRule);
        return true;
    }
    // Cached in the geometry's own units at double precision: Cairo's own
    // copy would be rounded to device pixels of this draw's transform.
    cairo_fill_rule_t fillRule = CAIRO_FILL_RULE_WINDING;
    if (BuildCairoPathData(geometry, m_scratchPath, fillRule) != GeometryOperationStatus::Success) {
        cairo_new_path(m_cairo);
        return false;
    }
    cairo_new_path(m_cairo);
    cairo_path_t replay { CAIRO_STATUS_SUCCESS, m_scratchPath.data(), static_cast<int>(m_scratchPath.size()) };
    cairo_append_path(m_cairo, &replay);
    cairo_set_fill_rule(m_cairo, fillRule);
    const std::uint64_t bytes = std::uint64_t(m_scratchPath.size()) * sizeof(cairo_path_data_t);
    if (bytes <= RenderCaches::MaxCachedPathBytes)
        m_caches.paths.Insert(path->Id(), GeometryPathEntry { m_scratchPath, fillRule }, bytes);
    // Resetting comes last because the replay and the cache insert both read the scratch.
    if (path->Points().size() > 65536)
        ResetScratchPath();
    return true;
}

namespace {

// Applies the geometry's matrix for one draw; refuses a matrix Cairo cannot use.
class GeometryTransformScope {
public:
    GeometryTransformScope(cairo_t* cairo, const Matrix& transform)
        : m_cairo(cairo)
    {
        if (transform.IsIdentity()) {
            m_usable = true;
            return;
        }
        const cairo_matrix_t matrix = ToCairoMatrix(transform);
        cairo_matrix_t current;
        cairo_get_matrix(cairo, &current);
        cairo_matrix_t combined;
        cairo_matrix_multiply(&combined, &matrix, &current);
        // Both matrices are checked beforehand because one that cannot be inverted would put the
        // whole Cairo context into an error state that lasts.
        if (!IsUsableMatrix(matrix) || !IsUsableMatrix(combined))
            return;
        m_usable = true;
        m_saved = current;
        m_restore = true;
        cairo_transform(cairo, &matrix);
    }
    ~GeometryTransformScope()
    {
        if (m_restore)
            cairo_set_matrix(m_cairo, &m_saved);
    }
    bool Usable() const noexcept { return m_usable; }

private:
    cairo_t* m_cairo;
    cairo_matrix_t m_saved {};
    bool m_usable = false;
    bool m_restore = false;
};

} // namespace

void CairoDrawingContext::FillGeometry(
    const Geometry& geometry, const Matrix& transform, const std::shared_ptr<Brush>& brush)
{
    if (!m_cairo)
        return;
    // The scope lasts to the end of the method, so the untransformed bounds given to the brush
    // still match the matrix in force when the fill happens.
    const GeometryTransformScope scope(m_cairo, transform);
    if (!scope.Usable() || !SetGeometryPath(geometry))
        return;
    if (!ConfigureSource(brush, geometry.Bounds())) {
        cairo_new_path(m_cairo);
        return;
    }
    // For polylines and PathGeometry the fill rule was set along with the path, so it is not
    // overwritten here.
    cairo_set_antialias(m_cairo, Antialias());
    FillWithSource();
}

void CairoDrawingContext::StrokeGeometry(const Geometry& geometry, const Matrix& transform, const Pen& pen)
{
    if (!m_cairo)
        return;
    const GeometryTransformScope scope(m_cairo, transform);
    if (!scope.Usable() || !SetGeometryPath(geometry))
        return;
    // A vertical line at x 5 has bounds without width; a pen of 2 gives it a box from 4 to 6.
    if (!ConfigureStroke(pen, StrokeBox(geometry.Bounds(), pen.Thickness), GetEdgeMode() == 0)) {
        cairo_new_path(m_cairo);
        return;
    }
    StrokeWithSource();
}

} // namespace Tovalin::Rendering::Cairo
