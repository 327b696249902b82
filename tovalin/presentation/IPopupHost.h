#pragma once

#include "tovalin/properties/Rect.h"
#include "tovalin/properties/Size.h"

#include <memory>

namespace Tovalin {

class Popup;

// What shows one popup: a native popup window's content or a host in the
// window's popup layer. Both lay the popup out at its content scale.
class IPopupHost {
public:
    virtual ~IPopupHost() = default;

    // Null once the popup has been detached.
    virtual Popup* GetPopup() const = 0;
    virtual Size MeasurePopup(Size available) = 0;
    virtual void ArrangePopup(const Rect& finalRect) = 0;
    // Gives the popup up and drops it from the host's visual children.
    virtual std::shared_ptr<Popup> DetachPopup() = 0;
};

} // namespace Tovalin
