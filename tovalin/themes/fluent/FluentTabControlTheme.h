#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tab control family: its resources and its control theme under the TabControl type key.
void RegisterTabControlTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
