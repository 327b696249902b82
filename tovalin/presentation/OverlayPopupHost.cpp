#include "tovalin/presentation/OverlayPopupHost.h"

#include "tovalin/presentation/Popup.h"

namespace Tovalin {

OverlayPopupHost::OverlayPopupHost(std::shared_ptr<Popup> popup, PopupManager* popupManager)
    : m_popup(std::move(popup))
    , m_popupManager(popupManager)
{
    SetIsFocusable(false);
    if (m_popup)
        AddVisualChild(m_popup);
}

void OverlayPopupHost::TakePopup()
{
    const std::shared_ptr<Popup> popup = std::move(m_popup);
    m_popup.reset();
    if (popup && popup->GetVisualParent() == this)
        RemoveVisualChild(popup);
}

void OverlayPopupHost::InvalidatePlacement()
{
    InvalidateArrange();
}

Size OverlayPopupHost::MeasureOverride(Size available)
{
    if (m_popup)
        m_popup->Measure(available);
    return available;
}

void OverlayPopupHost::ArrangeOverride(const Rect&)
{
    if (m_popup) {
        const Size desired = m_popup->GetDesiredSize();
        m_popup->Arrange(Rect { 0.0, 0.0, desired.width, desired.height });
    }
}

} // namespace Tovalin
