#pragma once

#include "tovalin/input/KeyGesture.h"

namespace Tovalin {

class RoutedEventArgs;

// How list and selecting controls read a pointer or key event; any other
// argument type answers false.

// Shift extends the selection.
bool IsRangeSelectionModifier(const RoutedEventArgs& args);
// The platform's primary command modifier (Ctrl on Windows), with or
// without Shift, toggles an item.
bool IsToggleSelectionModifier(const RoutedEventArgs& args);
// The two modifier tests on the modifiers and the platform's role map that an
// event captured, as keyboard navigation requests carry them.
bool IsRangeSelectionModifier(KeyModifiers modifiers) noexcept;
bool IsToggleSelectionModifier(KeyModifiers modifiers, const KeyModifierRoleMap& roles) noexcept;
// Enter or Space down; a left or right mouse press; a left touch or pen
// release, so that a touch that starts a pan selects nothing.
bool IsSelectionTrigger(const RoutedEventArgs& args);

} // namespace Tovalin
