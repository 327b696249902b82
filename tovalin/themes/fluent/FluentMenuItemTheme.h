#pragma once

namespace Tovalin {
class Control;
}

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The menu item family: the row's colours, the rules of the row and of its
// gesture text, and the item's control theme under its type key.
void RegisterMenuItemThemes(const FluentThemeBuildContext& context);

// True for an element of a menu item's template whose item is a check or
// radio item.
bool IsToggleMenuItemPart(const Control& element);

} // namespace Tovalin::Themes::Fluent
