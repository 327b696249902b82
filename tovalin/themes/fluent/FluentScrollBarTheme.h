#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The scroll bar family: its resources, the rules of its root, track, line
// buttons and thumb, and its control theme under the ScrollBar type key.
void RegisterScrollBarTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
