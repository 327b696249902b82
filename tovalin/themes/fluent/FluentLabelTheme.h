#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// A label presents its content at the left, centred vertically, with access
// keys recognised; it draws nothing of its own.
void RegisterLabelThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
