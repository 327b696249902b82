// Feeds arbitrary captures and logical sizes to the mosaic source, then
// paints a stroke of arbitrary points from it. A capture is outside input:
// a source that comes back must keep its grid within its limits, and
// painting must never leave the grid.
#include "app/ink/InkMosaicSource.h"
#include "app/ink/InkStroke.h"

#include "tovalin/rendering/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

class FuzzReader {
public:
    FuzzReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { }

    template <typename T>
    T Read()
    {
        T value {};
        const std::size_t count = sizeof(T) < m_size - m_offset ? sizeof(T) : m_size - m_offset;
        if (count == 0)
            return value;
        std::memcpy(&value, m_data + m_offset, count);
        m_offset += count;
        return value;
    }
    bool AtEnd() const { return m_offset >= m_size; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_offset = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzReader reader(data, size);
    // Small pictures keep a run fast; the logical size is taken raw, NaN and infinities included.
    const int width = reader.Read<std::uint8_t>() % 65;
    const int height = reader.Read<std::uint8_t>() % 65;
    const int padding = reader.Read<std::uint8_t>() % 9;
    const double logicalWidth = reader.Read<double>();
    const double logicalHeight = reader.Read<double>();
    const int stride = width * 4 + padding;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * height);
    for (std::uint8_t& byte : pixels)
        byte = reader.Read<std::uint8_t>();
    const Tovalin::Bitmap capture(Tovalin::PixelSize { width, height }, Tovalin::Bitmap::FormatBgra8888, std::move(pixels), stride);
    const auto source = Scrivlet::InkMosaicSource::Create(capture, { logicalWidth, logicalHeight });
    if (!source)
        return 0;
    if (source->columns == 0 || source->rows == 0 || source->CellCount() > Scrivlet::InkMosaicSource::MaxCells
        || source->colors.size() != source->CellCount())
        __builtin_trap();

    Scrivlet::InkStroke stroke;
    stroke.kind = Scrivlet::InkTool::Mosaic;
    stroke.thickness = reader.Read<float>();
    while (!reader.AtEnd() && stroke.points.size() < 64) {
        const float x = reader.Read<float>();
        const float y = reader.Read<float>();
        stroke.points.push_back({ x, y });
    }
    std::vector<std::uint8_t> mask;
    for (std::uint64_t from = 0; from < stroke.points.size(); from += 7)
        stroke.PaintMosaic(*source, mask, from);
    for (const Scrivlet::InkMosaicCell& cell : stroke.mosaicCells) {
        if (!(cell.bounds.x >= 0.0 && cell.bounds.y >= 0.0 && cell.bounds.width > 0.0 && cell.bounds.height > 0.0
                && cell.bounds.x + cell.bounds.width <= source->width + source->cellSize
                && cell.bounds.y + cell.bounds.height <= source->height + source->cellSize))
            __builtin_trap();
    }
    if (stroke.mosaicCells.size() > source->CellCount())
        __builtin_trap();
    return 0;
}
