#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The toggle switch family: its resources, the rules of its track and thumb,
// and its control theme under the ToggleSwitch type key.
void RegisterToggleSwitchThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
