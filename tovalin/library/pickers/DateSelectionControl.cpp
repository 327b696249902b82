/*
 * Registers the "DateFormat" styled property and routes both accessors through the property
 * system, so the control keeps no format field of its own. The registered default shares the
 * process-wide options record.
 */
#include "tovalin/library/pickers/DateSelectionControl.h"

#include <utility>

namespace Tovalin {

DateSelectionControl::DateSelectionControl() = default;

DateSelectionControl::~DateSelectionControl() = default;

const StyledProperty<DateFormat>& DateSelectionControl::DateFormatProperty()
{
    static const auto& property = *StyledProperty<DateFormat>::Register<DateSelectionControl>(
        "DateFormat", StyledPropertyMetadata<DateFormat>(DateFormat {}));
    return property;
}

DateFormat DateSelectionControl::GetDateFormat() const { return GetValue<DateFormat>(DateFormatProperty()); }

void DateSelectionControl::SetDateFormat(DateFormat value) { SetValue(DateFormatProperty(), std::move(value)); }

} // namespace Tovalin
