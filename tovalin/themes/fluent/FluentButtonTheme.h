#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The Button family: the standard, accent and icon looks, their resources and
// the rules that give any Border of class "fluent-button-root" the standard
// button's fill and border.
void RegisterButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
