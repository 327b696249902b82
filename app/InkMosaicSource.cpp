#include "app/InkMosaicSource.h"

#include "app/InkStroke.h"

#include "tovalin/rendering/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Scrivlet {

using Tovalin::Point;
using Tovalin::Rect;

namespace {

// A brush lands on every cell whose circumscribed circle it reaches (√2/2 of a side).
constexpr double MosaicReachFactor = 0.71;
// Samples per cell side: about 8 × 8 pixels stand for the whole cell.
constexpr std::int64_t MosaicSamplesPerSide = 8;
// 2^64, beyond which a column or row count no longer fits.
constexpr double MosaicCountLimit = 18446744073709551616.0;

// The pixel span [first, last) a cell covers along one axis.
struct MosaicPixelSpan {
    std::int64_t first = 0;
    std::int64_t last = 0;
};

MosaicPixelSpan MosaicSpan(double start, double length, double pixelsPerUnit, std::int64_t pixels) noexcept
{
    // Clamped in floating point first: a hostile scale must not overflow the integer conversion.
    const double low = std::clamp(std::floor(start * pixelsPerUnit), 0.0, static_cast<double>(pixels - 1));
    const double high = std::ceil((start + length) * pixelsPerUnit);
    MosaicPixelSpan span;
    span.first = static_cast<std::int64_t>(low);
    span.last = high < static_cast<double>(span.first + 1) ? span.first + 1
        : high > static_cast<double>(pixels)               ? pixels
                                                           : static_cast<std::int64_t>(high);
    return span;
}

// The grid for the area, doubling the cell until it holds at most MaxCells cells.
bool MosaicChooseGrid(InkMosaicSource& source)
{
    double cell = InkMosaicSource::SmallestCell;
    for (;;) {
        const double columns = std::ceil(source.width / cell);
        const double rows = std::ceil(source.height / cell);
        if (!std::isfinite(columns) || !std::isfinite(rows) || columns >= MosaicCountLimit || rows >= MosaicCountLimit)
            return false;
        const auto n = static_cast<std::uint64_t>(columns);
        const auto m = static_cast<std::uint64_t>(rows);
        if (n == 0 || m == 0)
            return false;
        if (n <= InkMosaicSource::MaxCells / m) {
            source.cellSize = cell;
            source.columns = n;
            source.rows = m;
            return true;
        }
        cell *= 2.0;
        if (!std::isfinite(cell))
            return false;
    }
}

bool MosaicFillColors(InkMosaicSource& source, const Tovalin::Bitmap& capture)
{
    const std::int64_t pixelWidth = capture.GetPixelSize().width;
    const std::int64_t pixelHeight = capture.GetPixelSize().height;
    const std::int64_t stride = capture.GetStride();
    const std::uint8_t* pixels = capture.GetPixels();
    const double scaleX = static_cast<double>(pixelWidth) / source.width;
    const double scaleY = static_cast<double>(pixelHeight) / source.height;
    // A vanishing logical size would give infinite scales and undefined pixel positions.
    if (!std::isfinite(scaleX) || !std::isfinite(scaleY))
        return false;
    const double s = source.cellSize;
    source.colors.resize(source.CellCount());
    for (std::uint64_t r = 0; r < source.rows; ++r) {
        const double y = static_cast<double>(r) * s;
        const double cellHeight = std::min(s, source.height - y);
        for (std::uint64_t c = 0; c < source.columns; ++c) {
            const double x = static_cast<double>(c) * s;
            const double cellWidth = std::min(s, source.width - x);
            if (!(cellWidth > 0.0) || !(cellHeight > 0.0))
                return false;
            const MosaicPixelSpan xs = MosaicSpan(x, cellWidth, scaleX, pixelWidth);
            const MosaicPixelSpan ys = MosaicSpan(y, cellHeight, scaleY, pixelHeight);
            const std::int64_t stepX = std::max<std::int64_t>(1, (xs.last - xs.first) / MosaicSamplesPerSide);
            const std::int64_t stepY = std::max<std::int64_t>(1, (ys.last - ys.first) / MosaicSamplesPerSide);
            std::uint64_t sums[4] = {};
            std::uint64_t count = 0;
            for (std::int64_t py = ys.first; py < ys.last; py += stepY) {
                const std::uint8_t* row = pixels + py * stride;
                for (std::int64_t px = xs.first; px < xs.last; px += stepX) {
                    const std::uint8_t* p = row + px * 4;
                    for (int channel = 0; channel < 4; ++channel)
                        sums[channel] += p[channel];
                    ++count;
                }
            }
            if (count == 0)
                return false;
            // Bytes are B, G, R, A.
            source.colors[r * source.columns + c] = Tovalin::Color::FromArgb(static_cast<std::uint8_t>(sums[3] / count),
                static_cast<std::uint8_t>(sums[2] / count), static_cast<std::uint8_t>(sums[1] / count),
                static_cast<std::uint8_t>(sums[0] / count));
        }
    }
    return true;
}

bool MosaicCaptureUsable(const Tovalin::Bitmap& capture) noexcept
{
    if (capture.IsEmpty() || capture.GetPixelFormat() != Tovalin::Bitmap::FormatBgra8888 || !capture.GetPixels())
        return false;
    const std::int64_t width = capture.GetPixelSize().width;
    const std::int64_t height = capture.GetPixelSize().height;
    const std::int64_t stride = capture.GetStride();
    if (width < 1 || height < 1 || width >= (std::int64_t { 1 } << 29) || stride < width * 4)
        return false;
    // Every row read must lie inside the buffer the bitmap says it has.
    const std::uint64_t needed = static_cast<std::uint64_t>(height - 1) * static_cast<std::uint64_t>(stride)
        + static_cast<std::uint64_t>(width) * 4;
    return capture.GetByteLength() >= needed;
}

// Paints the cells within the brush's reach of one position into the cells not yet in the mask.
void MosaicPaintAt(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::vector<InkMosaicCell>& cells,
    Point centre, double radius)
{
    const double s = source.cellSize;
    const double left = std::max(centre.x - radius, 0.0);
    const double right = std::min(centre.x + radius, source.width);
    const double top = std::max(centre.y - radius, 0.0);
    const double bottom = std::min(centre.y + radius, source.height);
    if (!(left < right) || !(top < bottom))
        return;
    const auto cellIndex = [s](double at, std::uint64_t count) {
        return std::min(static_cast<std::uint64_t>(std::floor(at / s)), count - 1);
    };
    const std::uint64_t firstColumn = cellIndex(left, source.columns);
    const std::uint64_t lastColumn = cellIndex(right, source.columns);
    const std::uint64_t firstRow = cellIndex(top, source.rows);
    const std::uint64_t lastRow = cellIndex(bottom, source.rows);
    const double reach = MosaicReachFactor * s + radius;
    for (std::uint64_t r = firstRow; r <= lastRow; ++r) {
        for (std::uint64_t c = firstColumn; c <= lastColumn; ++c) {
            const std::uint64_t index = r * source.columns + c;
            if (mask[index] != 0)
                continue;
            const double dx = (static_cast<double>(c) + 0.5) * s - centre.x;
            const double dy = (static_cast<double>(r) + 0.5) * s - centre.y;
            if (dx * dx + dy * dy > reach * reach)
                continue;
            mask[index] = 1;
            const double x = static_cast<double>(c) * s;
            const double y = static_cast<double>(r) * s;
            const Rect bounds { x, y, std::min(s, source.width - x), std::min(s, source.height - y) };
            if (bounds.width > 0.0 && bounds.height > 0.0)
                cells.push_back(InkMosaicCell { bounds, source.colors[index] });
        }
    }
}

} // namespace

std::shared_ptr<const InkMosaicSource> InkMosaicSource::Create(const Tovalin::Bitmap& capture, Tovalin::Size logical)
{
    if (!MosaicCaptureUsable(capture))
        return nullptr;
    if (!std::isfinite(logical.width) || !std::isfinite(logical.height) || !(logical.width > 0.0)
        || !(logical.height > 0.0))
        return nullptr;
    auto source = std::make_shared<InkMosaicSource>();
    source->width = logical.width;
    source->height = logical.height;
    if (!MosaicChooseGrid(*source) || !MosaicFillColors(*source, capture))
        return nullptr;
    return source;
}

bool InkStroke::PaintMosaic(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::uint64_t from)
{
    if (kind != InkTool::Mosaic || points.empty() || from >= points.size())
        return false;
    if (!std::isfinite(thickness) || !(thickness > 0.0))
        return false;
    if (!std::isfinite(source.cellSize) || !(source.cellSize > 0.0) || !std::isfinite(source.width)
        || !(source.width > 0.0) || !std::isfinite(source.height) || !(source.height > 0.0))
        return false;
    if (source.columns == 0 || source.rows == 0 || source.columns > InkMosaicSource::MaxCells
        || source.rows > InkMosaicSource::MaxCells || source.colors.size() != source.CellCount())
        return false;
    const double radius = thickness / 2.0;
    std::uint64_t i = from == 0 ? 0 : from - 1;
    if (mask.size() != source.colors.size()) {
        mask.assign(source.colors.size(), 0);
        mosaicCells.clear();
        i = 0;
        from = 0;
    }
    for (std::uint64_t k = i; k < points.size(); ++k) {
        if (!std::isfinite(points[k].x) || !std::isfinite(points[k].y))
            return false;
    }
    if (from == 0) {
        MosaicPaintAt(source, mask, mosaicCells, points.front(), radius);
        from = 1;
    }
    const double halfCell = source.cellSize / 2.0;
    const double cellCount = static_cast<double>(source.colors.size());
    for (std::uint64_t a = from; a < points.size(); ++a) {
        const Point p0 = points[a - 1];
        const Point p1 = points[a];
        const double length = std::hypot(p1.x - p0.x, p1.y - p0.y);
        if (!std::isfinite(length))
            return false;
        // The brush lands at least every half cell along the segment.
        const auto steps = static_cast<std::uint64_t>(std::clamp(std::ceil(length / halfCell), 1.0, cellCount));
        for (std::uint64_t j = 1; j <= steps; ++j) {
            const double t = static_cast<double>(j) / static_cast<double>(steps);
            MosaicPaintAt(source, mask, mosaicCells, Point { p0.x + (p1.x - p0.x) * t, p0.y + (p1.y - p0.y) * t }, radius);
        }
    }
    return !mosaicCells.empty();
}

bool InkStroke::RebuildMosaic(const InkMosaicSource& source)
{
    mosaicCells.clear();
    std::vector<std::uint8_t> mask;
    return PaintMosaic(source, mask, 0);
}

} // namespace Scrivlet
