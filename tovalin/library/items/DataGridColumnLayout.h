#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Tovalin {

enum class DataGridColumnBand : std::uint8_t {
    Scrollable = 0,
    FrozenStart = 1,
    FrozenEnd = 2,
};

// One column header: where it lies within its band.
struct DataGridColumnLayoutEntry {
    std::size_t ColumnIndex = 0;
    // From the start of the band to the header's leading edge, in the flow direction.
    double Offset = 0.0;
    double Width = 0.0;
    DataGridColumnBand Band = DataGridColumnBand::Scrollable;
};

// The arrangement of a grid's column headers in three bands: a frozen band at
// the start edge, one at the end edge, and the scrollable band between them,
// which moves with the horizontal offset. Holds column indices only.
struct DataGridColumnLayout {
    std::vector<DataGridColumnLayoutEntry> Entries;
    double ViewportWidth = 0.0;
    double FrozenStartWidth = 0.0;
    double ScrollableExtent = 0.0;
    double FrozenEndWidth = 0.0;
    bool IsMirrored = false;

    // The visible part of a band.
    double GetBandStart(DataGridColumnBand band) const;
    double GetBandWidth(DataGridColumnBand band) const;
    // The offset the scrollable band actually moves by.
    double ClampHorizontalOffset(double offset) const;
    // The x of the header's left edge in the header strip.
    double GetEntryX(const DataGridColumnLayoutEntry& entry, double offset) const;
    const DataGridColumnLayoutEntry* FindEntry(std::size_t columnIndex) const;
    // The column whose header lies under x; the frozen bands cover the
    // scrollable one.
    std::optional<std::size_t> HitTest(double x, double offset) const;
};

} // namespace Tovalin
