#pragma once

#include "tovalin/input/KeyGesture.h"

#include <cstdint>

namespace Tovalin {

class Control;
class IFocusScope;
class Visual;

// Why focus moves; input code passes these to FocusManager::Focus.
namespace NavigationMethod {
inline constexpr std::int32_t Pointer = 2;
inline constexpr std::int32_t Tab = 3;
inline constexpr std::int32_t Directional = 4;
} // namespace NavigationMethod

// The focus of one presentation domain, as the element tree's services see it.
class FocusManager {
public:
    virtual ~FocusManager() = default;

    // Returns whether focus moved.
    virtual bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers) = 0;
    // A press focuses the first control from the element upwards that can
    // take focus; false when there is none.
    virtual bool FocusNearestFocusableAncestor(Visual* element, KeyModifiers modifiers);
    // Null when nothing has focus or the focused control is gone.
    virtual Control* GetFocusedElement() const = 0;
    // Focusable, effectively enabled, attached, and it and its ancestors visible.
    virtual bool CanFocus(const Control& element) const;
    // CanFocus and the element's "IsTabStop".
    virtual bool IsTabStop(const Control& element) const;
    // Keys never reach the elements of an inactive window.
    virtual bool IsWindowActive() const { return true; }
    // Restores the remembered focus when the window becomes active; clears it otherwise.
    virtual void SetWindowActive(bool) {}
    virtual void ClearFocus() {}
    // Moves on with every focus change request; input code compares it across callouts.
    virtual std::uint64_t GetFocusChangeGeneration() const { return 0; }
    // The element left the tree: focus inside its subtree moves out of it.
    // Domains without such focus have nothing to do.
    virtual void OnElementDetached(Visual&) {}
    // Focusable, effectively enabled, and visible with all its ancestors.
    virtual bool CanFocus(const Control*) const { return false; }
    // Makes the scope active; with restore, refocuses the element it remembers.
    virtual void SetActiveFocusScope(IFocusScope*, bool /*restore*/) {}
    // The scope whose focus the keys follow (an open overlay or popup); null when none.
    virtual IFocusScope* GetActiveFocusScope() const { return nullptr; }
    // Clears focus when the scope is active or holds the focused element, and forgets it.
    virtual void ForgetFocusScope(IFocusScope*) {}
    // The window became active (restores the remembered focus) or inactive (clears it).
    virtual void SetIsActive(bool) {}
    // The element the scope remembers as focused; null when none.
    virtual Control* GetRememberedFocus(IFocusScope*) const { return nullptr; }
};

} // namespace Tovalin
