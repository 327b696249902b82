/*
 * Supplies the theme key of TreeView, which subclasses share unless they override it.
 */
#include "tovalin/library/items/TreeView.h"

namespace Tovalin {

TreeView::TreeView() = default;

TreeView::~TreeView() = default;

Control::ControlThemeKey TreeView::GetStyleKey() const { return ControlThemeKey::ForType(typeid(TreeView)); }

} // namespace Tovalin
