#pragma once

#include "tovalin/library/pickers/DateSelectionControl.h"
#include "tovalin/runtime/StringInterner.h"

#include <string>

namespace Tovalin {

// A date entry with a calendar drop-down. Its look and parts come from the
// theme; the picker itself holds only what the template binds to.
class CalendarDatePicker : public DateSelectionControl {
public:
    CalendarDatePicker();
    ~CalendarDatePicker() override;

    static const StyledProperty<std::string>& PlaceholderTextProperty();

    static StringInternerId TextBoxPartName();
    static StringInternerId OpenButtonPartName();
    // Where the theme keeps the control theme of the drop-down calendar.
    static ControlThemeKey CalendarThemeKey();

    std::string GetPlaceholderText() const;
    void SetPlaceholderText(std::string value);

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
