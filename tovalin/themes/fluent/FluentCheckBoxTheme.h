#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The check box family: its resources, the rules of its box, tick and bar,
// and its control theme under the CheckBox type key.
void RegisterCheckBoxThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
