#pragma once

#include "tovalin/input/IOverlayHost.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace Tovalin::Testing {

// Records which overlay-host operation was asked for, in order; opening
// succeeds unless told otherwise.
class FakeOverlayHost : public IOverlayHost {
public:
    Dispatcher& GetDispatcher() override
    {
        if (dispatcher == nullptr)
            throw std::logic_error("FakeOverlayHost has no dispatcher.");
        return *dispatcher;
    }
    const DispatcherHandle* GetDispatcherOwner() override { return nullptr; }
    IVisualRoot* GetVisualRoot() const override { return visualRoot; }
    Window* GetWindow() override { return nullptr; }
    LogicalObject* AsWindow() override { return nullptr; }
    ToolTipService* GetToolTipService() const override { return toolTipService; }
    bool OpenPopup(std::shared_ptr<Popup>&&, LogicalObject*) override
    {
        calls.push_back("OpenPopup");
        return opens;
    }
    void ClosePopup(Popup&, bool ask) override { calls.push_back(ask ? "ClosePopup ask" : "ClosePopup"); }
    void DismissPopup(Popup&) override { calls.push_back("DismissPopup"); }
    void InvalidatePopupPlacement(Popup&) override { calls.push_back("InvalidatePopupPlacement"); }
    void InvalidatePopupTarget(Popup&) override { calls.push_back("InvalidatePopupTarget"); }
    void InvalidatePopups(Popup&) override { calls.push_back("InvalidatePopups"); }
    bool HasOpenPopupPlacedAt(const Visual&) const override { return false; }
    bool OpenOverlay(std::shared_ptr<Overlay>&&, LogicalObject*) override
    {
        calls.push_back("OpenOverlay");
        return opens;
    }
    void CloseOverlay(Overlay&, bool ask) override { calls.push_back(ask ? "CloseOverlay ask" : "CloseOverlay"); }
    void DismissOverlay(Overlay&) override { calls.push_back("DismissOverlay"); }

    std::vector<std::string> calls;
    Dispatcher* dispatcher = nullptr;
    IVisualRoot* visualRoot = nullptr;
    ToolTipService* toolTipService = nullptr;
    bool opens = true;
};

} // namespace Tovalin::Testing
