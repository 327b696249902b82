#pragma once

#include "tovalin/presentation/IOverlayHost.h"

#include <string>
#include <vector>

namespace Tovalin::Testing {

// Records which overlay-host operation was asked for, in order.
class FakeOverlayHost : public IOverlayHost {
public:
    void DismissOverlay(Overlay&) override { calls.push_back("DismissOverlay"); }
    void DismissPopup(Popup&) override { calls.push_back("DismissPopup"); }
    void InvalidatePopups(Popup&) override { calls.push_back("InvalidatePopups"); }
    void InvalidatePopupPlacement(Popup&) override { calls.push_back("InvalidatePopupPlacement"); }
    void InvalidatePopupTarget(Popup&) override { calls.push_back("InvalidatePopupTarget"); }

    std::vector<std::string> calls;
};

} // namespace Tovalin::Testing
