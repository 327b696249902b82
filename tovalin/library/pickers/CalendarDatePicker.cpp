/*
 * Registers the placeholder text property and hands out the part names and theme keys through
 * which a theme supplies the look of the date entry. Each accessor builds its object on the first
 * call and keeps it in a function-local static, so later calls reuse the same registration, name
 * or key.
 */
#include "tovalin/library/pickers/CalendarDatePicker.h"

#include <utility>

namespace Tovalin {

CalendarDatePicker::CalendarDatePicker() = default;

// Detaches in this destructor's body, while the object is still a complete CalendarDatePicker and
// its base classes have not been torn down.
CalendarDatePicker::~CalendarDatePicker() { DetachTemplate(); }

const StyledProperty<std::string>& CalendarDatePicker::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<CalendarDatePicker>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string {}));
    return property;
}

StringInternerId CalendarDatePicker::TextBoxPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_TextBox");
    return name;
}

StringInternerId CalendarDatePicker::OpenButtonPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_OpenButton");
    return name;
}

Control::ControlThemeKey CalendarDatePicker::CalendarThemeKey()
{
    static const ControlThemeKey key("Tovalin.CalendarDatePicker.Calendar");
    return key;
}

std::string CalendarDatePicker::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }

void CalendarDatePicker::SetPlaceholderText(std::string value) { SetValue(PlaceholderTextProperty(), std::move(value)); }

Control::ControlThemeKey CalendarDatePicker::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(CalendarDatePicker));
}

} // namespace Tovalin
