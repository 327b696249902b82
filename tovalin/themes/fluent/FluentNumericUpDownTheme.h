#pragma once

#include "tovalin/styling/ControlTemplate.h"

#include <memory>

namespace Tovalin {
class ControlTheme;
class RepeatButton;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The number box family: a text box with inline increase and decrease spin
// buttons, its resources and rules, and its control theme under the
// NumericUpDown type key.
void RegisterNumericUpDownTheme(const FluentThemeBuildContext& context);

// An empty control theme for repeat buttons, for the families whose inner
// repeat buttons get small themes of their own.
std::shared_ptr<ControlTheme> CreateRepeatButtonThemeBase();

// A repeat-button template from a builder; an empty builder throws
// std::invalid_argument.
std::shared_ptr<ControlTemplate<RepeatButton>> MakeRepeatButtonTemplate(ControlTemplate<RepeatButton>::Builder builder);

} // namespace Tovalin::Themes::Fluent
