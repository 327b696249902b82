#pragma once

namespace Tovalin {

class IVisualRoot;

// The visual root of a popup's own native window. Its input is the input of
// the window that hosts it, so services follow the host to find it.
class PopupRoot {
public:
    virtual ~PopupRoot() = default;

    // The root of the window that hosts the popup; null while unhosted.
    virtual IVisualRoot* GetHostRoot() const = 0;
};

} // namespace Tovalin
