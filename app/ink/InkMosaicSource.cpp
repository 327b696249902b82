#include "app/ink/InkMosaicSource.h"

#include "app/ink/InkStroke.h"

#include "tovalin/rendering/Bitmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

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

// The source's size and grid, without colours; null when the size cannot be used.
std::shared_ptr<InkMosaicSource> MosaicGridFor(Tovalin::Size logical)
{
    if (!std::isfinite(logical.width) || !std::isfinite(logical.height) || !(logical.width > 0.0)
        || !(logical.height > 0.0))
        return nullptr;
    auto source = std::make_shared<InkMosaicSource>();
    source->width = logical.width;
    source->height = logical.height;
    if (!MosaicChooseGrid(*source))
        return nullptr;
    return source;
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

// The candidate cells of one brush position: its box clamped to the area, empty when that misses the area.
struct MosaicBrushBox {
    bool empty = true;
    std::uint64_t firstColumn = 0;
    std::uint64_t lastColumn = 0;
    std::uint64_t firstRow = 0;
    std::uint64_t lastRow = 0;
};

MosaicBrushBox MosaicBoxAt(const InkMosaicSource& source, Point centre, double radius)
{
    const double s = source.cellSize;
    const double left = std::max(centre.x - radius, 0.0);
    const double right = std::min(centre.x + radius, source.width);
    const double top = std::max(centre.y - radius, 0.0);
    const double bottom = std::min(centre.y + radius, source.height);
    MosaicBrushBox box;
    if (!(left < right) || !(top < bottom))
        return box;
    const auto cellIndex = [s](double at, std::uint64_t count) {
        return std::min(static_cast<std::uint64_t>(std::floor(at / s)), count - 1);
    };
    box.empty = false;
    box.firstColumn = cellIndex(left, source.columns);
    box.lastColumn = cellIndex(right, source.columns);
    box.firstRow = cellIndex(top, source.rows);
    box.lastRow = cellIndex(bottom, source.rows);
    return box;
}

// Whether the brush at `centre` reaches the candidate cell (c, r) of its box.
bool MosaicReachesCandidate(const InkMosaicSource& source, Point centre, double radius, std::uint64_t c, std::uint64_t r)
{
    const double s = source.cellSize;
    const double reach = MosaicReachFactor * s + radius;
    const double dx = (static_cast<double>(c) + 0.5) * s - centre.x;
    const double dy = (static_cast<double>(r) + 0.5) * s - centre.y;
    return !(dx * dx + dy * dy > reach * reach);
}

void MosaicAppendCell(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::vector<InkMosaicCell>& cells,
    std::uint64_t c, std::uint64_t r)
{
    const std::uint64_t index = r * source.columns + c;
    mask[index] = 1;
    const double s = source.cellSize;
    const double x = static_cast<double>(c) * s;
    const double y = static_cast<double>(r) * s;
    const Rect bounds { x, y, std::min(s, source.width - x), std::min(s, source.height - y) };
    if (bounds.width > 0.0 && bounds.height > 0.0)
        cells.push_back(InkMosaicCell { bounds, source.colors[index] });
}

// Paints the cells within the brush's reach of one position into the cells not yet in the mask.
void MosaicPaintAt(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::vector<InkMosaicCell>& cells,
    Point centre, double radius)
{
    const MosaicBrushBox box = MosaicBoxAt(source, centre, radius);
    if (box.empty)
        return;
    for (std::uint64_t r = box.firstRow; r <= box.lastRow; ++r) {
        for (std::uint64_t c = box.firstColumn; c <= box.lastColumn; ++c) {
            if (mask[r * source.columns + c] == 0 && MosaicReachesCandidate(source, centre, radius, c, r))
                MosaicAppendCell(source, mask, cells, c, r);
        }
    }
}

// A span [low, high] of the segment's parameter t.
struct MosaicSpanOfT {
    double low = 0.0;
    double high = 1.0;

    bool Empty() const { return !(low <= high); }
};

// Where on the segment start + delta·t the coordinate lies within [low, high].
MosaicSpanOfT MosaicWhereWithin(double start, double delta, double low, double high)
{
    if (delta == 0.0)
        return start >= low && start <= high ? MosaicSpanOfT {} : MosaicSpanOfT { 1.0, 0.0 };
    const double a = (low - start) / delta;
    const double b = (high - start) / delta;
    return { std::min(a, b), std::max(a, b) };
}

// The cell index of a coordinate, clamped to the grid.
std::uint64_t MosaicClampedIndex(double at, double cell, std::uint64_t count)
{
    const double index = std::floor(at / cell);
    if (!(index > 0.0))
        return 0;
    if (index >= static_cast<double>(count - 1))
        return count - 1;
    return static_cast<std::uint64_t>(index);
}

// How far before the first position found from the geometry the exact test still looks, and how many positions
// it tries: rounding moves the computed start by a fraction of a step at most.
constexpr std::uint64_t MosaicStepsBack = 1;
constexpr std::uint64_t MosaicStepsTried = 4;
// Slack for rounding in the geometry, relative to the segment's parameter.
constexpr double MosaicParameterSlack = 1e-9;

// Paints the cells that the brush reaches at the positions p0 + (p1 − p0)·j/steps, j = 1 … steps, in the order a
// position-by-position sweep paints them, but visits only the cells near the segment: each cell's first
// reaching position is worked out from the geometry and confirmed with the very test one position uses. The
// work follows the cells the segment passes, not the positions times the brush's area.
void MosaicPaintSegment(const InkMosaicSource& source, std::vector<std::uint8_t>& mask, std::vector<InkMosaicCell>& cells,
    Point p0, Point p1, std::uint64_t steps, double radius)
{
    const double s = source.cellSize;
    const double dx = p1.x - p0.x;
    const double dy = p1.y - p0.y;
    const double count = static_cast<double>(steps);
    const auto position = [&](std::uint64_t j) {
        const double t = static_cast<double>(j) / count;
        return Point { p0.x + dx * t, p0.y + dy * t };
    };
    const double reach = MosaicReachFactor * s + radius;
    const double length = std::hypot(dx, dy);
    // A position's box holds a cell only when the position lies within the radius of the cell on both axes; a
    // cell more off the segment than that is never a candidate.
    const double margin = radius + s;
    const double yLow = std::min(p0.y, p1.y) - margin;
    const double yHigh = std::max(p0.y, p1.y) + margin;
    if (yHigh < 0.0 || yLow > source.height)
        return;

    // (position, cell index) of every cell painted here, sorted into the sweep's order at the end.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> painted;
    const std::uint64_t lastRow = MosaicClampedIndex(yHigh, s, source.rows);
    for (std::uint64_t r = MosaicClampedIndex(yLow, s, source.rows); r <= lastRow; ++r) {
        const double rowTop = static_cast<double>(r) * s;
        MosaicSpanOfT rowSpan = MosaicWhereWithin(p0.y, dy, rowTop - margin, rowTop + s + margin);
        rowSpan.low = std::max(rowSpan.low, 0.0);
        rowSpan.high = std::min(rowSpan.high, 1.0);
        if (rowSpan.Empty())
            continue;
        const double xa = p0.x + dx * rowSpan.low;
        const double xb = p0.x + dx * rowSpan.high;
        const double xLow = std::min(xa, xb) - margin;
        const double xHigh = std::max(xa, xb) + margin;
        if (xHigh < 0.0 || xLow > source.width)
            continue;
        const std::uint64_t lastColumn = MosaicClampedIndex(xHigh, s, source.columns);
        for (std::uint64_t c = MosaicClampedIndex(xLow, s, source.columns); c <= lastColumn; ++c) {
            const std::uint64_t index = r * source.columns + c;
            if (mask[index] != 0)
                continue;
            // Where the cell is a candidate: the position within the radius of its column and row, as the box
            // clamps it (the last column and row reach to the area's edge).
            const double left = static_cast<double>(c) * s;
            const double right = c + 1 == source.columns ? source.width : std::min(left + s, source.width);
            const double bottom = r + 1 == source.rows ? source.height : std::min(rowTop + s, source.height);
            MosaicSpanOfT span = MosaicWhereWithin(p0.x, dx, left - radius, right + radius);
            const MosaicSpanOfT ySpan = MosaicWhereWithin(p0.y, dy, rowTop - radius, bottom + radius);
            span.low = std::max({ span.low, ySpan.low, 0.0 });
            span.high = std::min({ span.high, ySpan.high, 1.0 });
            // Where its centre is within reach.
            if (length > 0.0 && std::isfinite(reach * reach)) {
                const double ex = (static_cast<double>(c) + 0.5) * s - p0.x;
                const double ey = rowTop + 0.5 * s - p0.y;
                const double along = (ex * dx + ey * dy) / length;
                const double across = (ex * dy - ey * dx) / length;
                const double half = std::sqrt(std::max(reach * reach - across * across, 0.0));
                if (std::abs(across) > reach * (1.0 + MosaicParameterSlack))
                    continue;
                span.low = std::max(span.low, (along - half) / length);
                span.high = std::min(span.high, (along + half) / length);
            }
            if (!(span.low <= span.high + MosaicParameterSlack))
                continue;
            const double first = std::ceil((span.low - MosaicParameterSlack) * count);
            const std::uint64_t from = first > static_cast<double>(MosaicStepsBack)
                ? std::min(static_cast<std::uint64_t>(first) - MosaicStepsBack, steps) : 1;
            const std::uint64_t to = std::min(steps, from + MosaicStepsTried - 1);
            for (std::uint64_t j = from; j <= to; ++j) {
                const Point at = position(j);
                const MosaicBrushBox box = MosaicBoxAt(source, at, radius);
                if (!box.empty && c >= box.firstColumn && c <= box.lastColumn && r >= box.firstRow && r <= box.lastRow
                    && MosaicReachesCandidate(source, at, radius, c, r)) {
                    painted.emplace_back(j, index);
                    break;
                }
            }
        }
    }
    std::sort(painted.begin(), painted.end());
    for (const auto& [step, index] : painted)
        MosaicAppendCell(source, mask, cells, index % source.columns, index / source.columns);
}

} // namespace

std::shared_ptr<const InkMosaicSource> InkMosaicSource::Create(const Tovalin::Bitmap& capture, Tovalin::Size logical)
{
    if (!MosaicCaptureUsable(capture))
        return nullptr;
    std::shared_ptr<InkMosaicSource> source = MosaicGridFor(logical);
    if (!source || !MosaicFillColors(*source, capture))
        return nullptr;
    return source;
}

std::shared_ptr<const InkMosaicSource> InkMosaicSource::CreateUniform(Tovalin::Color color, Tovalin::Size logical)
{
    std::shared_ptr<InkMosaicSource> source = MosaicGridFor(logical);
    if (!source)
        return nullptr;
    source->colors.assign(source->CellCount(), color);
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
        MosaicPaintSegment(source, mask, mosaicCells, p0, p1, steps, radius);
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
