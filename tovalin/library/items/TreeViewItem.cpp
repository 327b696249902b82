/*
 * Supplies the theme key of TreeViewItem, which subclasses also share unless they override it.
 */
#include "tovalin/library/items/TreeViewItem.h"

namespace Tovalin {

TreeViewItem::TreeViewItem() = default;

TreeViewItem::~TreeViewItem() = default;

Control::ControlThemeKey TreeViewItem::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TreeViewItem)); }

} // namespace Tovalin
