#pragma once

#include <memory>

namespace Tovalin {
class ContentPresenter;
class Control;
class ControlTheme;
} // namespace Tovalin

namespace Tovalin::Themes::Fluent {

// The navigation item's rounded row: icon cell, label, selection bar and
// its state rules. The NavigationView family adds it with its own theme.
std::shared_ptr<ControlTheme> MakeNavigationViewItemTheme();

// What the item's template rules ask of the templated item; false for an
// element no navigation item's template made.
bool NavigationViewItemHasNoIcon(const Control& element);
bool NavigationViewItemIsCompactWithIcon(const Control& element);
bool NavigationViewItemIsSelected(const Control& element);

} // namespace Tovalin::Themes::Fluent
