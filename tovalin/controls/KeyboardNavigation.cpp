#include "tovalin/controls/KeyboardNavigation.h"

#include "tovalin/controls/Control.h"

namespace Tovalin {

const AttachedProperty<KeyboardNavigation, Control, bool>& KeyboardNavigation::IsTabStopProperty()
{
    static const auto* property = AttachedProperty<KeyboardNavigation, Control, bool>::Register(
        "IsTabStop", StyledPropertyMetadata<bool>(true));
    return *property;
}

bool KeyboardNavigation::GetIsTabStop(const Control& control)
{
    return control.GetValue<bool>(IsTabStopProperty());
}

void KeyboardNavigation::SetIsTabStop(Control& control, bool value)
{
    control.SetValue<bool>(IsTabStopProperty(), value);
}

} // namespace Tovalin
