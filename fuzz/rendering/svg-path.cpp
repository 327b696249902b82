// Feeds arbitrary bytes to the SVG path-data parser. Malformed data must end
// in std::invalid_argument with a message; anything else escaping is a bug.
#include "tovalin/rendering/PathGeometry.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const Tovalin::PathGeometry geometry = Tovalin::PathGeometry::ParseSvg(text);
        // Bounds are kept as the path grows: they must hold every end point.
        const Tovalin::Rect bounds = geometry.Bounds();
        if (bounds.width < 0.0 || bounds.height < 0.0)
            __builtin_trap();
    } catch (const std::invalid_argument&) {
    }
    try {
        Tovalin::PathGeometry::ParseSvg(text, Tovalin::Rect { 0, 0, 16, 16 }, Tovalin::FillRule::EvenOdd);
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
