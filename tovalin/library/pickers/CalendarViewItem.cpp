/*
 * Gives calendar cells a theme key of their own, so a theme can style them apart from other
 * buttons.
 */
#include "tovalin/library/pickers/CalendarViewItem.h"

#include <typeinfo>

namespace Tovalin {

CalendarViewItem::CalendarViewItem() = default;

CalendarViewItem::~CalendarViewItem() = default;

Control::ControlThemeKey CalendarViewItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(CalendarViewItem)); }

} // namespace Tovalin
