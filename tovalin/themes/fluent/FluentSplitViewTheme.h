#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The split view's pane and light-dismiss brushes and its theme: content,
// dimming layer and pane stacked in one cell.
void RegisterSplitViewThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
