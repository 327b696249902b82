#pragma once

#include <cstddef>
#include <cstdint>

namespace Tovalin {

// A cell of a DataGrid by row and column index; {-1, -1} is no cell.
struct DataGridCellIndex {
    static constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

    std::int32_t Row = -1;
    std::size_t Column = NoColumn;

    friend bool operator==(const DataGridCellIndex&, const DataGridCellIndex&) = default;
};

} // namespace Tovalin
