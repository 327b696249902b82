#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class ListBox;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The list box: a vertically scrolling viewer around its items and nothing
// else; the box's own brushes, border and padding reach no element.
void RegisterListBoxThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeListBoxTheme();

std::shared_ptr<Visual> BuildListBoxTemplate(ListBox& list, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
