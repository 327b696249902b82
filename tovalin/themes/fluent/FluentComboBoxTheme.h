#pragma once

#include <memory>

namespace Tovalin {
class ComboBox;
class ControlTheme;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The combo box's look: its resources, the chrome, chevron and drop-down
// rules, and the ComboBox theme whose template switches to the editable
// variant while the box is editable.
void RegisterComboBoxThemes(const FluentThemeBuildContext& context);

std::shared_ptr<ControlTheme> MakeComboBoxTheme();

// The chrome across both columns, the selection box (or the text box when
// editable) in the first, the chevron in the 32-pixel second, and the
// drop-down popup below the chrome outside the tree.
std::shared_ptr<Visual> BuildComboBoxTemplate(bool editable, ComboBox& comboBox, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
