#pragma once

#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/library/pickers/DateFormat.h"

namespace Tovalin {

// The base of the date controls: it owns "DateFormat", which the themes set
// from their shared date format resource.
class DateSelectionControl : public TemplatedControl {
public:
    ~DateSelectionControl() override;

    static const StyledProperty<DateFormat>& DateFormatProperty();

    DateFormat GetDateFormat() const;
    void SetDateFormat(DateFormat value);

protected:
    DateSelectionControl();
};

} // namespace Tovalin
