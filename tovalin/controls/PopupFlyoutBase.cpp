#include "tovalin/controls/PopupFlyoutBase.h"

#include "tovalin/presentation/IOverlayHost.h"

#include <utility>

namespace Tovalin {

// A flyout that goes away closes its popup, which would otherwise stay open
// with nobody to close it; its own handlers no longer run.
PopupFlyoutBase::~PopupFlyoutBase()
{
    m_popupClosed.Reset();
    m_popupCloseRequested.Reset();
    m_destroying = true;
    if (!m_isOpen || m_host == nullptr)
        return;
    try {
        m_host->CloseFlyout(*this, false);
    } catch (...) {
        // Nothing to report to from a destructor; the popup manager closes
        // the popup with the window.
    }
}

bool PopupFlyoutBase::ShowAt(IOverlayHost& host, Visual* target, Point point)
{
    return ShowCore(host, target, point);
}

bool PopupFlyoutBase::ShowAt(IOverlayHost& host, Visual* target) { return ShowCore(host, target, std::nullopt); }

bool PopupFlyoutBase::ShowCore(IOverlayHost& host, Visual* target, const std::optional<Point>& point)
{
    // Keep the flyout alive while the host opens it: a handler may drop the
    // owner's last reference.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    if (m_isOpen) {
        if (target != nullptr && target == GetTarget()) {
            // Shown again at a point for the same element, the open popup
            // moves there (the text popups follow the caret this way).
            if (!point.has_value())
                return false;
            m_point = point;
            return m_host != nullptr && m_host->OpenFlyout(*this, target, point);
        }
        Hide(false);
    }
    SetTarget(target);
    try {
        if (!RaiseOpening()) {
            SetTarget(nullptr);
            return false;
        }
        m_point = point;
        if (host.OpenFlyout(*this, target, point) && m_isOpen)
            return true;
    } catch (...) {
        SetTarget(nullptr);
        throw;
    }
    SetTarget(nullptr);
    return false;
}

void PopupFlyoutBase::RefreshOpenPresenter()
{
    if (m_isOpen && m_host != nullptr)
        m_host->OpenFlyout(*this, GetTarget(), m_point);
}

bool PopupFlyoutBase::Hide(bool closeRequest)
{
    if (!m_isOpen || m_host == nullptr)
        return false;
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    return m_host->CloseFlyout(*this, closeRequest);
}

bool PopupFlyoutBase::TryHide() { return Hide(true); }

void PopupFlyoutBase::SetPopup(std::shared_ptr<Popup> popup, Subscription closed, Subscription closeRequested) noexcept
{
    m_popupClosed = std::move(closed);
    m_popupCloseRequested = std::move(closeRequested);
    m_popup = std::move(popup);
}

bool PopupFlyoutBase::OnPopupCloseRequested()
{
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    return RaiseClosing();
}

// The host reports every opening, also a move of the open popup; only the
// first one opens the flyout.
void PopupFlyoutBase::OnPopupOpened(IOverlayHost& host)
{
    m_host = &host;
    if (m_isOpen)
        return;
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    m_isOpen = true;
    PublishIsOpenChanged(false, true);
    RaiseOpened();
}

// Reported by the popup and again by the host that closed it; the second
// report finds the flyout closed.
void PopupFlyoutBase::OnPopupClosed()
{
    m_host = nullptr;
    if (!m_isOpen)
        return;
    m_isOpen = false;
    if (m_destroying)
        return;
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    PublishIsOpenChanged(true, false);
    SetTarget(nullptr);
    RaiseClosed();
}

} // namespace Tovalin
