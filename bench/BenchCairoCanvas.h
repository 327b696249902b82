/*
 * Owns an ARGB32 image surface, a Cairo context on it and the drawing context that wraps both,
 * attached for the canvas's whole life.
 */
#pragma once

#include "tovalin/rendering/cairo/CairoDrawingContext.h"

#include <cairo.h>

namespace Tovalin::Bench {

// A Cairo image the benchmarks draw their frames into, cleared per frame.
class BenchCairoCanvas {
public:
    BenchCairoCanvas(int width, int height)
        : m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height))
        , m_cairo(cairo_create(m_surface))
    {
        m_context.Attach(m_cairo);
    }
    ~BenchCairoCanvas()
    {
        // Detached first, so the drawing context never holds a destroyed cairo_t.
        m_context.Detach();
        cairo_destroy(m_cairo);
        cairo_surface_destroy(m_surface);
    }
    // A copy would destroy the same Cairo handles a second time.
    BenchCairoCanvas(const BenchCairoCanvas&) = delete;
    BenchCairoCanvas& operator=(const BenchCairoCanvas&) = delete;

    DrawingContext& BeginFrame()
    {
        // Cleared to full transparency, so translucent drawing does not build up from frame to
        // frame.
        m_context.Clear(Color::FromArgb(0, 0, 0, 0));
        return m_context;
    }
    cairo_t* Cairo() const noexcept { return m_cairo; }

private:
    // Declared before m_cairo, whose initializer needs the surface already made.
    cairo_surface_t* m_surface;
    cairo_t* m_cairo;
    Rendering::Cairo::CairoDrawingContext m_context;
};

} // namespace Tovalin::Bench
