#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tab view family: its resources and its control theme under the TabView type key.
void RegisterTabViewTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
