#pragma once

namespace Tovalin {
class ThemePackage;
}

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The accent colours and the palette's brushes, radii, sizes and focus-visual
// settings that many families share, for both variants.
void AddFluentPaletteResources(const FluentThemeBuildContext& context);
// The theme-wide rules: focus visuals and content font size of controls, the
// default foreground of text and icons.
void AddCommonControlStyles(ThemePackage& package);

} // namespace Tovalin::Themes::Fluent
