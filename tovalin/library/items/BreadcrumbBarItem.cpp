/*
 * Keeps the breadcrumb item's special members and keys its control theme to its own type.
 */
#include "tovalin/library/items/BreadcrumbBarItem.h"

namespace Tovalin {

BreadcrumbBarItem::BreadcrumbBarItem() = default;

BreadcrumbBarItem::~BreadcrumbBarItem() = default;

Control::ControlThemeKey BreadcrumbBarItem::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(BreadcrumbBarItem));
}

} // namespace Tovalin
