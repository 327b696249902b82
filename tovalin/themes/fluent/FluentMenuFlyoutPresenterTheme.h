#pragma once

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The menu flyout presenter family: the menu-wide sizes and margins that the
// item and separator families read, the menu's frame colours, and the
// presenter's control theme under its type key.
void RegisterMenuFlyoutPresenterThemes(const FluentThemeBuildContext& context);

} // namespace Tovalin::Themes::Fluent
