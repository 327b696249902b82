#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The expander's look: a flat header button with a chevron at its right over
// an outlined content area. Its rules follow the Button family's, whose
// "fluent-button-root" rules also reach the header button's root.
void RegisterExpanderThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
