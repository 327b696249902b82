#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/pickers/TimeFormat.h"

namespace Tovalin {

// The drop-down panel of a time picker: an hour, a minute and a period list
// with accept and dismiss buttons, all laid out by its template. Its format
// decides whether the period list comes first.
class TimePickerPresenter : public TemplatedControl {
public:
    TimePickerPresenter();
    ~TimePickerPresenter() override;

    static const TemplatePartKey& HourSelectorPartName();
    static const TemplatePartKey& MinuteSelectorPartName();
    static const TemplatePartKey& PeriodSelectorPartName();
    static const TemplatePartKey& AcceptButtonPartName();
    static const TemplatePartKey& DismissButtonPartName();

    // "TimeFormat" is registered for this class and shared with TimePicker;
    // its descriptor is TimePicker::TimeFormatProperty.
    TimeFormat GetTimeFormat() const;
    void SetTimeFormat(TimeFormat value);

    void VisitTemplatePartNames(const TemplatePartVisitor& visitor) const override;

protected:
    ControlThemeKey GetStyleKey() const override;
    void OnApplyTemplate(TemplateAppliedEventArgs& args) override;
};

} // namespace Tovalin
