#pragma once

#include <memory>

namespace Tovalin {
class ComboBoxItem;
class ControlTheme;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The combo box item's look: a rounded row that lights up under the pointer
// and when selected, with an accent bar at its left edge while selected.
void RegisterComboBoxItemThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeComboBoxItemTheme();

// The root border around a panel holding the bound content presenter and,
// over it at the left, the selection bar.
std::shared_ptr<Visual> BuildComboBoxItemTemplate(ComboBoxItem& item, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
