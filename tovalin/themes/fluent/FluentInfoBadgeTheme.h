#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The badge's look: a disc, or a pill around text, filled by its severity,
// with white content.
void RegisterInfoBadgeThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
