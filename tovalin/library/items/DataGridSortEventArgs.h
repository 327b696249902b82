#pragma once

#include "tovalin/library/items/DataGridColumn.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <cstddef>
#include <memory>

namespace Tovalin {

// Asks a handler to sort a grid's rows by a column and to set the column's
// SortDirection; the grid changes neither itself.
class DataGridSortEventArgs : public RoutedEventArgs {
public:
    DataGridSortEventArgs(std::shared_ptr<DataGridColumn> column, std::size_t columnIndex, DataGridSortDirection direction);
    ~DataGridSortEventArgs() override;

    const std::shared_ptr<DataGridColumn>& GetColumn() const noexcept { return m_column; }
    std::size_t GetColumnIndex() const noexcept { return m_columnIndex; }
    DataGridSortDirection GetDirection() const noexcept { return m_direction; }

private:
    std::shared_ptr<DataGridColumn> m_column;
    std::size_t m_columnIndex;
    DataGridSortDirection m_direction;
};

} // namespace Tovalin
