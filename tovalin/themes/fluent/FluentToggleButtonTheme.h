#pragma once

#include <memory>

namespace Tovalin {
class ButtonBase;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The ToggleButton family: the standard button's look through the
// "fluent-button-root" rules, kept pressed while checked.
void RegisterToggleButtonThemes(const FluentThemeBuildContext& context);

// A Panel holding the "fluent-button-root" Border ("PART_Root") under the
// content presenter; it reads only content-control properties, so the
// repeat button's theme uses it too.
std::shared_ptr<Visual> BuildToggleButtonTemplate(ButtonBase& button, TemplateBuildContext& context);

} // namespace Tovalin::Themes::Fluent
