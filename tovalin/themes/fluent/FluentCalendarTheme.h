#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The calendar family: the date picker with its date box and calendar
// button, the month calendar and its day cells, and the resources of all three.
void RegisterCalendarThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
