#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The RepeatButton family: the standard button's look in every state, on
// the toggle button's template.
void RegisterRepeatButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
