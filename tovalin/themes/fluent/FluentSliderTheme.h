#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The slider family: its resources, the rules of its track, value track,
// thumb and ticks, and its control theme under the Slider type key, whose
// "ticks" rule swaps in the template with the tick chrome.
void RegisterSliderTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
