#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The radio button family: its resources, the rules of its ring and dot, and
// its control theme under the RadioButton type key.
void RegisterRadioButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
