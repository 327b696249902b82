#pragma once

namespace Tovalin {

class PointerEventArgs;
class Visual;

// The click of menu entries: a left press on the entry, then a left release
// over it. A press another handler took starts nothing.
class PointerClickTracker {
public:
    // Takes (and marks handled) a left press on an enabled element.
    void OnPressed(PointerEventArgs& args, bool enabled);
    // True, with the release marked handled, when the release completes a click.
    bool OnReleased(PointerEventArgs& args, const Visual& element);

private:
    bool m_pressed = false;
};

} // namespace Tovalin
