#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The group box's look: a rounded, outlined frame around the content, its
// header drawn over the frame's top edge near the left corner.
void RegisterGroupBoxThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
