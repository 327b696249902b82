/*
 * Opens and closes the overlays of one window and hands focus over as they come and go. The list
 * of open overlays holds the shared references in opening order, while a second list holds raw
 * pointers to those that take focus, so an overlay has to leave both together. Opening checks
 * everything first, then runs steps that record their progress so a failure can be rolled back.
 * Closing unlists the overlay before it touches focus or the trees, and runs its remaining steps
 * even when one of them throws.
 */
#include "tovalin/presentation/OverlayManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/OverlayElementAdoption.h"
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

// The last entry is the newest focus-taking overlay. The raw pointer stays valid because the
// overlay list holds a shared reference to the same overlay for as long as it is listed.
IFocusScope* OverlayManager::GetTopFocusScope() const noexcept
{
    return m_focusOverlays.empty() ? nullptr : &m_focusOverlays.back()->GetFocusScope();
}

bool OverlayManager::IsListed(const Overlay& overlay) const noexcept
{
    return std::any_of(m_overlays.begin(), m_overlays.end(),
        [&overlay](const std::shared_ptr<Overlay>& open) { return open.get() == &overlay; });
}

bool OverlayManager::OpenOverlay(std::shared_ptr<Overlay>&& overlayToOpen, LogicalObject* owner)
{
    if (m_host == nullptr)
        return false;
    m_host->VerifyDispatcherThread();
    // The local reference keeps the overlay alive through the whole call, even if a handler closes
    // it again before the open has finished.
    const std::shared_ptr<Overlay> overlay = std::move(overlayToOpen);
    if (overlay == nullptr)
        return false;

    const bool listed = IsListed(*overlay);
    LogicalObject* resolved = Internal::ResolveOpeningOwner(
        owner, *overlay, overlay->GetOwner(), nullptr, m_host->GetWindowElement());
    // A resolved owner that is not a visual becomes null here, and MayOpen refuses a null owner.
    auto* ownerVisual = dynamic_cast<Visual*>(resolved);
    if (!MayOpen(*overlay, ownerVisual, listed))
        return false;
    // Opening an overlay that is already open succeeds only for the owner it has. It then just
    // asks for an arrange frame: its place in the order, its focus and its open state stay as they
    // are, and no event is raised.
    if (listed) {
        if (overlay->GetOwner() != ownerVisual)
            return false;
        m_host->RequestFrame(FrameInvalidationKind::Arrange);
        return true;
    }

    OpenProgress progress;
    try {
        RunOpenSteps(overlay, *resolved, progress);
    } catch (...) {
        try {
            RollBackOpen(*overlay, progress);
        } catch (...) {
            // The failure that stopped the open is the one to report.
        }
        // Rethrows the exception from the open steps; one thrown by the rollback has been dropped
        // in the inner catch.
        throw;
    }

    // Handlers of the open-state event run inside the steps above and may already have closed the
    // overlay, so success is judged by its state now. Focusing it without this check could move
    // focus into an overlay that is gone.
    if (!overlay->GetIsOpen() || !IsListed(*overlay))
        return false;
    FocusOpenedContent(*overlay);
    return true;
}

// An open overlay already sits in the layer, so only an overlay that is not
// open here must be free of a visual parent.
bool OverlayManager::MayOpen(const Overlay& overlay, const Visual* owner, bool listed) const
{
    IOverlayHost* windowHost = m_host->GetWindowOverlayHost();
    IVisualRoot* windowRoot = m_host->GetWindowVisualRoot();
    if (overlay.GetHost() != nullptr && overlay.GetHost() != windowHost)
        return false;
    if (overlay.IsAttachedToLogicalRoot() && overlay.GetLogicalRoot() != windowRoot)
        return false;
    if (!listed && overlay.GetVisualParent() != nullptr)
        return false;
    if (owner == nullptr)
        return false;
    // The window element is accepted without comparing roots; another owner must be attached to
    // this window's visual root.
    if (owner != &m_host->GetWindowElement() && owner->GetVisualRoot() != windowRoot)
        return false;
    // The owner becomes the overlay's logical parent, so an owner that is the overlay itself or
    // lies inside it would close the parent chain into a loop.
    if (Visual::IsVisualAncestorOrSelf(&overlay, owner))
        return false;
    const LogicalObject* parent = overlay.GetLogicalParent();
    return parent == nullptr || parent == owner;
}

// Each flag is set once its step has succeeded, so when a step throws, the progress names exactly
// the steps to undo. The previous owner and focus scope are captured before anything changes,
// since the rollback puts them back.
void OverlayManager::RunOpenSteps(const std::shared_ptr<Overlay>& overlay, LogicalObject& owner, OpenProgress& progress)
{
    FocusManager* focus = m_host->GetFocusManager();
    progress.previousOwner = overlay->GetOwnerReference();
    progress.previousFocusScope = focus != nullptr ? focus->GetActiveScope() : nullptr;
    overlay->SetOwnerReference(ElementReference(&owner));
    progress.ownerStored = true;

    // Read before the adoption, because afterwards a parent that was there already looks the same
    // as one set here. The rollback releases only the latter.
    const bool wasAttached = overlay->IsAttachedToLogicalRoot() || overlay->GetLogicalParent() != nullptr;
    Internal::AdoptUnderOwner(*overlay, &owner, "Overlay requires a live owner before logical attachment.",
        "Overlay logical parent must match its owner.");
    progress.adopted = !wasAttached;

    progress.openStateChanged = overlay->SetOpenState(m_host->GetWindowOverlayHost(), true);
    overlay->SetInteractiveRouteHost(&owner);
    progress.routeHostSet = true;

    m_host->AddToOverlayLayer(overlay);
    progress.addedToLayer = true;
    m_overlays.push_back(overlay);
    progress.addedToOverlays = true;
    if (overlay->GetFocusPolicy() == Overlay::FocusPolicyTakesFocus) {
        m_focusOverlays.push_back(overlay.get());
        progress.addedToFocusOverlays = true;
        if (focus != nullptr)
            focus->SetActiveScope(&overlay->GetFocusScope(), true);
    }

    // Layout comes before the event and before content is focused, so handlers meet an overlay
    // that has been laid out.
    m_host->LayOutOverlayLayer();
    if (progress.openStateChanged) {
        // Set before the call, unlike the other flags: if one handler throws, others may already
        // have seen the overlay open, and the rollback must then announce that it closed.
        progress.openStateRaised = true;
        overlay->RaiseOpenStateChanged();
    }
}

// Moves focus only for an overlay that takes focus, and only when its content is a control the
// focus manager accepts. Otherwise focus stays where activating the scope left it.
void OverlayManager::FocusOpenedContent(Overlay& overlay)
{
    if (overlay.GetFocusPolicy() != Overlay::FocusPolicyTakesFocus)
        return;
    FocusManager* focus = m_host->GetFocusManager();
    auto content = std::dynamic_pointer_cast<Control>(overlay.GetContentElement());
    if (focus != nullptr && content != nullptr && focus->CanFocus(content.get()))
        focus->Focus(content.get(), 1, KeyModifiers { 0 });
}

// Does nothing for an overlay that is not open here. When asking, a refusal or an exception from
// the closing handlers leaves the overlay open and clears the closing mark, so it can be closed
// later.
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
    // A closing handler that calls back for the same overlay ends here instead of raising the
    // event again.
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
    // Decided while the overlay is still in the visual tree, since the ancestor test depends on
    // it. Focus stays only if it is outside the overlay and the focused element can still hold it.
    const bool focusStays = focused != nullptr && !Visual::IsVisualAncestorOrSelf(&overlay, focused)
        && focus->CanFocus(focused);

    const bool tookFocus = overlay.GetFocusPolicy() == Overlay::FocusPolicyTakesFocus;
    // Has to come before the scope lookup, which would otherwise find the closing overlay's own
    // scope as the newest. From here on, handlers also see the overlay as no longer listed.
    RemoveFromLists(overlay);
    IFocusScope* activeScope = FindActiveScopeAfterRemoval();

    // From here the overlay counts as closed, so a throwing step must not keep later ones from
    // running. The first exception is kept and rethrown at the end.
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
    Internal::CollectFirstException(failure, [&] { Internal::ReleaseAdoptedParent(overlay); });
    if (m_host != nullptr)
        Internal::CollectFirstException(failure, [&] { m_host->RequestFrame(FrameInvalidationKind::Render); });
    // Raised after the overlay has left the lists, the layer and its adopted parent, so a handler
    // finds it detached.
    if (hostChanged)
        Internal::CollectFirstException(failure, [&] { overlay.RaiseOpenStateChanged(); });

    overlay.SetClosing(false);
    Internal::RethrowIfFailed(failure);
}

// Walks a copy, because each close erases from the member list, and goes newest first: overlays
// opened as 1, 2, 3 close as 3, 2, 1. One that a handler has closed meanwhile is skipped as
// unlisted, and one that refuses stays open while the loop goes on.
void OverlayManager::CloseAllOverlays(bool ask)
{
    if (m_host != nullptr)
        m_host->VerifyDispatcherThread();
    const std::vector<std::shared_ptr<Overlay>> open = m_overlays;
    for (auto overlay = open.rbegin(); overlay != open.rend(); ++overlay)
        CloseOverlay(**overlay, ask);
}

void OverlayManager::CloseOverlaysUnder(Visual& element)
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
        // The owner is read again because a close handler may have assigned another. Only a
        // reference that still points into the departed element is dropped.
        const Visual* owner = overlay->GetOwner();
        if (owner != nullptr && Visual::IsVisualAncestorOrSelf(&element, owner))
            overlay->SetOwnerReference({});
    }
}

// Undoes, in reverse, what the open had done before it failed.
void OverlayManager::RollBackOpen(Overlay& overlay, const OpenProgress& progress)
{
    const std::shared_ptr<LogicalObject> keepAlive = overlay.shared_from_this();
    // The overlay may already be missing from the list if a handler closed it before the failure;
    // erasing by match then removes nothing.
    if (progress.addedToOverlays)
        std::erase_if(m_overlays, [&overlay](const std::shared_ptr<Overlay>& open) { return open.get() == &overlay; });
    if (progress.addedToFocusOverlays)
        std::erase(m_focusOverlays, &overlay);

    std::exception_ptr failure;
    if (progress.routeHostSet)
        Internal::CollectFirstException(failure, [&] { overlay.SetInteractiveRouteHost(nullptr); });
    if (progress.addedToLayer)
        Internal::CollectFirstException(failure, [&] { m_host->RemoveFromOverlayLayer(overlay); });
    const bool openStateCleared = progress.openStateChanged && overlay.SetOpenState(nullptr, false);
    if (progress.adopted)
        Internal::CollectFirstException(failure, [&] { Internal::ReleaseAdoptedParent(overlay); });
    if (progress.ownerStored) {
        overlay.SetOwnerReference(progress.previousOwner);
        if (FocusManager* focus = m_host->GetFocusManager())
            Internal::CollectFirstException(failure, [&] { focus->SetActiveScope(progress.previousFocusScope, true); });
    }
    // The closing is announced only if the opening was, so observers never get a close without the
    // matching open.
    if (openStateCleared && progress.openStateRaised)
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

// An open popup's scope comes first, then that of the newest remaining focus overlay, then the
// window's. With focus overlays 1 and 2 open and no popup, closing 2 activates the scope of 1, and
// closing 1 after that activates the window's.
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

} // namespace Tovalin
