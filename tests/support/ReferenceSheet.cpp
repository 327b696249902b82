/*
 * Turns families of control states into pictures, either checked one by one against references or
 * laid out on one sheet for the eye. Both routes go through every case and, within it, every
 * variant, and build a new scene for each pair so that input sent to one control can't affect the
 * next. The sheet route captures all pictures first, because the largest one sets the cell size,
 * then paints them with Cairo and copies the surface back into an image. The registry keeps only
 * maker functions; families are built when asked for.
 */
#include "tests/support/ReferenceSheet.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Tovalin::Testing {
namespace {

// In pixels of the sheet. The gap also serves as the left inset of the labels and as the margin
// after the last column and row.
constexpr std::int32_t ReferenceSheetGap = 12;
constexpr std::int32_t ReferenceSheetLabelWidth = 150;
constexpr std::int32_t ReferenceSheetHeaderHeight = 28;

// Registrations run during static initialisation of other source files, in an order the language
// leaves open. A local static is constructed on the first call, so the vector exists whichever
// file comes first.
std::vector<ReferenceFamily (*)()>& ReferenceSheetRegistry()
{
    static std::vector<ReferenceFamily (*)()> families;
    return families;
}

RgbaImage ReferenceSheetCapture(const ReferenceCase& row, const ReferenceVariant& variant)
{
    ReferenceScene scene(row.make(), variant);
    // An empty function means the rest state, and calling it would throw std::bad_function_call.
    if (row.reach)
        row.reach(scene);
    return scene.Capture();
}

// Cairo's image surfaces hold premultiplied native-endian ARGB words.
void ReferenceSheetPaint(cairo_t* cairo, const RgbaImage& image, double x, double y)
{
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::int32_t row = 0; row < image.height; ++row) {
        // The stride counts bytes and may exceed four times the width, so the row offset is added
        // before the cast to words.
        auto* words = reinterpret_cast<std::uint32_t*>(data + std::ptrdiff_t(row) * stride);
        for (std::int32_t column = 0; column < image.width; ++column) {
            const std::uint8_t* p = image.At(column, row);
            const std::uint32_t a = p[3];
            // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255
            // leaves a channel unchanged, and alpha 0 makes it 0.
            const auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            words[column] = a << 24 | premultiply(p[0]) << 16 | premultiply(p[1]) << 8 | premultiply(p[2]);
        }
    }
    // The pixels were written behind Cairo's back; this makes it drop anything it had cached for
    // the surface before painting from it.
    cairo_surface_mark_dirty(surface);
    cairo_set_source_surface(cairo, surface, x, y);
    cairo_paint(cairo);
    // The context holds its own reference while the surface is its source, so this only gives up
    // ours.
    cairo_surface_destroy(surface);
}

// The y is the text's baseline, not its top. Setting the colour also replaces whatever source an
// earlier picture left in the context.
void ReferenceSheetLabel(cairo_t* cairo, const std::string& text, double x, double y)
{
    cairo_set_source_rgb(cairo, 1, 1, 1);
    cairo_move_to(cairo, x, y);
    cairo_show_text(cairo, text.c_str());
}

RgbaImage ReferenceSheetFromSurface(cairo_surface_t* surface)
{
    // Finishes pending drawing, so that the words read below are complete.
    cairo_surface_flush(surface);
    RgbaImage image(cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface));
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (std::int32_t y = 0; y < image.height; ++y) {
        const auto* words = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t(y) * stride);
        for (std::int32_t x = 0; x < image.width; ++x) {
            // The sheet's ground is opaque, so nothing is left to unpremultiply.
            std::uint8_t* p = image.At(x, y);
            p[0] = static_cast<std::uint8_t>(words[x] >> 16);
            p[1] = static_cast<std::uint8_t>(words[x] >> 8);
            p[2] = static_cast<std::uint8_t>(words[x]);
            p[3] = 255;
        }
    }
    return image;
}

} // namespace

void ExpectFamilyMatchesReferences(const ReferenceFamily& family)
{
    for (const ReferenceCase& row : family.cases) {
        for (const ReferenceVariant& variant : family.variants) {
            SCOPED_TRACE(family.family + " " + row.state + " " + variant.Name());
            ReferenceScene scene(row.make(), variant);
            if (row.reach)
                row.reach(scene);
            ExpectMatchesReference(scene, family.family, row.state);
        }
    }
}

bool RegisterReferenceFamily(ReferenceFamily (*make)())
{
    // Thrown during static initialisation, this ends the test program at startup. A family
    // registered twice is listed twice.
    if (make == nullptr)
        throw std::invalid_argument("A reference family needs a maker.");
    ReferenceSheetRegistry().push_back(make);
    return true;
}

std::vector<ReferenceFamily> RegisteredReferenceFamilies()
{
    std::vector<ReferenceFamily> families;
    for (ReferenceFamily (*make)() : ReferenceSheetRegistry())
        families.push_back(make());
    return families;
}

RgbaImage ComposeReviewSheet(const ReferenceFamily& family)
{
    std::vector<std::vector<RgbaImage>> cells;
    // One cell size serves the whole grid; a smaller picture sits at the top left of its cell.
    std::int32_t cellWidth = 0;
    std::int32_t cellHeight = 0;
    for (const ReferenceCase& row : family.cases) {
        std::vector<RgbaImage>& pictures = cells.emplace_back();
        for (const ReferenceVariant& variant : family.variants) {
            pictures.push_back(ReferenceSheetCapture(row, variant));
            cellWidth = std::max(cellWidth, pictures.back().width);
            cellHeight = std::max(cellHeight, pictures.back().height);
        }
    }
    const auto columns = static_cast<std::int32_t>(family.variants.size());
    const auto rows = static_cast<std::int32_t>(family.cases.size());
    // Two variants with cells 100 wide give 150 + 2 * 112 + 12 = 386.
    const std::int32_t width = ReferenceSheetLabelWidth + columns * (cellWidth + ReferenceSheetGap) + ReferenceSheetGap;
    const std::int32_t height = ReferenceSheetHeaderHeight + rows * (cellHeight + ReferenceSheetGap) + ReferenceSheetGap;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cairo = cairo_create(surface);
    // A mid grey sets off light and dark pictures alike.
    cairo_set_source_rgb(cairo, 0.42, 0.45, 0.5);
    cairo_paint(cairo);
    cairo_select_font_face(cairo, ReferenceFontFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo, 13);
    ReferenceSheetLabel(cairo, family.family, ReferenceSheetGap, 19);
    for (std::int32_t column = 0; column < columns; ++column)
        ReferenceSheetLabel(cairo, family.variants[std::size_t(column)].Name(),
            ReferenceSheetLabelWidth + column * (cellWidth + ReferenceSheetGap), 19);
    for (std::int32_t row = 0; row < rows; ++row) {
        // With cells 40 high, the second row starts at 28 + 52 = 80.
        const double top = ReferenceSheetHeaderHeight + row * (cellHeight + ReferenceSheetGap);
        ReferenceSheetLabel(cairo, family.cases[std::size_t(row)].state, ReferenceSheetGap, top + 16);
        for (std::int32_t column = 0; column < columns; ++column)
            ReferenceSheetPaint(cairo, cells[std::size_t(row)][std::size_t(column)],
                ReferenceSheetLabelWidth + column * (cellWidth + ReferenceSheetGap), top);
    }
    cairo_destroy(cairo);
    RgbaImage sheet = ReferenceSheetFromSurface(surface);
    cairo_surface_destroy(surface);
    return sheet;
}

std::function<void(ReferenceScene&)> ReferenceClicks(int count, bool disable)
{
    return [count, disable](ReferenceScene& scene) {
        for (int click = 0; click < count; ++click) {
            scene.PressPointer();
            scene.ReleasePointer();
        }
        // The pointer leaves before the control is disabled, and the clicks come before both, so
        // they reach a control that hasn't been disabled here. A count of 0 only moves the pointer
        // away.
        scene.MovePointerAway();
        if (disable)
            scene.GetControl().SetIsEnabled(false);
    };
}

} // namespace Tovalin::Testing
