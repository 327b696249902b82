#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// Selectable text takes the text inputs' selection highlight.
void RegisterSelectableTextBlockThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
