#pragma once

#include <memory>

namespace Tovalin {
class Control;
class ProgressBar;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The progress bar's track and indicators: their resources, the rules that
// colour them (greyed while the bar is disabled) and the ProgressBar theme.
void RegisterProgressBarTheme(const FluentThemeBuildContext& context);

// The template's root: a ProgressBarTrack hosting the three borders.
std::shared_ptr<Visual> BuildProgressBarTemplate(ProgressBar& progressBar, TemplateBuildContext& context);

// Whether the nearest ProgressBar above the element is disabled; false
// outside any bar.
bool ProgressBarAncestorIsDisabled(const Control& element);
// The same, asked only of the two indicator borders.
bool ProgressBarIndicatorIsDisabled(const Control& element);

} // namespace Tovalin::Themes::Fluent
