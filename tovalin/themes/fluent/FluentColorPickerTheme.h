#pragma once

#include <memory>

namespace Tovalin {
class ControlTheme;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The colour-picker family: its resources, then the ColorSpectrum and
// ColorPicker themes, from one run for either type's first lookup.
void RegisterColorPickerTheme(const FluentThemeBuildContext& context);

// The picker's width, its template and its disabled and invalid-hex rules.
std::shared_ptr<ControlTheme> CreateColorPickerTheme();

} // namespace Tovalin::Themes::Fluent
