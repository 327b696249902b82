#pragma once

namespace Tovalin {

class KeyboardEventArgs;

// A focused control that sees raw keys before access keys, key bindings and
// navigation (a shortcut recorder).
class IKeyboardInputFilter {
public:
    virtual ~IKeyboardInputFilter() = default;

    // True when the control consumed the key.
    virtual bool FilterKey(bool keyUp, KeyboardEventArgs& args) = 0;
};

} // namespace Tovalin
