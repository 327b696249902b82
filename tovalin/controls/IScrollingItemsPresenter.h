#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/properties/Size.h"

#include <memory>

namespace Tovalin {

class IScrollHost;
class Panel;

// What a scroll viewer's content presenter tells an items presenter it shows:
// the host to scroll items into view through and the visible window, so that
// the items panel realises only what shows there. The scroll viewer also asks
// it for the panel, which may provide snap points.
class IScrollingItemsPresenter {
public:
    virtual ~IScrollingItemsPresenter() = default;

    // Null for none.
    virtual void SetScrollHost(IScrollHost* host) = 0;
    virtual void SetScrollViewport(Point offset, Size size) = 0;
    virtual std::shared_ptr<Panel> GetItemsPanel() const = 0;
};

} // namespace Tovalin
