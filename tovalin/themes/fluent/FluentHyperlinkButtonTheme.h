#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The link look of HyperlinkButton: accent text, no visible frame and a
// faint fill under the pointer or while pressed.
void RegisterHyperlinkButtonThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
