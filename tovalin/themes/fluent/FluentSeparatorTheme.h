#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The separator's look: a line of the divider colour, 1 thick across its
// orientation and stretched along it.
void RegisterSeparatorTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
