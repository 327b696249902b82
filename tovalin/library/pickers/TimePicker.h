#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/pickers/TimeFormat.h"
#include "tovalin/runtime/StringInterner.h"

#include <string>

namespace Tovalin {

// A time entry with a drop-down time presenter. Its look and parts come from
// the theme; the picker itself holds only what the template binds to.
class TimePicker : public TemplatedControl {
public:
    TimePicker();
    ~TimePicker() override;

    // The one "TimeFormat" descriptor: registered for TimePickerPresenter,
    // with this class added as a second owner with the same metadata.
    static const StyledProperty<TimeFormat>& TimeFormatProperty();
    static const StyledProperty<std::string>& PlaceholderTextProperty();

    static StringInternerId TextBoxPartName();
    static StringInternerId OpenButtonPartName();
    // Where the theme keeps the control theme of the drop-down presenter.
    static ControlThemeKey PresenterThemeKey();

    TimeFormat GetTimeFormat() const;
    void SetTimeFormat(TimeFormat value);
    std::string GetPlaceholderText() const;
    void SetPlaceholderText(std::string value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
