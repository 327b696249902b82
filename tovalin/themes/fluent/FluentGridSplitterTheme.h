#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The splitter's look: a borderless strip, clear at rest and tinted under the
// pointer and while pressed, that follows the splitter's drag preview.
void RegisterGridSplitterThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
