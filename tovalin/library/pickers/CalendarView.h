#pragma once

#include "tovalin/library/pickers/DateSelectionControl.h"

#include <cstdint>

namespace Tovalin {

// A month grid: a header button, previous and next buttons, a row of weekday
// names and a grid of day cells, all laid out by its template. The grid is
// always seven columns by six rows, so every month fits the same 42 cells.
class CalendarView : public DateSelectionControl {
public:
    CalendarView();
    ~CalendarView() override;

    static const StyledProperty<std::int32_t>& ColumnsProperty();
    static const StyledProperty<std::int32_t>& RowsProperty();

    static const TemplatePartKey& HeaderButtonPartName();
    static const TemplatePartKey& PreviousButtonPartName();
    static const TemplatePartKey& NextButtonPartName();
    static const TemplatePartKey& WeekdaysHostPartName();
    static const TemplatePartKey& ItemsHostPartName();

    std::int32_t GetColumns() const;
    std::int32_t GetRows() const;

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
