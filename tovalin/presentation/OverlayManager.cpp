#include "tovalin/presentation/OverlayManager.h"

#include "tovalin/presentation/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <algorithm>

namespace Tovalin {

OverlayManager::~OverlayManager()
{
    // Off the dispatcher thread, or once the application is gone, nothing can be closed safely.
    if (m_host == nullptr || m_overlays.empty() || !m_host->IsDispatcherThread())
        return;
    try {
        CloseAllOverlays(false);
    } catch (...) {
        // A destructor cannot report it; every overlay has been closed regardless.
    }
}

IFocusScope* OverlayManager::GetTopFocusScope() const noexcept
{
    return m_focusOverlays.empty() ? nullptr : &m_focusOverlays.back()->GetFocusScope();
}

void OverlayManager::AddOverlay(const std::shared_ptr<Overlay>& overlay, OpenProgress& progress)
{
    m_overlays.push_back(overlay);
    progress.addedToOverlays = true;
    if (overlay->GetFocusPolicy() == Overlay::FocusPolicyTakesFocus) {
        m_focusOverlays.push_back(overlay.get());
        progress.addedToFocusOverlays = true;
    }
}

void OverlayManager::CloseOverlay(Overlay& overlay, bool ask)
{
    if (m_host != nullptr)
        m_host->VerifyDispatcherThread();
    const auto found = std::find_if(m_overlays.begin(), m_overlays.end(),
        [&overlay](const std::shared_ptr<Overlay>& open) { return open.get() == &overlay; });
    if (found == m_overlays.end())
        return;
    // Handlers below may drop every other reference.
    const std::shared_ptr<Overlay> keepAlive = *found;
    if (overlay.IsClosing())
        return;
    overlay.SetClosing(true);

    if (ask) {
        bool mayClose = false;
        try {
            mayClose = overlay.RaiseClosing();
        } catch (...) {
            overlay.SetClosing(false);
            throw;
        }
        if (!mayClose) {
            overlay.SetClosing(false);
            return;
        }
    }

    FocusManager* focus = m_host != nullptr ? m_host->GetFocusManager() : nullptr;
    Control* focused = focus != nullptr ? focus->GetFocusedElement() : nullptr;
    const bool focusStays = focused != nullptr && !Visual::IsVisualAncestorOrSelf(&overlay, focused)
        && focus->CanFocus(focused);

    const bool tookFocus = overlay.GetFocusPolicy() == Overlay::FocusPolicyTakesFocus;
    RemoveFromLists(overlay);
    IFocusScope* activeScope = FindActiveScopeAfterRemoval();

    std::exception_ptr failure;
    if (tookFocus && focus != nullptr) {
        Internal::CollectFirstException(failure, [&] {
            if (focusStays) {
                focus->SetActiveScope(activeScope, false);
                focus->LeaveScope(&overlay.GetFocusScope());
            } else {
                focus->LeaveScope(&overlay.GetFocusScope());
                focus->SetActiveScope(activeScope, true);
            }
        });
    }
    if (m_host != nullptr)
        Internal::CollectFirstException(failure, [&] { m_host->RemoveFromOverlayLayer(overlay); });
    Internal::CollectFirstException(failure, [&] { overlay.SetInteractiveRouteHost(nullptr); });
    const bool hostChanged = overlay.SetOpenState(nullptr, false);
    Internal::CollectFirstException(failure, [&] { DetachFromAdoptedParent(overlay); });
    if (m_host != nullptr)
        Internal::CollectFirstException(failure, [&] { m_host->RequestFrame(FrameInvalidationKind::Render); });
    if (hostChanged)
        Internal::CollectFirstException(failure, [&] { overlay.RaiseOpenStateChanged(); });

    overlay.SetClosing(false);
    Internal::RethrowIfFailed(failure);
}

void OverlayManager::CloseAllOverlays(bool ask)
{
    if (m_host != nullptr)
        m_host->VerifyDispatcherThread();
    const std::vector<std::shared_ptr<Overlay>> open = m_overlays;
    for (auto overlay = open.rbegin(); overlay != open.rend(); ++overlay)
        CloseOverlay(**overlay, ask);
}

void OverlayManager::CloseOverlaysWithin(Visual& element)
{
    // Shared references: closing may release the manager's own.
    std::vector<std::shared_ptr<Overlay>> within;
    for (const std::shared_ptr<Overlay>& overlay : m_overlays) {
        const Visual* owner = overlay->GetOwner();
        if (owner != nullptr && Visual::IsVisualAncestorOrSelf(&element, owner))
            within.push_back(overlay);
    }
    for (const std::shared_ptr<Overlay>& overlay : within) {
        CloseOverlay(*overlay, false);
        const Visual* owner = overlay->GetOwner();
        if (owner != nullptr && Visual::IsVisualAncestorOrSelf(&element, owner))
            overlay->SetOwnerReference({});
    }
}

void OverlayManager::RollBackOpen(Overlay& overlay, const OpenProgress& progress)
{
    const std::shared_ptr<LogicalObject> keepAlive = overlay.shared_from_this();
    if (progress.addedToOverlays)
        std::erase_if(m_overlays, [&overlay](const std::shared_ptr<Overlay>& open) { return open.get() == &overlay; });
    if (progress.addedToFocusOverlays)
        std::erase(m_focusOverlays, &overlay);

    std::exception_ptr failure;
    if (progress.routeHostSet)
        Internal::CollectFirstException(failure, [&] { overlay.SetInteractiveRouteHost(nullptr); });
    if (m_host != nullptr)
        Internal::CollectFirstException(failure, [&] { m_host->RemoveFromOverlayLayer(overlay); });
    const bool hostChanged = overlay.SetOpenState(nullptr, false);
    Internal::CollectFirstException(failure, [&] { DetachFromAdoptedParent(overlay); });
    overlay.SetOwnerReference(progress.previousOwner);
    FocusManager* focus = m_host != nullptr ? m_host->GetFocusManager() : nullptr;
    if (focus != nullptr)
        Internal::CollectFirstException(failure, [&] { focus->SetActiveScope(progress.previousFocusScope, true); });
    if (hostChanged && progress.openStateRaised)
        Internal::CollectFirstException(failure, [&] { overlay.RaiseOpenStateChanged(); });
    Internal::RethrowIfFailed(failure);
}

void OverlayManager::RemoveFromLists(const Overlay& overlay) noexcept
{
    const auto found = std::find_if(m_overlays.begin(), m_overlays.end(),
        [&overlay](const std::shared_ptr<Overlay>& open) { return open.get() == &overlay; });
    if (found != m_overlays.end())
        m_overlays.erase(found);
    if (overlay.GetFocusPolicy() == Overlay::FocusPolicyTakesFocus)
        std::erase(m_focusOverlays, &overlay);
}

IFocusScope* OverlayManager::FindActiveScopeAfterRemoval() const
{
    if (m_host != nullptr) {
        if (IFocusScope* popupScope = m_host->GetPopupTopFocusScope())
            return popupScope;
    }
    if (IFocusScope* overlayScope = GetTopFocusScope())
        return overlayScope;
    return m_host != nullptr ? m_host->GetWindowFocusScope() : nullptr;
}

// The record is cleared in any case; the child link only when it still holds.
void OverlayManager::DetachFromAdoptedParent(Overlay& overlay)
{
    const std::shared_ptr<LogicalObject> adopted = overlay.GetAdoptedLogicalParent();
    overlay.SetAdoptedLogicalParent({});
    if (adopted != nullptr && overlay.GetLogicalParent() == adopted.get())
        adopted->RemoveLogicalChild(&overlay);
}

} // namespace Tovalin
