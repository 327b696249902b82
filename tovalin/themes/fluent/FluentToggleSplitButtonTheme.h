#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The toggle split button's look: the split button's face, which also shows
// the pressed brushes while the control is checked.
void RegisterToggleSplitButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
