#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The path icon's look: 20 x 20 by default, its Data scaled uniformly into
// that box, centred, and filled with its Foreground.
void RegisterPathIconTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
