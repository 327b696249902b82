#pragma once

#include "tovalin/controls/Panel.h"

#include <cstdint>

namespace Tovalin {

// Places its visible children, in order, into equal cells row by row,
// optionally leaving the first cells of the first row empty. Counts of 0
// are derived from the number of visible children.
class UniformGrid : public Panel {
public:
    UniformGrid();
    ~UniformGrid() override;

    static const StyledProperty<int>& RowsProperty();
    static const StyledProperty<int>& ColumnsProperty();
    static const StyledProperty<int>& FirstColumnProperty();
    static const StyledProperty<double>& RowSpacingProperty();
    static const StyledProperty<double>& ColumnSpacingProperty();

    void SetRows(int rows);
    void SetColumns(int columns);
    void SetRowSpacing(double spacing);
    void SetColumnSpacing(double spacing);

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    void UpdateComputedLayout();
    Size ComputeCellSize(Size extent, double rowSpacing, double columnSpacing) const;

    std::int32_t m_rows = 1;
    std::int32_t m_columns = 1;
    std::int32_t m_firstColumn = 0;
};

} // namespace Tovalin
