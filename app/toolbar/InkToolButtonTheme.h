#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
class RadioButton;
class TemplateBuildContext;
class Visual;
} // namespace Tovalin

namespace Scrivlet {

// The toolbar's radio-button look: background and border around centred content, the command-bar
// toggle's checked brushes while checked. Not registered with the theme: its users set it themselves.
std::shared_ptr<Tovalin::ControlTheme> BuildToolButtonTheme();
// The template: a root border ("PART_Root") around a content presenter ("PART_ContentPresenter").
std::shared_ptr<Tovalin::Visual> BuildToolButtonTemplate(Tovalin::RadioButton& button, Tovalin::TemplateBuildContext& context);

} // namespace Scrivlet
