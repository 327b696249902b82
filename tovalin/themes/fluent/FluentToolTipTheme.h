#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The tooltip's card: its resources, the card's rule, the tooltip's text
// size rule and the ToolTip theme.
void RegisterToolTipThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
