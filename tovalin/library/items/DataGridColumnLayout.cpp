/*
 * Turns the stored widths of three header bands into x positions in the header strip, and turns an
 * x back into a column. Band spans follow from the viewport and frozen widths alone, so scrolling
 * does not move them. A header's position adds its offset within the band and, for the scrollable
 * band, the clamped scroll offset. Hit testing joins the two: the span picks the band, then the
 * header positions pick the column. The results are computed from the public fields on each call,
 * with nothing cached.
 */
#include "tovalin/library/items/DataGridColumnLayout.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Tovalin {

namespace {

struct DataGridBandSpan {
    double start = 0.0;
    double width = 0.0;
};

// In a narrow viewport the start band takes its width first, the end band gets what is left, and
// the scrollable band the rest. With a viewport of 100, a start width of 80 and an end width of
// 50, the spans are 0 to 80, 80 to 100, and an empty one at 80.
DataGridBandSpan DataGridBandSpanOf(const DataGridColumnLayout& layout, DataGridColumnBand band)
{
    const double w = layout.ViewportWidth;
    const double l = layout.FrozenStartWidth;
    const double r = layout.FrozenEndWidth;
    if (!layout.IsMirrored) {
        const double frozenStartWidth = std::min(w, l);
        const double frozenEndStart = std::max(w - r, frozenStartWidth);
        switch (band) {
        case DataGridColumnBand::FrozenStart:
            return { 0.0, frozenStartWidth };
        case DataGridColumnBand::FrozenEnd:
            return { frozenEndStart, std::max(w - frozenEndStart, 0.0) };
        case DataGridColumnBand::Scrollable:
            break;
        }
        return { frozenStartWidth, std::max(frozenEndStart - frozenStartWidth, 0.0) };
    }
    // Mirrored, the start band lies at the right edge. With w 100, l 30 and r 20, a is 70: the end
    // band spans 0 to 20 and the scrollable band 20 to 70.
    const double a = std::max(w - l, 0.0);
    switch (band) {
    case DataGridColumnBand::FrozenStart:
        return { a, w - a };
    case DataGridColumnBand::FrozenEnd:
        return { 0.0, std::min(r, a) };
    case DataGridColumnBand::Scrollable:
        break;
    }
    const double frozenEndWidth = std::min(r, a);
    return { std::min(a, r), std::max(a - frozenEndWidth, 0.0) };
}

// Half-open, so an x on the border of two bands belongs to the right-hand one, and an empty span
// holds nothing.
bool DataGridBandContains(const DataGridBandSpan& span, double x) { return span.start <= x && x < span.start + span.width; }

} // namespace

double DataGridColumnLayout::GetBandStart(DataGridColumnBand band) const { return DataGridBandSpanOf(*this, band).start; }

double DataGridColumnLayout::GetBandWidth(DataGridColumnBand band) const { return DataGridBandSpanOf(*this, band).width; }

double DataGridColumnLayout::ClampHorizontalOffset(double offset) const
{
    const double visible = std::max(ViewportWidth - FrozenStartWidth - FrozenEndWidth, 0.0);
    const double largest = std::max(ScrollableExtent - visible, 0.0);
    // NaN needs its own test: it fails the comparison, and std::min would hand it back.
    if (std::isnan(offset) || offset <= 0.0)
        return 0.0;
    return std::min(offset, largest);
}

double DataGridColumnLayout::GetEntryX(const DataGridColumnLayoutEntry& entry, double offset) const
{
    const double w = ViewportWidth;
    const double r = FrozenEndWidth;
    switch (entry.Band) {
    case DataGridColumnBand::FrozenStart:
        return IsMirrored ? w - entry.Offset - entry.Width : entry.Offset;
    case DataGridColumnBand::FrozenEnd:
        // Uses the full end width, not the clipped span, so in a narrow viewport these headers
        // keep their place against the end edge and the start band covers some of them.
        return IsMirrored ? r - entry.Offset - entry.Width : w - r + entry.Offset;
    case DataGridColumnBand::Scrollable:
        break;
    }
    const double clamped = ClampHorizontalOffset(offset);
    if (!IsMirrored)
        return FrozenStartWidth + entry.Offset - clamped;
    const DataGridBandSpan span = DataGridBandSpanOf(*this, DataGridColumnBand::Scrollable);
    // Mirrored offsets count leftward from the band's right edge, so scrolling forward moves the
    // headers to the right.
    return span.start + span.width - entry.Offset - entry.Width + clamped;
}

const DataGridColumnLayoutEntry* DataGridColumnLayout::FindEntry(std::size_t columnIndex) const
{
    for (const DataGridColumnLayoutEntry& entry : Entries) {
        if (entry.ColumnIndex == columnIndex)
            return &entry;
    }
    return nullptr;
}

std::optional<std::size_t> DataGridColumnLayout::HitTest(double x, double offset) const
{
    if (!std::isfinite(x) || x < 0.0 || x >= ViewportWidth)
        return std::nullopt;
    // The frozen bands lie over the scrollable one; the first band whose
    // visible part holds x decides, even over a gap between its headers.
    static constexpr std::array<DataGridColumnBand, 3> kDataGridBandsTopFirst {
        DataGridColumnBand::FrozenStart, DataGridColumnBand::FrozenEnd, DataGridColumnBand::Scrollable };
    for (const DataGridColumnBand band : kDataGridBandsTopFirst) {
        if (!DataGridBandContains(DataGridBandSpanOf(*this, band), x))
            continue;
        for (const DataGridColumnLayoutEntry& entry : Entries) {
            if (entry.Band != band)
                continue;
            const double left = GetEntryX(entry, offset);
            if (left <= x && x < left + entry.Width)
                return entry.ColumnIndex;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace Tovalin
