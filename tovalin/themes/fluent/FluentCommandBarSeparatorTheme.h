#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The command-bar separator's look: a line 1 wide in the divider colour,
// stretched to the bar's height less 8 above and below, 2 free either side.
void RegisterCommandBarSeparatorThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
