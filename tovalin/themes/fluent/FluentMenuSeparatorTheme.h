#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The menu separator family: the line's colour and the separator's control
// theme under its type key. The separator draws itself as a border.
void RegisterMenuSeparatorThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
