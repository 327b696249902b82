/*
 * Paints rectangles cut from bitmaps into a Cairo context. DrawBitmap is DrawImage with linear
 * sampling; DrawImage gets a Cairo surface from GetOrUploadBitmapImage and hands it to
 * PaintImageRect, which scales and fills. The surface comes from a cache or from WrapPixels, which
 * shares the bitmap's memory where the row length allows it and copies it otherwise. A surface
 * that cannot be made is returned empty, and the draw is then skipped without an error.
 */
#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include "tovalin/rendering/Bitmap.h"
#include "tovalin/rendering/cairo/CairoImagePainting.h"
#include "tovalin/rendering/cairo/CairoShapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Tovalin::Rendering::Cairo {

// Works without save and restore: the source, antialias mode and fill rule stay set in the context
// afterwards.
void PaintImageRect(cairo_t* cairo, cairo_surface_t* image, const Rect& source, const Rect& destination,
    cairo_filter_t filter, cairo_antialias_t antialias)
{
    // Destination sizes are divisors below, so zero must not get through; the negated comparisons
    // turn away NaN as well.
    if (!IsFiniteRect(source) || !IsFiniteRect(destination) || !(source.width > 0.0) || !(source.height > 0.0)
        || !(destination.width > 0.0) || !(destination.height > 0.0))
        return;
    const double imageWidth = cairo_image_surface_get_width(image);
    const double imageHeight = cairo_image_surface_get_height(image);
    // Sampling stays inside the pixels the source rectangle touches: the
    // pattern reads a sub-surface of them and pads at its edges.
    const double left = std::clamp(std::floor(source.x), 0.0, imageWidth);
    const double top = std::clamp(std::floor(source.y), 0.0, imageHeight);
    const double right = std::clamp(std::ceil(source.x + source.width), 0.0, imageWidth);
    const double bottom = std::clamp(std::ceil(source.y + source.height), 0.0, imageHeight);
    // A source wholly beside the image has both edges clamped to the same value: x 12 and width 3
    // in an image 10 wide give 10 and 10.
    if (!(right > left) || !(bottom > top))
        return;
    CairoSurfaceRef region = CairoSurfaceRef::Adopt(cairo_surface_create_for_rectangle(image, left, top, right - left, bottom - top));
    if (cairo_surface_status(region.Get()) != CAIRO_STATUS_SUCCESS)
        return;
    CairoPatternRef pattern = CairoPatternRef::Adopt(cairo_pattern_create_for_surface(region.Get()));
    const double scaleX = source.width / destination.width;
    const double scaleY = source.height / destination.height;
    cairo_matrix_t toSource;
    // Cairo pattern matrices map user space to pattern space, hence source divided by destination.
    // Source x 2.5 and width 3 drawn at x 10 and width 6 give left 2, scale 0.5 and offset 2.5 - 2
    // - 5 = -4.5, so user x 10 reads region x 0.5 and user x 16 reads 3.5.
    cairo_matrix_init(&toSource, scaleX, 0.0, 0.0, scaleY, source.x - left - destination.x * scaleX,
        source.y - top - destination.y * scaleY);
    cairo_pattern_set_matrix(pattern.Get(), &toSource);
    cairo_pattern_set_extend(pattern.Get(), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern.Get(), filter);
    cairo_set_source(cairo, pattern.Get());
    cairo_new_path(cairo);
    cairo_rectangle(cairo, destination.x, destination.y, destination.width, destination.height);
    cairo_set_antialias(cairo, antialias);
    cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cairo);
}

namespace {

const cairo_user_data_key_t PixelOwnerKey {};

void ReleasePixelOwner(void* holder)
{
    delete static_cast<std::shared_ptr<const void>*>(holder);
}

CairoSurfaceRef WrapPixels(const Bitmap& bitmap)
{
    const PixelSize size = bitmap.GetPixelSize();
    const int stride = bitmap.GetStride();
    auto* data = const_cast<unsigned char*>(bitmap.GetPixels());
    if (stride % 4 == 0) {
        CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, size.width, size.height, stride));
        if (cairo_surface_status(surface.Get()) != CAIRO_STATUS_SUCCESS)
            return {};
        // Cairo may outlive the bitmap; it keeps the pixel memory alive.
        auto* holder = new std::shared_ptr<const void>(bitmap.GetPixelOwner());
        // Until this call succeeds Cairo knows nothing of the holder, so the failure branch has to
        // delete it; afterwards ReleasePixelOwner does so when the surface goes.
        if (cairo_surface_set_user_data(surface.Get(), &PixelOwnerKey, holder, ReleasePixelOwner) != CAIRO_STATUS_SUCCESS) {
            delete holder;
            return {};
        }
        return surface;
    }
    // Cairo needs rows aligned to four bytes: such a bitmap is copied once.
    CairoSurfaceRef surface = CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.width, size.height));
    if (cairo_surface_status(surface.Get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_surface_flush(surface.Get());
    unsigned char* target = cairo_image_surface_get_data(surface.Get());
    const int targetStride = cairo_image_surface_get_stride(surface.Get());
    // Rows are copied singly because the strides can differ: with width 3, a source stride of 13
    // and a target stride of 12, row 2 is read at byte 26 and written at byte 24.
    for (int row = 0; row < size.height; ++row)
        std::memcpy(target + std::ptrdiff_t(row) * targetStride, data + std::ptrdiff_t(row) * stride,
            std::size_t(size.width) * 4);
    cairo_surface_mark_dirty(surface.Get());
    return surface;
}

} // namespace

CairoSurfaceRef CairoDrawingContext::GetOrUploadBitmapImage(const Bitmap& bitmap)
{
    if (bitmap.IsEmpty())
        return {};
    // The token's address serves as the key, and a new token may get the address of a dead one; an
    // expired token therefore marks the entry as stale, and it is erased before the new image goes
    // in.
    const void* key = bitmap.GetIdentityToken().get();
    if (BitmapImageEntry* entry = m_caches.bitmaps.Find(key)) {
        if (!entry->token.expired() && entry->image)
            return entry->image;
        m_caches.bitmaps.Erase(key);
    }
    CairoSurfaceRef image = WrapPixels(bitmap);
    if (image)
        m_caches.bitmaps.Insert(key, BitmapImageEntry { bitmap.GetIdentityToken(), image }, bitmap.GetByteLength());
    return image;
}

void CairoDrawingContext::DrawImage(const Bitmap& bitmap, const Rect& source, const Rect& destination, ImageSamplingMode mode)
{
    // The mode is checked before the early return, so an unsupported one throws even when there is
    // nothing to draw.
    cairo_filter_t filter = CAIRO_FILTER_BILINEAR;
    if (mode == ImageSamplingMode::Nearest)
        filter = CAIRO_FILTER_NEAREST;
    else if (mode != ImageSamplingMode::Linear)
        throw std::invalid_argument("Unsupported image sampling mode.");
    if (!m_cairo || bitmap.IsEmpty())
        return;
    const CairoSurfaceRef image = GetOrUploadBitmapImage(bitmap);
    if (!image)
        return;
    // The alpha of an earlier brush must not linger in this member, which DrawGlyphRunWithSource
    // reads.
    m_sourceAlpha = 1.0;
    PaintImageRect(m_cairo, image.Get(), source, destination, filter, Antialias());
}

void CairoDrawingContext::DrawBitmap(const Bitmap& bitmap, const Rect& source, const Rect& destination)
{
    DrawImage(bitmap, source, destination, ImageSamplingMode::Linear);
}

} // namespace Tovalin::Rendering::Cairo
