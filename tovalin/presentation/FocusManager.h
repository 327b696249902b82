#pragma once

#include "tovalin/input/KeyGesture.h"

#include <cstdint>

namespace Tovalin {

class Control;
class IFocusScope;
class Visual;

// The focus of one presentation domain, as the element tree's services see it.
class FocusManager {
public:
    virtual ~FocusManager() = default;

    // Returns whether focus moved.
    virtual bool Focus(Control* element, std::int32_t navigationMethod, KeyModifiers modifiers) = 0;
    // Null when nothing has focus or the focused control is gone.
    virtual Control* GetFocusedElement() const = 0;
    // The element left the tree: focus inside its subtree moves out of it.
    // Domains without such focus have nothing to do.
    virtual void OnElementDetached(Visual&) {}
    // Focusable, effectively enabled, and visible with all its ancestors.
    virtual bool CanFocus(const Control*) const { return false; }
    // Makes the scope active; with restore, refocuses the element it remembers.
    virtual void SetActiveFocusScope(IFocusScope*, bool /*restore*/) {}
    // Clears focus when the scope is active or holds the focused element, and forgets it.
    virtual void ForgetFocusScope(IFocusScope*) {}
};

} // namespace Tovalin
