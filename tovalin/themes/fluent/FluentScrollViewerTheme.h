#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class ScrollViewer;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The scroll viewer's look: its bar margin and corner-square resources, the
// corner square's rule and the ScrollViewer theme.
void RegisterScrollViewerTheme(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> CreateScrollViewerTheme();

// The content presenter with the horizontal bar under it, the vertical bar
// beside it and the corner square between the two bars.
std::shared_ptr<Visual> BuildScrollViewerTemplate(ScrollViewer& viewer, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
