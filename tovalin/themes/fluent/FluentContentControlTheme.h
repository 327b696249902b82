#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The plain content control's look and the view's: the content alone, placed
// by the control's padding and content alignments, with no chrome.
void RegisterContentControlThemes(const FluentThemeBuildContext& context);
void RegisterViewThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
