#pragma once

namespace Tovalin {

class Visual;

// The popups of one window. This form holds none; the popup work completes it.
class PopupManager {
public:
    virtual ~PopupManager() = default;

    // Clears placement targets inside the removed subtree and closes the
    // popups whose owner or host lies in it.
    virtual void OnElementDetached(Visual& element);
    // Access keys act differently while a popup is open.
    virtual bool HasOpenPopups() const { return false; }
    // Places the open popups again; once per frame.
    virtual void UpdatePopups() {}
    // Closes every popup of the manager, newest first.
    virtual void CloseAll() {}
    // Before a measure or arrange invalidation: the popup that hosts the
    // element is placed again.
    virtual void OnElementInvalidated(Visual&) {}
};

} // namespace Tovalin
