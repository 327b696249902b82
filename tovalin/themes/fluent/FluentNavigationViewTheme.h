#pragma once

namespace Tovalin {
class Control;
}

namespace Tovalin::Themes::Fluent {

struct FluentThemeBuildContext;

// The navigation view and its items: their resources and both themes.
void RegisterNavigationViewThemes(const FluentThemeBuildContext& context);

// Whether the templated navigation view has neither a header nor a header
// template, so its header area collapses; false for any other element.
bool NavigationViewHasNoHeader(const Control& element);

} // namespace Tovalin::Themes::Fluent
