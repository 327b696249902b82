#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// Both looks of the client-drawn title bar: the Fluent one under the title
// bar's type key (flat caption buttons flush right, close turning red) and
// the Adwaita-style one under "Tovalin.TitleBar.Adwaita" (centred bold
// title, round caption buttons, dimmed while the window is inactive), with
// the caption buttons' themes.
void RegisterTitleBarThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
