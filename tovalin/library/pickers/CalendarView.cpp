/*
 * Describes a month grid to its theme: the fixed grid shape as two read-only properties, the keys
 * of the parts a template may supply, and the theme key. VisitTemplatePartNames reports those keys
 * after the base class's own, and OnApplyTemplate looks up the day grid's panel through the same
 * key. No dates are computed and no cells are filled here.
 */
#include "tovalin/library/pickers/CalendarView.h"

#include "tovalin/controls/Panel.h"
#include "tovalin/library/buttons/ButtonBase.h"

namespace Tovalin {

CalendarView::CalendarView() = default;

// Ends the template's ties to the view before the base classes are destroyed.
CalendarView::~CalendarView() { DetachTemplate(); }

// Read-only and never written: the grid's shape is fixed, and the template
// binds its day grid to these two.
const StyledProperty<std::int32_t>& CalendarView::ColumnsProperty()
{
    static const auto& property = *StyledProperty<std::int32_t>::RegisterReadOnly<CalendarView>(
        "Columns", StyledPropertyMetadata<std::int32_t>(7));
    return property;
}

const StyledProperty<std::int32_t>& CalendarView::RowsProperty()
{
    // Six rows are the least that hold every month: 31 days starting in the last column take 6 +
    // 31 = 37 cells, more than the 35 of five rows.
    static const auto& property = *StyledProperty<std::int32_t>::RegisterReadOnly<CalendarView>(
        "Rows", StyledPropertyMetadata<std::int32_t>(6));
    return property;
}

const TemplatePartKey& CalendarView::HeaderButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_HeaderButton", false);
    return key;
}

const TemplatePartKey& CalendarView::PreviousButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_PreviousButton", false);
    return key;
}

const TemplatePartKey& CalendarView::NextButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_NextButton", false);
    return key;
}

const TemplatePartKey& CalendarView::WeekdaysHostPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<Panel>("PART_WeekdaysHost", false);
    return key;
}

const TemplatePartKey& CalendarView::ItemsHostPartName()
{
    // The true flag marks this part as required; the keys above pass false and stay optional.
    static const TemplatePartKey key = TemplatePartKey::Make<Panel>("PART_ItemsHost", true);
    return key;
}

std::int32_t CalendarView::GetColumns() const { return GetValue<std::int32_t>(ColumnsProperty()); }

std::int32_t CalendarView::GetRows() const { return GetValue<std::int32_t>(RowsProperty()); }

void CalendarView::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    DateSelectionControl::VisitTemplatePartNames(visitor);
    visitor(HeaderButtonPartName().CheckedByControl());
    visitor(PreviousButtonPartName().CheckedByControl());
    visitor(NextButtonPartName().CheckedByControl());
    visitor(WeekdaysHostPartName().CheckedByControl());
    visitor(ItemsHostPartName().CheckedByControl());
}

// Only the day grid's host is required.
void CalendarView::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    DateSelectionControl::OnApplyTemplate(args);
    // The panel found is not kept. The lookup is made for the sake of the required part.
    GetTemplatePart<Panel>(args, ItemsHostPartName());
}

Control::ControlThemeKey CalendarView::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CalendarView)); }

} // namespace Tovalin
