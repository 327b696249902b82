/*
 * Carries the column, its index and the direction of a sort request, and refuses a null column, so
 * handlers need not test for one.
 */
#include "tovalin/library/items/DataGridSortEventArgs.h"

#include <stdexcept>
#include <utility>

namespace Tovalin {

DataGridSortEventArgs::DataGridSortEventArgs(
    std::shared_ptr<DataGridColumn> column, std::size_t columnIndex, DataGridSortDirection direction)
    : m_column(std::move(column))
    , m_columnIndex(columnIndex)
    , m_direction(direction)
{
    // Tests the member, as the parameter has been moved from.
    if (m_column == nullptr)
        throw std::invalid_argument("A DataGrid sort request requires a column.");
}

DataGridSortEventArgs::~DataGridSortEventArgs() = default;

} // namespace Tovalin
