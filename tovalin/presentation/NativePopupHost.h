#pragma once

#include "tovalin/controls/Control.h"
#include "tovalin/presentation/IPopupHost.h"
#include "tovalin/controls/PopupPlacement.h"

#include <memory>

namespace Tovalin {

class Popup;

// The content of a popup's own native window: holds the popup as its only
// child and lays it out at the popup's content scale, so a popup whose target
// is scaled is drawn at the target's scale.
class NativePopupHost : public Control, public IPopupHost {
public:
    explicit NativePopupHost(std::shared_ptr<Popup> popup);
    ~NativePopupHost() override;

    // Throws std::invalid_argument for a component that is not finite or lies
    // outside the layout's scale range; the previous scale stays.
    void SetContentScale(double x, double y);
    PopupContentScale GetContentScale() const noexcept { return m_contentScale; }

    Popup* GetPopup() const override { return m_popup.get(); }
    Size MeasurePopup(Size available) override;
    void ArrangePopup(const Rect& finalRect) override;
    std::shared_ptr<Popup> DetachPopup() override;

    // The length in the popup's unscaled units; infinity stays infinity.
    static double Unscale(double length, double scale);

protected:
    void Render(DrawingContext& context) override;
    Size MeasureOverride(Size available) override;
    void ArrangeOverride(const Rect& finalRect) override;
    // No control theme applies to the host.
    ControlThemeKey GetStyleKey() const override;

private:
    std::shared_ptr<Popup> m_popup;
    PopupContentScale m_contentScale;
};

} // namespace Tovalin
