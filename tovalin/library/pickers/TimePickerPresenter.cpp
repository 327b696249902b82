/*
 * Declares the parts a time presenter expects from its template and looks up the three lists
 * whenever a template is applied. The part keys are shared statics, used both to announce the
 * parts and to find them. The format is stored on each presenter but goes through the descriptor
 * owned by TimePicker, so a first access from here also registers the property for both classes.
 */
#include "tovalin/library/pickers/TimePickerPresenter.h"

#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/pickers/TimePicker.h"

#include <utility>

namespace Tovalin {

TimePickerPresenter::TimePickerPresenter() = default;

// Runs before the base destructors, while this class's overrides can still be called.
TimePickerPresenter::~TimePickerPresenter() { DetachTemplate(); }

const TemplatePartKey& TimePickerPresenter::HourSelectorPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ListBox>("PART_HourSelector", true);
    return key;
}

const TemplatePartKey& TimePickerPresenter::MinuteSelectorPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ListBox>("PART_MinuteSelector", true);
    return key;
}

const TemplatePartKey& TimePickerPresenter::PeriodSelectorPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ListBox>("PART_PeriodSelector", true);
    return key;
}

const TemplatePartKey& TimePickerPresenter::AcceptButtonPartName()
{
    // Registered with false, unlike the three lists, and not looked up in OnApplyTemplate.
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_AcceptButton", false);
    return key;
}

const TemplatePartKey& TimePickerPresenter::DismissButtonPartName()
{
    static const TemplatePartKey key = TemplatePartKey::Make<ButtonBase>("PART_DismissButton", false);
    return key;
}

TimeFormat TimePickerPresenter::GetTimeFormat() const { return GetValue<TimeFormat>(TimePicker::TimeFormatProperty()); }

void TimePickerPresenter::SetTimeFormat(TimeFormat value) { SetValue(TimePicker::TimeFormatProperty(), std::move(value)); }

void TimePickerPresenter::VisitTemplatePartNames(const TemplatePartVisitor& visitor) const
{
    // The base class reports its own parts first; this class then adds its five.
    TemplatedControl::VisitTemplatePartNames(visitor);
    visitor(HourSelectorPartName().CheckedByControl());
    visitor(MinuteSelectorPartName().CheckedByControl());
    visitor(PeriodSelectorPartName().CheckedByControl());
    visitor(AcceptButtonPartName().CheckedByControl());
    visitor(DismissButtonPartName().CheckedByControl());
}

// The period list is required whatever the format: a style may move it to
// the front, so the template always has all three.
void TimePickerPresenter::OnApplyTemplate(TemplateAppliedEventArgs& args)
{
    TemplatedControl::OnApplyTemplate(args);
    // The returned lists are not kept. These calls are made for the lookup itself, so a key
    // renamed here must also be renamed in the template.
    GetTemplatePart<ListBox>(args, HourSelectorPartName());
    GetTemplatePart<ListBox>(args, MinuteSelectorPartName());
    GetTemplatePart<ListBox>(args, PeriodSelectorPartName());
}

Control::ControlThemeKey TimePickerPresenter::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(TimePickerPresenter));
}

} // namespace Tovalin
