#pragma once

#include "tovalin/rendering/Stretch.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/rendering/GradientBrush.h"
#include "tovalin/rendering/IImage.h"
#include "tovalin/tree/Brush.h"

#include <cstdint>
#include <memory>

namespace Tovalin {

enum class TileMode : std::int32_t {
    None = 0,
    Tile = 1,
    FlipX = 2,
    FlipY = 3,
    FlipXY = 4,
};

// A rectangle with the unit it is given in.
struct MappedRect {
    Rect value { 0.0, 0.0, 1.0, 1.0 };
    BrushMappingMode unit = BrushMappingMode::RelativeToBounds;
};

struct ImageBrushOptions {
    Stretch stretchMode = Stretch::Fill;
    std::int32_t AlignmentX = 1; // 0 left, 1 centre, 2 right
    std::int32_t AlignmentY = 1; // 0 top, 1 centre, 2 bottom
    // In image pixels, or fractions of the image's pixel size.
    MappedRect SourceRect;
    // Relative to the brush box, or fractions of it.
    MappedRect DestinationRect;
    TileMode tiling = TileMode::None;
};

// Paints an image, placed in the destination (the tile) and, with a tile
// mode, repeated. Only a Bitmap source can be painted. Immutable.
class ImageBrush final : public Brush {
public:
    ImageBrush(std::shared_ptr<IImage> source, const ImageBrushOptions& options, const BrushProperties& properties = {})
        : Brush(properties)
        , m_source(std::move(source))
        , m_options(options)
    {
    }

    const std::shared_ptr<IImage>& GetSource() const noexcept { return m_source; }
    const ImageBrushOptions& GetOptions() const noexcept { return m_options; }

private:
    std::shared_ptr<IImage> m_source;
    ImageBrushOptions m_options;
};

} // namespace Tovalin
