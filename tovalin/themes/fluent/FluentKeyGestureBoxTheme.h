#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The shortcut box's look: a text-box field with the shortcut's text at the
// left and a small square clear button with a cross at the right.
void RegisterKeyGestureBoxThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
