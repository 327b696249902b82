#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class TemplateBuildContext;
class ToggleButton;
class TreeView;
class TreeViewItem;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tree view and its items: a scrolling items presenter, and an item
// header row of an expander chevron and the header, whose background follows
// the states the item marks on "PART_HeaderRoot".
void RegisterTreeViewThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeTreeViewTheme();
std::shared_ptr<ControlTheme> MakeTreeViewItemTheme();

std::shared_ptr<Visual> BuildTreeViewTemplate(TreeView& tree, TemplateBuildContext& context);
// Only the header row, in a stack panel below which the item may put its children.
std::shared_ptr<Visual> BuildTreeViewItemTemplate(TreeViewItem& item, TemplateBuildContext& context);
// The expander button: a right-pointing and a down-pointing chevron in one cell.
std::shared_ptr<Visual> BuildTreeViewItemExpanderTemplate(ToggleButton& button, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
