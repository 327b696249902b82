#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The command-bar toggle's look: the command-bar button's tile, filled with
// the accent colour while checked, with text-on-accent icon and label.
void RegisterCommandBarToggleButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
