/*
 * Gives labels their own theme key and leaves everything else to ContentControl.
 */
#include "tovalin/controls/Label.h"

#include <typeinfo>

namespace Tovalin {

Label::Label() = default;
Label::~Label() = default;

Control::ControlThemeKey Label::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(Label));
}

} // namespace Tovalin
