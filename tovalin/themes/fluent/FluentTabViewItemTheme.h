#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tab view's tab family: its resources and its control theme under the TabViewItem type key.
void RegisterTabViewItemTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
