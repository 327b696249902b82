/*
 * A Border whose own style key lets a theme style it apart from plain borders.
 */
#include "tovalin/library/content/CommandBarSeparator.h"

#include <typeinfo>

namespace Tovalin {

CommandBarSeparator::CommandBarSeparator() = default;

CommandBarSeparator::~CommandBarSeparator() = default;

Control::ControlThemeKey CommandBarSeparator::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(CommandBarSeparator));
}

} // namespace Tovalin
