/*
 * Turns brushes and pens into the Cairo source and line settings for the next draw.
 * ConfigureSource chooses between a solid colour, a gradient and an image, and ConfigureStroke
 * calls it before setting width, caps, joins and dashes. Brush coordinates are first mapped into
 * the brush box, then through the brush's own transform, and the inverse of that goes on the
 * pattern. Linear and radial gradients and image tiles are reused through m_caches, while sweep
 * gradients are rendered anew for the device area in use, so the path should be current before the
 * source is configured. Gradient opacity goes into the stops; image opacity travels in
 * m_sourceAlpha.
 */
#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include "tovalin/rendering/Stretch.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/ImageBrush.h"
#include "tovalin/rendering/Pen.h"
#include "tovalin/rendering/cairo/CairoImagePainting.h"
#include "tovalin/rendering/cairo/CairoShapes.h"

#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace Tovalin::Rendering::Cairo {

namespace {

// Cairo image surfaces stop at this many pixels per side.
constexpr double MaxSurfaceSide = 32767.0;

Point MapPoint(Point point, const Rect& box, BrushMappingMode mapping)
{
    if (mapping == BrushMappingMode::Absolute)
        return point;
    // For a box at x 10 with width 200, a relative x of 0.5 gives 110.
    return Point { point.x * box.width + box.x, point.y * box.height + box.y };
}

// The brush's transform about its origin in the box: pattern space to user space.
Matrix BrushMatrix(const Brush& brush, const Rect& box)
{
    // The transform origin is always a fraction of the box, whatever the brush's mapping mode.
    const Matrix& m = brush.GetTransform();
    const Point origin = brush.GetTransformOrigin();
    const double px = origin.x * box.width + box.x;
    const double py = origin.y * box.height + box.y;
    // Equals moving the origin to zero, applying the transform and moving back, so the origin
    // stays fixed. Scaling by 2 about px 50 gives an offset of 50 - 100 = -50, and 50 maps to 100
    // - 50 = 50.
    return Matrix { m.m11, m.m12, m.m21, m.m22, m.offsetX + px - (px * m.m11 + py * m.m21),
        m.offsetY + py - (px * m.m12 + py * m.m22) };
}

// Cairo pattern matrices map user space to pattern space: the inverse.
bool SetPatternSpace(cairo_pattern_t* pattern, const Matrix& patternToUser)
{
    // A collapsed transform has no inverse. On false the pattern's matrix is left alone, and the
    // callers give up the pattern, so nothing is drawn.
    cairo_matrix_t matrix = ToCairoMatrix(patternToUser);
    if (!IsUsableMatrix(matrix))
        return false;
    cairo_matrix_invert(&matrix);
    cairo_pattern_set_matrix(pattern, &matrix);
    return true;
}

// Offsets made strictly increasing, so two stops at one offset are a hard edge.
std::vector<float> StopPositions(const std::vector<GradientStop>& stops)
{
    std::vector<float> positions;
    positions.reserve(stops.size());
    for (const GradientStop& stop : stops)
        positions.push_back(static_cast<float>(stop.offset));
    // Moves each stop that is not above its predecessor to the next float up: 0.5, 0.5 becomes
    // 0.5, 0.50000006. A stop out of order is pulled up likewise, so 0.8, 0.3 puts the second just
    // above 0.8.
    for (std::size_t i = 1; i < positions.size(); ++i) {
        if (positions[i - 1] >= positions[i] && positions[i - 1] < 1.0f)
            positions[i] = std::nexttowardf(positions[i - 1], 1.0L);
    }
    // The first pass cannot go beyond 1, so ties there are resolved backwards: 0, 1, 1 becomes 0,
    // 0.99999994, 1. The list must not be empty, as size() - 1 would wrap; both gradient makers
    // ask for at least two stops first.
    for (std::size_t i = positions.size() - 1; i >= 1; --i) {
        if (positions[i - 1] >= positions[i] && positions[i] > 0.0f)
            positions[i - 1] = std::nexttowardf(positions[i], 0.0L);
    }
    return positions;
}

cairo_extend_t ExtendFor(GradientSpreadMethod spread)
{
    switch (spread) {
    case GradientSpreadMethod::Reflect:
        return CAIRO_EXTEND_REFLECT;
    case GradientSpreadMethod::Repeat:
        return CAIRO_EXTEND_REPEAT;
    default:
        return CAIRO_EXTEND_PAD;
    }
}

void AddStops(cairo_pattern_t* pattern, const GradientBrush& brush)
{
    const std::vector<float> positions = StopPositions(brush.GetStops());
    // Multiplying opacity into each stop's alpha lets gradients be painted with m_sourceAlpha at
    // 1. Alpha 128 at opacity 0.5 becomes about 0.25.
    const double opacity = std::min(brush.GetOpacity(), 1.0);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Color c = brush.GetStops()[i].stopColor;
        cairo_pattern_add_color_stop_rgba(
            pattern, positions[i], c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0 * opacity);
    }
}

// Gives the offset of content within leftover space: a spare of 30 yields 15 for alignment 1, 30
// for 2 and 0 otherwise. The spare is negative when the content is larger than its area; -30
// centred gives -15, so it overhangs equally on both sides.
double AlignedSpare(double spare, std::int32_t alignment)
{
    if (alignment == 1)
        return spare / 2.0;
    if (alignment == 2)
        return spare;
    return 0.0;
}

} // namespace

bool CairoDrawingContext::ConfigureSource(const std::shared_ptr<Brush>& brush, const Rect& box)
{
    // The negated comparison also turns away a NaN opacity.
    if (!m_cairo || !brush || !(brush->GetOpacity() > 0.0))
        return false;
    m_sourceAlpha = 1.0;
    Color color = Color::FromArgb(255, 0, 0, 0);
    if (brush->TryGetSolidColor(color)) {
        SetColor(color);
        // A fully transparent colour still becomes the source, but the caller is told there is
        // nothing to draw.
        return color.a != 0;
    }
    CairoPatternRef pattern;
    if (const auto* gradient = dynamic_cast<const GradientBrush*>(brush.get())) {
        if (!IsFiniteRect(box))
            return false;
        if (dynamic_cast<const ConicGradientBrush*>(gradient)) {
            // Rendered for the device pixels being drawn, so never cached.
            pattern = MakeSweepPattern(*gradient, box);
        } else {
            const GradientKey key { brush.get(), box };
            if (GradientEntry* entry = m_caches.gradients.Find(key)) {
                // The key holds a bare address, which a new brush may reuse after the old one is
                // gone. The entry counts only if its weak reference still leads to this very
                // brush; otherwise it is erased and rebuilt.
                if (entry->brush.lock().get() == brush.get() && entry->pattern)
                    pattern = entry->pattern;
                else
                    m_caches.gradients.Erase(key);
            }
            if (!pattern) {
                pattern = MakeGradientPattern(*gradient, box);
                if (pattern)
                    m_caches.gradients.Insert(key, GradientEntry { brush, pattern }, 1);
            }
        }
    } else if (const auto* image = dynamic_cast<const ImageBrush*>(brush.get())) {
        pattern = MakeImageBrushPattern(brush, *image, box);
        // Opacity is kept out of the tile and applied when painting, so a cached tile serves any
        // opacity.
        m_sourceAlpha = std::min(brush->GetOpacity(), 1.0);
    }
    if (!pattern) {
        // Undoes the alpha an image brush may just have set, so that a failed brush does not fade
        // later drawing.
        m_sourceAlpha = 1.0;
        return false;
    }
    // Cairo ties the pattern to the user space in force at this call, so the matrix must already
    // be the one the box is measured in. Cairo takes its own reference, so the local one may go.
    cairo_set_source(m_cairo, pattern.Get());
    return true;
}

CairoPatternRef CairoDrawingContext::MakeGradientPattern(const GradientBrush& brush, const Rect& box)
{
    if (brush.GetStops().size() < 2)
        return {};
    const Matrix local = BrushMatrix(brush, box);
    CairoPatternRef pattern;
    Matrix patternToUser = local;
    if (const auto* linear = dynamic_cast<const LinearGradientBrush*>(&brush)) {
        const Point start = MapPoint(linear->GetStartPoint(), box, brush.GetMappingMode());
        const Point end = MapPoint(linear->GetEndPoint(), box, brush.GetMappingMode());
        pattern = CairoPatternRef::Adopt(cairo_pattern_create_linear(start.x, start.y, end.x, end.y));
    } else if (const auto* radial = dynamic_cast<const RadialGradientBrush*>(&brush)) {
        const Point center = MapPoint(radial->GetCenter(), box, brush.GetMappingMode());
        const Point origin = MapPoint(radial->GetGradientOrigin(), box, brush.GetMappingMode());
        // Relative radii are fractions of the box sides, taken without sign so that a box with
        // negative sides still gives positive radii.
        const bool relative = brush.GetMappingMode() == BrushMappingMode::RelativeToBounds;
        const double rx = radial->GetRadiusX() * (relative ? std::abs(box.width) : 1.0);
        const double ry = radial->GetRadiusY() * (relative ? std::abs(box.height) : 1.0);
        if (!(rx > 0.0) || !(ry > 0.0) || !std::isfinite(rx) || !std::isfinite(ry))
            return {};
        // A circle of radius rx squeezed vertically about the centre.
        const double a = ry / rx;
        // With rx 100, ry 50 and a centre y of 40, a is 0.5 and the offset is 20. The circle's
        // lowest point at y 140 then lands on 70 + 20 = 90, which is the centre plus ry.
        patternToUser = Matrix { 1.0, 0.0, 0.0, a, 0.0, center.y - a * center.y } * local;
        // The focus is stretched beforehand so that the squeeze brings it back to the requested
        // place. In the same example, an origin y of 60 becomes 40 + 20 / 0.5 = 80, and 80 * 0.5 +
        // 20 is 60 again.
        const double focusY = center.y + (origin.y - center.y) / a;
        pattern = CairoPatternRef::Adopt(cairo_pattern_create_radial(origin.x, focusY, 0.0, center.x, center.y, rx));
    } else {
        return {};
    }
    if (cairo_pattern_status(pattern.Get()) != CAIRO_STATUS_SUCCESS || !SetPatternSpace(pattern.Get(), patternToUser))
        return {};
    AddStops(pattern.Get(), brush);
    cairo_pattern_set_extend(pattern.Get(), ExtendFor(brush.GetSpreadMethod()));
    return pattern;
}

// Renders the sweep with pixman into an image covering the affected device pixels and wraps that
// in a pattern. The cast relies on the caller having checked that the brush is conic. An empty
// result means nothing is drawn.
CairoPatternRef CairoDrawingContext::MakeSweepPattern(const GradientBrush& brush, const Rect& box)
{
    const auto& conic = static_cast<const ConicGradientBrush&>(brush);
    if (brush.GetStops().size() < 2 || !std::isfinite(conic.GetAngle()))
        return {};

    // Render only the device pixels the current path and the clip can touch.
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    cairo_save(m_cairo);
    // With the identity matrix both extents come back in device units; the stored path does not
    // move with the matrix.
    cairo_identity_matrix(m_cairo);
    cairo_clip_extents(m_cairo, &left, &top, &right, &bottom);
    double pathLeft = 0.0, pathTop = 0.0, pathRight = 0.0, pathBottom = 0.0;
    cairo_path_extents(m_cairo, &pathLeft, &pathTop, &pathRight, &pathBottom);
    cairo_restore(m_cairo);
    // Without a path that has an area, the whole clip is rendered.
    if (pathRight > pathLeft && pathBottom > pathTop) {
        const double reach = m_strokeReach;
        left = std::max(left, pathLeft - reach);
        top = std::max(top, pathTop - reach);
        right = std::min(right, pathRight + reach);
        bottom = std::min(bottom, pathBottom + reach);
    }
    // Rounding outwards keeps partly covered pixels: 10.3 to 20.2 becomes 10 to 21, an image 11
    // pixels wide.
    left = std::floor(left);
    top = std::floor(top);
    right = std::ceil(right);
    bottom = std::ceil(bottom);
    // An empty intersection, a NaN edge or an area too large for one surface gives up here, before
    // the sizes are converted to int.
    if (!(right > left) || !(bottom > top) || right - left > MaxSurfaceSide || bottom - top > MaxSurfaceSide)
        return {};
    const int width = static_cast<int>(right - left);
    const int height = static_cast<int>(bottom - top);

    cairo_matrix_t ctm;
    cairo_get_matrix(m_cairo, &ctm);
    const cairo_matrix_t local = ToCairoMatrix(BrushMatrix(brush, box));
    cairo_matrix_t toPixels;
    // Cairo applies the first matrix first: brush space to user space, then to device space.
    // Subtracting left and top makes the area's corner pixel 0, 0 of the image.
    cairo_matrix_multiply(&toPixels, &local, &ctm);
    toPixels.x0 -= left;
    toPixels.y0 -= top;
    if (!IsUsableMatrix(toPixels))
        return {};

    CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.Get()) != CAIRO_STATUS_SUCCESS)
        return {};
    // Cairo must finish with the surface before pixman writes to its memory directly; marking it
    // dirty afterwards tells Cairo that the pixels have changed.
    cairo_surface_flush(surface.Get());

    const Point center = MapPoint(conic.GetCenter(), box, brush.GetMappingMode());
    const std::vector<float> positions = StopPositions(brush.GetStops());
    const double opacity = std::min(brush.GetOpacity(), 1.0);
    std::vector<pixman_gradient_stop_t> stops(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const Color c = brush.GetStops()[i].stopColor;
        stops[i].x = pixman_double_to_fixed(positions[i]);
        // Multiplying by 257 widens 8 bits to 16 exactly, as 255 * 257 = 65535. Opacity scales
        // alpha alone: 128 at 0.5 becomes 16448.
        stops[i].color = pixman_color_t { std::uint16_t(c.r * 257), std::uint16_t(c.g * 257), std::uint16_t(c.b * 257),
            std::uint16_t(std::lround(c.a * 257 * opacity)) };
    }
    // In pixel space (y down) pixman sweeps counter-clockwise from 90 − its
    // angle parameter, counting clockwise from the top. Mirrored in x it
    // sweeps clockwise from parameter − 90, so parameter = angle + 90 starts
    // at the brush's angle.
    const pixman_point_fixed_t origin { 0, 0 };
    pixman_image_t* gradient = pixman_image_create_conical_gradient(
        &origin, pixman_double_to_fixed(conic.GetAngle() + 90.0), stops.data(), static_cast<int>(stops.size()));
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height,
        reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface.Get())),
        cairo_image_surface_get_stride(surface.Get()));
    bool drawn = false;
    if (gradient && target) {
        // Gradient space (centre at the origin, mirrored in x) to device pixels, inverted for pixman.
        const cairo_matrix_t centred { -1.0, 0.0, 0.0, 1.0, center.x, center.y };
        cairo_matrix_t gradientToPixels;
        cairo_matrix_multiply(&gradientToPixels, &centred, &toPixels);
        // Pixman asks, for each target pixel, where to read in the gradient, so it needs the
        // opposite direction.
        cairo_matrix_t pixelsToGradient = gradientToPixels;
        if (cairo_matrix_invert(&pixelsToGradient) == CAIRO_STATUS_SUCCESS) {
            pixman_f_transform forward {};
            forward.m[0][0] = pixelsToGradient.xx;
            forward.m[0][1] = pixelsToGradient.xy;
            forward.m[0][2] = pixelsToGradient.x0;
            forward.m[1][0] = pixelsToGradient.yx;
            forward.m[1][1] = pixelsToGradient.yy;
            forward.m[1][2] = pixelsToGradient.y0;
            forward.m[2][2] = 1.0;
            pixman_transform fixed;
            // Pixman works in 16.16 fixed point, and the conversion fails when an entry does not
            // fit. Then drawn stays false and the pattern is dropped.
            if (pixman_transform_from_pixman_f_transform(&fixed, &forward) && pixman_image_set_transform(gradient, &fixed)) {
                pixman_image_composite32(PIXMAN_OP_SRC, gradient, nullptr, target, 0, 0, 0, 0, 0, 0, width, height);
                drawn = true;
            }
        }
    }
    // Both images are released on success and on failure. The target merely borrows the surface's
    // pixels, so these outlive it.
    if (gradient)
        pixman_image_unref(gradient);
    if (target)
        pixman_image_unref(target);
    if (!drawn)
        return {};
    cairo_surface_mark_dirty(surface.Get());

    CairoPatternRef pattern = CairoPatternRef::Adopt(cairo_pattern_create_for_surface(surface.Get()));
    // Already in the user-to-pattern direction that Cairo expects, so no inversion is needed. The
    // brush transform is left out because it is part of the rendered pixels.
    cairo_matrix_t userToPixels = ctm;
    userToPixels.x0 -= left;
    userToPixels.y0 -= top;
    cairo_pattern_set_matrix(pattern.Get(), &userToPixels);
    cairo_pattern_set_extend(pattern.Get(), CAIRO_EXTEND_PAD);
    // Image pixels coincide with device pixels, so the quickest filter loses nothing.
    cairo_pattern_set_filter(pattern.Get(), CAIRO_FILTER_FAST);
    return pattern;
}

// Places the bitmap in one of two ways: directly through a matrix when the whole image goes once
// into the whole box, or otherwise by painting a tile image that is cached and extended. An
// unusable source, destination or size gives an empty pattern.
CairoPatternRef CairoDrawingContext::MakeImageBrushPattern(
    const std::shared_ptr<Brush>& owner, const ImageBrush& brush, const Rect& box)
{
    const auto* bitmap = dynamic_cast<const Bitmap*>(brush.GetSource().get());
    if (!bitmap || bitmap->IsEmpty() || !(box.width > 0.0) || !(box.height > 0.0) || !IsFiniteRect(box))
        return {};
    CairoSurfaceRef image = GetOrUploadBitmapImage(*bitmap);
    if (!image)
        return {};
    const ImageBrushOptions& options = brush.GetOptions();
    const double n = bitmap->GetPixelSize().width;
    const double o = bitmap->GetPixelSize().height;

    Rect source = options.SourceRect.value;
    // A relative source rectangle is a fraction of the bitmap and becomes pixels here.
    if (options.SourceRect.unit != BrushMappingMode::Absolute)
        source = Rect { source.x * n, source.y * o, source.width * n, source.height * o };
    const double sx0 = std::max(source.x, 0.0);
    const double sy0 = std::max(source.y, 0.0);
    // f and g are the sides of the source after cutting it to the bitmap. For a bitmap 100 wide, a
    // source from -20 with width 50 starts at 0 and has f = 30; one wholly outside gives 0 and is
    // refused below.
    const double f = std::max(std::min(n, source.x + source.width) - sx0, 0.0);
    const double g = std::max(std::min(o, source.y + source.height) - sy0, 0.0);

    Rect destination = options.DestinationRect.value;
    if (options.DestinationRect.unit != BrushMappingMode::Absolute)
        destination = Rect { destination.x * box.width, destination.y * box.height, destination.width * box.width,
            destination.height * box.height };
    // Absolute destinations are shifted as well, so they count from the box's corner and not from
    // the user-space origin.
    destination.x += box.x;
    destination.y += box.y;
    if (!(f > 0.0) || !(g > 0.0) || !(destination.width > 0.0) || !(destination.height > 0.0)
        || !IsFiniteRect(destination))
        return {};
    const Matrix local = BrushMatrix(brush, box);

    const Rect unit { 0.0, 0.0, 1.0, 1.0 };
    const bool direct = options.SourceRect.value == unit && options.SourceRect.unit == BrushMappingMode::RelativeToBounds
        && options.DestinationRect.value == unit
        && options.DestinationRect.unit == BrushMappingMode::RelativeToBounds && options.tiling == TileMode::None;
    // Here the source is the whole bitmap, so its corner is at 0, 0 and the pattern can use the
    // bitmap surface without an intermediate image.
    if (direct) {
        const Size scale = ComputeStretchScale(Size { box.width / f, box.height / g }, options.stretchMode,
            StretchDirection::Both);
        const double scaleX = scale.width;
        const double scaleY = scale.height;
        // For an image 200 by 100 in a box 100 by 100 with both scales 0.5, nothing is spare
        // across and 50 is spare down, so centring moves it down by 25.
        const double spareX = AlignedSpare(box.width - f * scaleX, options.AlignmentX);
        const double spareY = AlignedSpare(box.height - g * scaleY, options.AlignmentY);
        CairoPatternRef pattern = CairoPatternRef::Adopt(cairo_pattern_create_for_surface(image.Get()));
        const Matrix placement
            = Matrix::Scale(scaleX, scaleY) * Matrix::Translation(box.x + spareX, box.y + spareY) * local;
        if (!SetPatternSpace(pattern.Get(), placement))
            return {};
        // Leaves the part of the box that the image does not cover transparent.
        cairo_pattern_set_extend(pattern.Get(), CAIRO_EXTEND_NONE);
        cairo_pattern_set_filter(pattern.Get(), CAIRO_FILTER_BILINEAR);
        return pattern;
    }

    // A repeating brush repeats just the destination. Without tiling the tile is the entire box,
    // with the destination painted at its place inside.
    const Rect tile = options.tiling != TileMode::None ? destination : box;
    constexpr double MaxTileSide = 2147483647.0;
    if (!(tile.width > 0.0) || !(tile.height > 0.0) || tile.width > MaxTileSide || tile.height > MaxTileSide)
        return {};

    CairoSurfaceRef tileImage;
    if (ImageTileEntry* entry = m_caches.tiles.Find(owner.get())) {
        // Each brush keeps one tile, valid for one box; a changed box or a reused brush address
        // discards it.
        if (entry->brush.lock().get() == owner.get() && entry->box == box && entry->image)
            tileImage = entry->image;
        else
            m_caches.tiles.Erase(owner.get());
    }
    // A surface needs whole pixels, so a tile 10.4 wide gets 11. The content is stretched by 11 /
    // 10.4 to fill them, and the final placement shrinks it by 10.4 / 11.
    const double pw = std::max(1.0, std::ceil(tile.width));
    const double ph = std::max(1.0, std::ceil(tile.height));
    const bool doubleX = options.tiling == TileMode::FlipX;
    const bool doubleY = options.tiling == TileMode::FlipY;
    if (!tileImage) {
        // Cairo surfaces stop well short of what a tile may be asked to be.
        if (pw * (doubleX ? 2.0 : 1.0) > MaxSurfaceSide || ph * (doubleY ? 2.0 : 1.0) > MaxSurfaceSide)
            return {};
        const int width = static_cast<int>(pw);
        const int height = static_cast<int>(ph);
        CairoSurfaceRef single = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
        if (cairo_surface_status(single.Get()) != CAIRO_STATUS_SUCCESS)
            return {};
        const double kx = pw / tile.width;
        const double ky = ph / tile.height;
        // The destination in tile pixels. When tiling, it is the tile itself and starts at 0, 0.
        const Rect area { (destination.x - tile.x) * kx, (destination.y - tile.y) * ky, destination.width * kx,
            destination.height * ky };
        double scaleX = kx;
        double scaleY = ky;
        // Unstretched images keep only the rounding factors, which the final placement cancels, so
        // they end up at their own size.
        if (options.stretchMode != Stretch::None) {
            const Size scale = ComputeStretchScale(Size { area.width / f, area.height / g }, options.stretchMode,
                StretchDirection::Both);
            scaleX = scale.width;
            scaleY = scale.height;
        }
        const Rect placed { area.x + AlignedSpare(area.width - f * scaleX, options.AlignmentX),
            area.y + AlignedSpare(area.height - g * scaleY, options.AlignmentY), f * scaleX, g * scaleY };
        {
            CairoContextRef painter = CairoContextRef::Adopt(cairo_create(single.Get()));
            // Clipping to the destination cuts off an image that overhangs it because of a
            // negative spare.
            cairo_rectangle(painter.Get(), area.x, area.y, area.width, area.height);
            cairo_set_antialias(painter.Get(), CAIRO_ANTIALIAS_NONE);
            cairo_clip(painter.Get());
            PaintImageRect(painter.Get(), image.Get(), Rect { sx0, sy0, f, g }, placed, CAIRO_FILTER_BILINEAR,
                CAIRO_ANTIALIAS_DEFAULT);
        }
        tileImage = single;
        if (doubleX || doubleY) {
            // One axis mirrors and the other repeats: Cairo extends both
            // axes alike, so the tile carries its mirror image beside it.
            CairoSurfaceRef doubled = CairoSurfaceRef::Adopt(cairo_image_surface_create(
                CAIRO_FORMAT_ARGB32, doubleX ? width * 2 : width, doubleY ? height * 2 : height));
            if (cairo_surface_status(doubled.Get()) != CAIRO_STATUS_SUCCESS)
                return {};
            CairoContextRef painter = CairoContextRef::Adopt(cairo_create(doubled.Get()));
            cairo_set_source_surface(painter.Get(), single.Get(), 0.0, 0.0);
            cairo_paint(painter.Get());
            // The mirror maps x to 2 * width - x, so the second copy runs from the far edge back
            // to the seam at width. The vertical case does the same with height.
            cairo_matrix_t mirror;
            if (doubleX)
                cairo_matrix_init(&mirror, -1.0, 0.0, 0.0, 1.0, 2.0 * width, 0.0);
            else
                cairo_matrix_init(&mirror, 1.0, 0.0, 0.0, -1.0, 0.0, 2.0 * height);
            cairo_transform(painter.Get(), &mirror);
            cairo_set_source_surface(painter.Get(), single.Get(), 0.0, 0.0);
            cairo_paint(painter.Get());
            tileImage = doubled;
        }
        cairo_surface_flush(tileImage.Get());
        // Tiles are charged by their bytes: 256 by 256 pixels with a stride of 1024 cost 262144.
        const std::uint64_t cost = std::max<std::uint64_t>(1,
            std::uint64_t(cairo_image_surface_get_stride(tileImage.Get()))
                * std::uint64_t(cairo_image_surface_get_height(tileImage.Get())));
        m_caches.tiles.Insert(owner.get(), ImageTileEntry { owner, box, tile, tileImage }, cost);
    }

    CairoPatternRef pattern = CairoPatternRef::Adopt(cairo_pattern_create_for_surface(tileImage.Get()));
    // Scales tile pixels back to the tile's real size, moves them to its corner and applies the
    // brush transform. A doubled tile uses the same scale and thus repeats every two tile lengths.
    const Matrix placement = Matrix::Scale(tile.width / pw, tile.height / ph) * Matrix::Translation(tile.x, tile.y) * local;
    if (!SetPatternSpace(pattern.Get(), placement))
        return {};
    cairo_extend_t extend = CAIRO_EXTEND_NONE;
    switch (options.tiling) {
    case TileMode::Tile:
    case TileMode::FlipX:
    case TileMode::FlipY:
        extend = CAIRO_EXTEND_REPEAT;
        break;
    // Reflecting mirrors both axes at once, so this mode needs no doubled tile.
    case TileMode::FlipXY:
        extend = CAIRO_EXTEND_REFLECT;
        break;
    default:
        break;
    }
    cairo_pattern_set_extend(pattern.Get(), extend);
    cairo_pattern_set_filter(pattern.Get(), CAIRO_FILTER_BILINEAR);
    return pattern;
}

// Sets the source first and the line settings after it. False means the stroke is to be skipped,
// though the source or some settings may already have changed.
bool CairoDrawingContext::ConfigureStroke(const Pen& pen, const Rect& box, bool antialias)
{
    if (!m_cairo || !pen.Brush || !(pen.Thickness > 0.0))
        return false;
    // Read by MakeSweepPattern during the call below to widen the area it renders; cleared
    // straight after, so that fills do not inherit it.
    m_strokeReach = pen.Thickness * std::max(pen.MiterLimit, 1.0);
    const bool configured = ConfigureSource(pen.Brush, box);
    m_strokeReach = 0.0;
    if (!configured)
        return false;
    cairo_set_antialias(m_cairo, antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    // Cairo has one cap style for line ends and dashes alike, so the dash cap takes over as soon
    // as there is a dash array.
    const PenLineCap capKind = pen.DashArray.empty() ? pen.StartLineCap : pen.DashCap;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    if (capKind == PenLineCap::Square)
        cap = CAIRO_LINE_CAP_SQUARE;
    else if (capKind == PenLineCap::Round)
        cap = CAIRO_LINE_CAP_ROUND;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    if (pen.LineJoin == PenLineJoin::Bevel)
        join = CAIRO_LINE_JOIN_BEVEL;
    else if (pen.LineJoin == PenLineJoin::Round)
        join = CAIRO_LINE_JOIN_ROUND;
    // Strokes in a row mostly share a pen: Cairo is told only what changed.
    const StrokeSettings settings { pen.Thickness, pen.MiterLimit, cap, join };
    // Empty after an attach or a pop, in which case all four settings are sent.
    if (!m_strokeSettings || !(*m_strokeSettings == settings)) {
        cairo_set_line_width(m_cairo, settings.width);
        cairo_set_line_cap(m_cairo, settings.cap);
        cairo_set_line_join(m_cairo, settings.join);
        cairo_set_miter_limit(m_cairo, settings.miterLimit);
        m_strokeSettings = settings;
    }

    double sum = 0.0;
    for (const double entry : pen.DashArray) {
        // A negative or non-finite dash cancels the stroke before it reaches Cairo, which would go
        // into a lasting error state on a negative one.
        if (!std::isfinite(entry) || entry < 0.0)
            return false;
        sum += entry;
    }
    // One entry, or nothing but gaps of zero length, draws solid.
    if (pen.DashArray.size() < 2 || !(sum > 0.0)) {
        // The dash is cleared only if one may be set. PopOne sets the flag without knowing, which
        // costs at most one needless call.
        if (m_dashed) {
            cairo_set_dash(m_cairo, nullptr, 0, 0.0);
            m_dashed = false;
        }
        return true;
    }
    std::vector<double> intervals;
    intervals.reserve(pen.DashArray.size() * 2);
    double narrowedSum = 0.0;
    for (const double entry : pen.DashArray) {
        const float narrowed = static_cast<float>(entry);
        // A finite double such as 1e39 becomes infinite as a float and cancels the stroke.
        if (!std::isfinite(narrowed))
            return false;
        intervals.push_back(narrowed);
        // Summed again because narrowing can turn tiny entries into zero: 1e-50 passes the first
        // test but counts for nothing here.
        narrowedSum += narrowed;
    }
    // Cairo refuses an all-zero pattern for good; it draws solid instead.
    if (!(narrowedSum > 0.0)) {
        if (m_dashed) {
            cairo_set_dash(m_cairo, nullptr, 0, 0.0);
            m_dashed = false;
        }
        return true;
    }
    if (intervals.size() % 2 != 0)
        intervals.insert(intervals.end(), intervals.begin(), intervals.end());
    cairo_set_dash(m_cairo, intervals.data(), static_cast<int>(intervals.size()), static_cast<float>(pen.DashOffset));
    // Makes the next solid stroke remove this dash.
    m_dashed = true;
    return true;
}

} // namespace Tovalin::Rendering::Cairo
