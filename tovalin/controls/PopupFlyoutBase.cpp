#include "tovalin/controls/PopupFlyoutBase.h"

#include "tovalin/presentation/IOverlayHost.h"
#include "tovalin/presentation/VisualTree.h"

#include <utility>

namespace Tovalin {

// A flyout that goes away closes its popup, which would otherwise stay open
// with nobody to close it.
PopupFlyoutBase::~PopupFlyoutBase()
{
    m_popupClosed.Reset();
    if (!GetIsOpen() || m_host == nullptr)
        return;
    try {
        m_host->CloseFlyout(*this, false);
    } catch (...) {
        // Nothing to report to from a destructor; the popup manager closes
        // the popup with the window.
    }
}

bool PopupFlyoutBase::ShowAtPoint(Visual& visual, Point point)
{
    IOverlayHost* host = VisualTree::GetOverlayHost(&visual);
    if (host == nullptr)
        return false;
    // Keep the flyout alive while the host opens it: an opening handler may
    // drop the owner's last reference.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    m_point = point;
    return host->OpenFlyout(*this, point);
}

void PopupFlyoutBase::RefreshOpenPresenter()
{
    if (GetIsOpen() && m_host != nullptr)
        m_host->OpenFlyout(*this, m_point);
}

bool PopupFlyoutBase::TryHide()
{
    if (!GetIsOpen() || m_host == nullptr)
        return false;
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    return m_host->CloseFlyout(*this, true);
}

void PopupFlyoutBase::SetPopup(std::shared_ptr<Popup> popup, Subscription closed) noexcept
{
    m_popupClosed = std::move(closed);
    m_popup = std::move(popup);
}

void PopupFlyoutBase::OnPopupOpened(IOverlayHost& host) noexcept
{
    m_host = &host;
    SetIsOpen(true);
}

void PopupFlyoutBase::OnPopupClosed() noexcept
{
    m_host = nullptr;
    SetIsOpen(false);
}

} // namespace Tovalin
