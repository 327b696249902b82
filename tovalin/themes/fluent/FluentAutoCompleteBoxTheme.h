#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The auto-complete box: a text box with a clear button and a suggestion
// drop-down, with the family's resources, rules and theme.
void RegisterAutoCompleteBoxThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
