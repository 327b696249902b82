#pragma once

#include <memory>

namespace Tovalin {
class BreadcrumbBar;
class BreadcrumbBarItem;
class ControlTheme;
class ListBox;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The breadcrumb bar, its items and the list of items that do not fit: the
// sizes, the items' subtle-button look with a separator after every item but
// the last, and an overflow list that looks like a menu flyout.
void RegisterBreadcrumbBarThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeBreadcrumbBarTheme();
std::shared_ptr<ControlTheme> MakeBreadcrumbBarItemTheme();

// The items presenter with the two overflow buttons over it in one cell,
// both hidden until the bar shows them.
std::shared_ptr<Visual> BuildBreadcrumbBarTemplate(BreadcrumbBar& bar, TemplateBuildContext& context);
// The item's content, then the separator in an auto-sized second column.
std::shared_ptr<Visual> BuildBreadcrumbBarItemTemplate(BreadcrumbBarItem& item, TemplateBuildContext& context);
// The menu flyout's chrome around a vertically scrolling items presenter.
std::shared_ptr<Visual> BuildBreadcrumbOverflowListTemplate(ListBox& list, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
