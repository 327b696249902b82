#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The command bar's look: a transparent strip at least 64 high, its commands
// in a row at the left and a compact three-dot "more" button at the right.
void RegisterCommandBarThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
