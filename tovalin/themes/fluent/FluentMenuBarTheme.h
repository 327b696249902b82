#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The menu bar family: the bar's and its entries' resources, the entries'
// state rules, the bar's control theme under its type key and the entries'
// theme under the menu bar item key.
void RegisterMenuBarThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
