#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class ProgressRing;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The ring's accent-coloured arc: its resources and the ProgressRing theme.
void RegisterProgressRingTheme(const FluentThemeBuildContext& context);

// A theme for rings with no setters yet.
std::shared_ptr<ControlTheme> CreateProgressRingThemeBase();

// The template's root: a ProgressRingIndicator following the ring.
std::shared_ptr<Visual> BuildProgressRingTemplate(ProgressRing& progressRing, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
