/*
 * Gives the Cairo tests a context that paints into memory and lets them read the result pixel by
 * pixel. The surface, the Cairo context and the drawing context are built in that order, each
 * resting on the one before.
 */
#pragma once

#include "tovalin/rendering/cairo/CairoDrawingContext.h"
#include "tovalin/rendering/cairo/CairoReference.h"

#include <cairo.h>

#include <cstdint>

namespace Tovalin::Testing {

// A drawing context attached to a transparent image surface, with pixel reads.
struct CairoTestCanvas {
    explicit CairoTestCanvas(int width = 64, int height = 64)
        : surface(Rendering::Cairo::CairoSurfaceRef::Adopt(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)))
        , cairo(Rendering::Cairo::CairoContextRef::Adopt(cairo_create(surface.Get())))
    {
        context.Attach(cairo.Get());
    }
    // Detaches while the Cairo context is still alive, as members are released after this body has
    // run.
    ~CairoTestCanvas() { context.Detach(); }

    // Byte order of ARGB32 on a little-endian machine. Colours are premultiplied, so half-covered
    // red reads about 128 in both r and a.
    struct Pixel {
        std::uint8_t b, g, r, a;
    };

    Pixel At(int x, int y)
    {
        cairo_surface_flush(surface.Get());
        const unsigned char* data = cairo_image_surface_get_data(surface.Get());
        const unsigned char* p = data + y * cairo_image_surface_get_stride(surface.Get()) + x * 4;
        return Pixel { p[0], p[1], p[2], p[3] };
    }
    int Alpha(int x, int y) { return At(x, y).a; }
    // Pixels with any coverage in the rectangle [x0, x1) × [y0, y1).
    int CountCovered(int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x)
                count += Alpha(x, y) > 0 ? 1 : 0;
        }
        return count;
    }
    // Cairo errors are sticky, so one check at the end covers the earlier calls.
    bool Healthy() const { return cairo_status(cairo.Get()) == CAIRO_STATUS_SUCCESS; }

    Rendering::Cairo::CairoSurfaceRef surface;
    Rendering::Cairo::CairoContextRef cairo;
    Rendering::Cairo::CairoDrawingContext context;
};

inline constexpr Color Red = Color::FromArgb(255, 255, 0, 0);
inline constexpr Color Blue = Color::FromArgb(255, 0, 0, 255);

} // namespace Tovalin::Testing
