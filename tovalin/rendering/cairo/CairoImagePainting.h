#pragma once

#include "tovalin/properties/Rect.h"

#include <cairo.h>

namespace Tovalin::Rendering::Cairo {

// Fills the destination rectangle with the source rectangle of the image,
// never sampling outside the source rectangle's pixels.
void PaintImageRect(cairo_t* cairo, cairo_surface_t* image, const Rect& source, const Rect& destination,
    cairo_filter_t filter, cairo_antialias_t antialias);

} // namespace Tovalin::Rendering::Cairo
