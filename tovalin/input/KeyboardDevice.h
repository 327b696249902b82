#pragma once

#include "tovalin/input/KeyboardInputContext.h"

namespace Tovalin {

// Decides who sees a key: a filtering focused control, the window's access
// keys and text popups, the keyboard target's "Control.KeyDown"/"Control.KeyUp"
// with key bindings between the phases, then focus navigation and the
// window's own keys. Keys never reach the elements of an inactive window.
// UI thread only.
class KeyboardDevice {
public:
    // Writes the context's handled flag. Refuses a key dispatched from inside
    // another key's handling with std::logic_error.
    void HandleKeyInput(KeyboardInputContext& context);

private:
    bool m_processing = false;
};

} // namespace Tovalin
