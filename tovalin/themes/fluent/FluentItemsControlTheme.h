#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class ItemsControl;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// A plain items control has no chrome and no scrolling: its template is the
// items presenter alone.
void RegisterItemsControlThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeItemsControlTheme();

std::shared_ptr<Visual> BuildItemsControlTemplate(ItemsControl& control, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
