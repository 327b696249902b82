#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The dialog's look: a centred card with the title and a scrolling content
// area over a row of up to three buttons, the default one in the accent
// colour. Its rules follow the Button family's, which it builds first.
void RegisterContentDialogThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
