#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class TemplateBuildContext;
class Thumb;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The Thumb theme: every thumb without a theme of its own is drawn as a
// scroll-bar thumb. Its brushes and rules belong to the ScrollBar family,
// which the registry builds first.
void RegisterThumbTheme(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> CreateThumbTheme();

// One scroll-bar thumb chrome, "PART_Root"; nothing is bound to the thumb.
std::shared_ptr<Visual> BuildThumbTemplate(Thumb& thumb, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
