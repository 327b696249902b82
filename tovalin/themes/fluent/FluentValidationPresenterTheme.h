#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The validation presenter's look: the content on top and, 4 under it, a
// wrapping message in the secondary text colour, critical while the nearest
// presenter above the message holds an invalid result.
void RegisterValidationPresenterThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
