#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class ListBoxItem;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The list box item: a rounded border whose background follows the item's
// selection and pointer states, mirrored onto it as "PART_Root", around the
// bound content presenter.
void RegisterListBoxItemThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeListBoxItemTheme();

std::shared_ptr<Visual> BuildListBoxItemTemplate(ListBoxItem& item, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
