/*
 * Supplies the styled properties, part names and theme keys that a time picker's template works
 * with. Each descriptor or name is created on first use and then handed out by reference or as a
 * copy of the same id. The time format property is shared with the drop-down presenter, whose
 * accessors call back into this class for it.
 */
#include "tovalin/library/pickers/TimePicker.h"

#include "tovalin/library/pickers/TimePickerPresenter.h"

#include <utility>

namespace Tovalin {

TimePicker::TimePicker() = default;

// Detaches the template while this object is still a TimePicker, before the base destructors run.
TimePicker::~TimePicker() { DetachTemplate(); }

const StyledProperty<TimeFormat>& TimePicker::TimeFormatProperty()
{
    // The picker's owner entry goes in with the first call, before either
    // class reads the property.
    static const auto& property = []() -> const StyledProperty<TimeFormat>& {
        // Registered under the presenter's type although it is defined here, so both classes read
        // and write through one descriptor and its address identifies the property for either.
        const auto* registered = StyledProperty<TimeFormat>::Register<TimePickerPresenter>(
            "TimeFormat", StyledPropertyMetadata<TimeFormat>(TimeFormat {}));
        registered->AddOwner<TimePicker>();
        return *registered;
    }();
    return property;
}

const StyledProperty<std::string>& TimePicker::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<TimePicker>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string {}));
    return property;
}

StringInternerId TimePicker::TextBoxPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_TextBox");
    return name;
}

StringInternerId TimePicker::OpenButtonPartName()
{
    static const StringInternerId name = StringInterner::Intern("PART_OpenButton");
    return name;
}

Control::ControlThemeKey TimePicker::PresenterThemeKey()
{
    // Built from a name, whereas the presenter's own GetStyleKey is built from its type.
    static const ControlThemeKey key("Tovalin.TimePicker.Presenter");
    return key;
}

TimeFormat TimePicker::GetTimeFormat() const { return GetValue<TimeFormat>(TimeFormatProperty()); }

void TimePicker::SetTimeFormat(TimeFormat value) { SetValue(TimeFormatProperty(), std::move(value)); }

std::string TimePicker::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }

void TimePicker::SetPlaceholderText(std::string value) { SetValue(PlaceholderTextProperty(), std::move(value)); }

Control::ControlThemeKey TimePicker::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TimePicker)); }

} // namespace Tovalin
