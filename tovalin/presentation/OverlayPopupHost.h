#pragma once

#include "tovalin/controls/Control.h"

#include <memory>

namespace Tovalin {

class Popup;
class PopupManager;

// Shows one popup inside its window's popup layer. Least form: holds the popup
// as its only visual child and places it at the layer's origin.
class OverlayPopupHost : public Control {
public:
    OverlayPopupHost(std::shared_ptr<Popup> popup, PopupManager* popupManager);

    Popup* GetPopup() const noexcept { return m_popup.get(); }
    PopupManager* GetPopupManager() const noexcept { return m_popupManager; }

    // The host forgets its popup and drops it from its visual children.
    void TakePopup();
    void InvalidatePlacement();

protected:
    // The popup sits at the layer's origin at its desired size.
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;

private:
    std::shared_ptr<Popup> m_popup;
    PopupManager* m_popupManager;
};

} // namespace Tovalin
