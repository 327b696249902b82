#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tab header family of tab strips and tab controls: its resources, the
// rules of its root and selected pipe, and its control theme under the
// TabStripItem type key, which TabItem shares.
void RegisterTabItemTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
