#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The text input family: the shared "TextControl" resources that other
// families use for their text-like fields, and the control themes of the text
// box, the password box and the plain text editor.
void RegisterTextBoxThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
