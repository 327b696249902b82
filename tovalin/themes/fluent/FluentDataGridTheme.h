#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The data grid family: its brushes and its control theme under the DataGrid type key.
void RegisterDataGridTheme(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
