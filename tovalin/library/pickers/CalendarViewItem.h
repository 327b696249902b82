#pragma once

#include "tovalin/library/buttons/Button.h"

namespace Tovalin {

// One cell of a calendar: a button whose theme reads the pseudo-classes
// "inactive" (outside the shown period), "today" and "selected", which the
// calendar that fills its cells sets on it.
class CalendarViewItem : public Button {
public:
    CalendarViewItem();
    ~CalendarViewItem() override;

protected:
    ControlThemeKey GetStyleKey() const override;
};

} // namespace Tovalin
