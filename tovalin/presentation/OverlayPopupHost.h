#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/presentation/IPopupHost.h"
#include "tovalin/controls/PopupPlacement.h"

#include <memory>

namespace Tovalin {

class Popup;
class PopupManager;

// Shows one popup inside its window's popup layer. The host covers the whole
// layer; the popup manager says where in it the popup goes and at what scale
// its content is drawn.
class OverlayPopupHost : public Control, public IPopupHost {
public:
    // Throws std::invalid_argument for a null popup.
    OverlayPopupHost(PopupManager* manager, std::shared_ptr<Popup> popup);
    ~OverlayPopupHost() override;

    PopupManager* GetPopupManager() const noexcept { return m_manager; }

    // The manager placed the popup again: a new position needs only an
    // arrange, a new content scale a measure.
    void InvalidatePlacement();

    // IPopupHost
    Popup* GetPopup() const override { return m_popup.get(); }
    Size MeasurePopup(Size available) override;
    void ArrangePopup(const Rect& finalRect) override;
    std::shared_ptr<Popup> DetachPopup() override;

    void Render(DrawingContext& context) override;

protected:
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    // The placement already accounts for right-to-left flow.
    bool MirrorsChildrenForFlowDirection() const override { return false; }

private:
    PopupContentScale CurrentContentScale() const;
    Rect PlacePopup(const Rect& slot) const;

    PopupManager* m_manager;
    std::shared_ptr<Popup> m_popup;
    PopupContentScale m_measuredScale;
    bool m_measured = false;
};

} // namespace Tovalin
