// Draws the application's brand icon at every size it ships in and writes the
// PNG files the asset package holds. Run by hand when the mark changes:
//
//   scrivlet_brand_icons app/package/Brand
//
// The mark is drawn afresh at each size, on whole pixels, instead of scaling
// one large image down: a scaled 256-pixel stroke turns to mush at 16.

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int IconSizes[] = { 16, 20, 24, 32, 40, 48, 64, 128, 256 };

void AddRoundedSquare(cairo_t* cr, double x, double y, double side, double radius)
{
    const double right = x + side;
    const double bottom = y + side;
    cairo_new_sub_path(cr);
    cairo_arc(cr, right - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, right - radius, bottom - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, bottom - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A rounded blue tile with one white hand-drawn stroke across it, ending in a
// round dot where the pen lifted.
void DrawMark(cairo_t* cr, int size)
{
    const double s = size;
    // A one-pixel margin at the smallest sizes, scaling up from there; on whole pixels so the edges stay sharp.
    const double margin = std::max(1.0, std::round(s / 16.0));
    const double side = s - 2 * margin;
    AddRoundedSquare(cr, margin, margin, side, side * 0.22);
    cairo_pattern_t* fill = cairo_pattern_create_linear(0, margin, 0, margin + side);
    cairo_pattern_add_color_stop_rgb(fill, 0, 0.21, 0.49, 0.96);
    cairo_pattern_add_color_stop_rgb(fill, 1, 0.11, 0.33, 0.82);
    cairo_set_source(cr, fill);
    cairo_fill(cr);
    cairo_pattern_destroy(fill);

    // The stroke in the tile's own unit square.
    auto at = [&](double u) { return margin + u * side; };
    const double width = std::max(1.75, side * 0.12);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_width(cr, width);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, at(0.2), at(0.68));
    cairo_curve_to(cr, at(0.36), at(0.3), at(0.48), at(0.3), at(0.5), at(0.52));
    cairo_curve_to(cr, at(0.52), at(0.74), at(0.66), at(0.72), at(0.8), at(0.34));
    cairo_stroke(cr);

    // The pen's dot, in the accent colour.
    cairo_set_source_rgb(cr, 1.0, 0.73, 0.0);
    cairo_arc(cr, at(0.8), at(0.34), width * 0.62, 0, 2 * M_PI);
    cairo_fill(cr);
}

bool WriteIcon(const std::filesystem::path& folder, int size)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    DrawMark(cr, size);
    cairo_destroy(cr);
    const std::string file = (folder / ("scrivlet-icon-" + std::to_string(size) + ".png")).string();
    const cairo_status_t status = cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "scrivlet_brand_icons: cannot write %s: %s\n", file.c_str(), cairo_status_to_string(status));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: scrivlet_brand_icons <output folder>\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const int size : IconSizes) {
        if (!WriteIcon(folder, size))
            return 1;
    }
    return 0;
}
