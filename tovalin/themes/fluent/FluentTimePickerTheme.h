#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The time picker family: the picker with its time box and clock button, its
// drop-down presenter with the hour, minute and period columns and their
// items, and the resources of all of them.
void RegisterTimePickerThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
