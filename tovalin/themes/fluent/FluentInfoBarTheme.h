#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The message bar's look: a tinted, outlined bar with a severity-coloured
// icon disc, the title and message, and a flat close button.
void RegisterInfoBarThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
