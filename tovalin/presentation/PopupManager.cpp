#include "tovalin/presentation/PopupManager.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/ToolTipService.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/OverlayElementAdoption.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupLayer.h"
#include "tovalin/presentation/PresentationDomain.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/VisualLayerManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/presentation/WindowPlatformFeature.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"

#include <algorithm>
#include <stdexcept>

namespace Tovalin {

PopupManager::PopupManager(PresentationServices* services)
    : m_services(services)
    , m_window(services != nullptr ? dynamic_cast<Window*>(&services->GetWindow().GetPresentationRoot()) : nullptr)
    , m_liveness(std::make_shared<int>(0))
{
    if (m_window != nullptr) {
        m_activation = m_window->SubscribeActivated([this](Window&, bool active) {
            if (!active)
                CloseAllPopups(false);
        });
    }
}

PopupManager::~PopupManager()
{
    // Posted callbacks must find the manager gone before anything else happens.
    m_liveness.reset();
    bool onOwnerThread = false;
    try {
        onOwnerThread = m_services != nullptr && IsOwnerThread(m_services->GetWindow().GetWindowDispatcher());
    } catch (...) {
        // Without a dispatcher nothing can be closed safely.
    }
    if (onOwnerThread) {
        try {
            CloseAllPopups(false);
        } catch (...) {
            // A destructor cannot report it; every popup has been closed regardless.
        }
        try {
            DisposePendingRoots();
            DisposeCachedToolTipRoot();
            DropCachedPopupRoot();
        } catch (...) {
            // The roots are released with the manager in any case.
        }
    }
    m_activation.Reset();
}

void PopupManager::VerifyThread() const
{
    Tovalin::VerifyOwnerThread(m_services->GetWindow().GetWindowDispatcher());
}

FocusManager* PopupManager::GetFocusManager() const
{
    return m_services != nullptr ? &m_services->GetDomain()->GetFocusManager() : nullptr;
}

bool PopupManager::IsListed(const Popup& popup) const noexcept
{
    return std::any_of(m_openPopups.begin(), m_openPopups.end(),
        [&popup](const std::shared_ptr<Popup>& open) { return open.get() == &popup; });
}

IFocusScope* PopupManager::GetTopFocusScope() const noexcept
{
    return m_focusPopups.empty() ? nullptr : static_cast<IFocusScope*>(m_focusPopups.back());
}

Window* PopupManager::GetHostWindow(const Popup* popup) const
{
    const auto found = m_hostWindows.find(popup);
    return found != m_hostWindows.end() && found->second != nullptr ? found->second : m_window;
}

std::shared_ptr<PopupLayer> PopupManager::GetPopupLayerOf(Window& host) const
{
    const std::shared_ptr<VisualLayerManager> layers = host.GetLayers();
    return layers != nullptr ? layers->GetPopupLayer() : nullptr;
}

// Opening

bool PopupManager::HasOpenPopupPlacedAt(const Visual& element) const
{
    for (const std::shared_ptr<Popup>& popup : m_openPopups) {
        if (popup == nullptr || popup->GetRole() == PopupRole::ToolTip)
            continue;
        for (const Visual* visual = popup->GetPlacementTarget(); visual != nullptr; visual = visual->GetVisualParent()) {
            if (visual == &element)
                return true;
        }
    }
    return false;
}

bool PopupManager::OpenPopup(std::shared_ptr<Popup>&& popupToOpen, LogicalObject* owner)
{
    if (m_window == nullptr)
        return false;
    VerifyThread();
    const std::shared_ptr<Popup> popup = std::move(popupToOpen);
    if (popup == nullptr)
        return false;

    // An open popup already sits in its host, so only a popup that is not
    // open here must be free of a visual parent.
    const bool listed = IsListed(*popup);
    if (popup->GetHost() != nullptr && popup->GetHost() != static_cast<IOverlayHost*>(m_window))
        return false;
    if (!listed && popup->GetVisualParent() != nullptr)
        return false;

    LogicalObject* resolved = Internal::ResolveOpeningOwner(
        owner, *popup, popup->GetOwner(), popup->GetPlacementTarget(), *m_window);
    auto* ownerVisual = dynamic_cast<Visual*>(resolved);
    Window* host = FindHostWindowFor(*popup, ownerVisual);
    if (host == nullptr || !IsOpenForPopups(*host) || !IsOpenForPopups(*m_window)
        || !MayOpen(*popup, ownerVisual, *host))
        return false;
    if (listed) {
        if (popup->GetOwner() != ownerVisual || GetHostWindow(popup.get()) != host)
            return false;
        UpdateLightDismissLayer();
        host->RequestFrame(1);
        return true;
    }

    OpenProgress progress;
    try {
        RunOpenSteps(popup, *resolved, *host, progress);
    } catch (...) {
        try {
            RollBackOpen(*popup, progress);
        } catch (...) {
            // The failure that stopped the open is the one to report.
        }
        throw;
    }
    // A handler of "Popup.Opened" may have closed it again.
    if (!popup->GetIsOpen() || !IsListed(*popup))
        return false;
    FinishOpen(*popup, *host);
    return true;
}

// The owner's visual root is the window that shows the popup: the manager's
// window, or for a popup opened from inside another popup that popup's root,
// which must belong to this manager's domain.
Window* PopupManager::FindHostWindowFor(const Popup&, Visual* owner) const
{
    if (owner == nullptr)
        return nullptr;
    auto* host = dynamic_cast<Window*>(owner->GetVisualRoot());
    if (host == nullptr)
        return nullptr;
    PresentationServices* hostServices = host->GetPresentationServices();
    if (hostServices == nullptr || hostServices->GetDomain() != m_services->GetDomain())
        return nullptr;
    return host;
}

// A window's popups close with it; one that is closing or closed would
// keep a popup open under a pipeline that has shut down.
bool PopupManager::IsOpenForPopups(const Window& window)
{
    const PresentationServices* services = window.GetOwnedPresentationServices();
    return services != nullptr && !services->IsDisposed() && !window.IsClosing() && !window.IsClosed();
}

bool PopupManager::MayOpen(const Popup& popup, const Visual* owner, const Window& host) const
{
    if (Visual::IsVisualAncestorOrSelf(&popup, owner))
        return false;
    const LogicalObject* parent = popup.GetLogicalParent();
    if (parent != nullptr && parent != owner)
        return false;
    const Visual* target = popup.GetPlacementTarget();
    if (target == nullptr)
        return true;
    return target->GetVisualRoot() == static_cast<const IVisualRoot*>(&host)
        && !Visual::IsVisualAncestorOrSelf(&popup, target);
}

void PopupManager::RunOpenSteps(
    const std::shared_ptr<Popup>& popup, LogicalObject& owner, Window& host, OpenProgress& progress)
{
    RecordHostWindow(*popup, host);
    progress.hostRecorded = true;

    FocusManager* focus = GetFocusManager();
    progress.previousOwner = popup->GetOwnerReference();
    progress.previousFocusScope = focus != nullptr ? focus->GetActiveScope() : nullptr;
    popup->SetOwnerReference(ElementReference(&owner));
    progress.ownerStored = true;
    const bool wasAttached = popup->IsAttachedToLogicalRoot() || popup->GetLogicalParent() != nullptr;
    Internal::AdoptUnderOwner(*popup, &owner, "Popup requires a live owner before logical attachment.",
        "Popup logical parent must match its owner.");
    progress.adopted = !wasAttached;

    progress.openStateChanged = popup->SetOpenState(m_window, true);
    popup->SetInteractiveRouteHost(&owner);
    progress.routeHostSet = true;

    HostOpeningPopup(popup, host, progress);

    WatchPlacementTarget(*popup);
    progress.watching = true;
    m_openPopups.push_back(popup);
    progress.addedToPopups = true;
    if (popup->GetFocusPolicy() == 1) {
        m_focusPopups.push_back(popup.get());
        progress.addedToFocusPopups = true;
        if (focus != nullptr)
            focus->SetActiveScope(popup.get(), true);
    }

    UpdateLightDismissLayer();
    if (progress.addedToLayer) {
        if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(host))
            layer->InvalidateMeasure();
    }
    if (PresentationServices* hostServices = host.GetPresentationServices())
        hostServices->ApplyPendingStyles();

    if (progress.nativeSession && !ShowNativeSession(*popup)) {
        ReleaseNativeSession(*popup);
        progress.nativeSession = false;
        if (popup->GetHostKind() == PopupHostKind::NativeOnly)
            throw std::runtime_error("Failed to realize the required native popup surface.");
        MoveToPopupLayer(popup, host, progress);
    }
    if (progress.addedToLayer)
        LayOutPopupLayer(host);

    if (progress.openStateChanged) {
        progress.openStateRaised = true;
        popup->PublishOpenState();
    }
}

// A native popup window of its own when the host window's backend can make
// one and the popup allows it, else the host window's popup layer.
void PopupManager::HostOpeningPopup(const std::shared_ptr<Popup>& popup, Window& host, OpenProgress& progress)
{
    const PopupHostKind mode = popup->GetHostKind();
    bool native = false;
    if (mode == PopupHostKind::PopupLayerOnly) {
        native = false;
    } else if (popup->GetPlacement() == PlacementMode::Fill) {
        if (mode == PopupHostKind::NativeOnly)
            throw std::invalid_argument("Fill placement requires an overlay popup host.");
    } else if (!host.SupportsFeature(WindowPlatformFeature::PopupSurface)) {
        if (mode == PopupHostKind::NativeOnly)
            throw std::runtime_error("The active backend cannot create a native popup surface.");
    } else {
        native = CreateNativeSession(*popup, host);
        if (!native && mode == PopupHostKind::NativeOnly)
            throw std::runtime_error("Failed to create the required native popup surface.");
    }
    if (native) {
        progress.nativeSession = true;
        return;
    }
    if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(host)) {
        layer->AddPopup(popup);
        progress.addedToLayer = true;
    }
}

// A native popup that could not be shown continues in the popup layer.
void PopupManager::MoveToPopupLayer(const std::shared_ptr<Popup>& popup, Window& host, OpenProgress& progress)
{
    if (Visual* parent = popup->GetVisualParent())
        parent->RemoveVisualChild(popup);
    if (popup->GetVisualParent() != nullptr)
        throw std::logic_error("Native popup fallback could not detach the popup visual parent.");
    if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(host)) {
        layer->AddPopup(popup);
        progress.addedToLayer = true;
    }
    if (PresentationServices* hostServices = host.GetPresentationServices())
        hostServices->ApplyPendingStyles();
}

void PopupManager::LayOutPopupLayer(Window& host)
{
    const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(host);
    PresentationServices* hostServices = host.GetPresentationServices();
    if (layer == nullptr || hostServices == nullptr)
        return;
    const Size client = hostServices->GetClientSize();
    layer->Measure(client);
    layer->Arrange(Rect { 0, 0, client.width, client.height });
}

// Undoes, in reverse, what the open had done before it failed.
void PopupManager::RollBackOpen(Popup& popup, const OpenProgress& progress)
{
    const std::shared_ptr<LogicalObject> keepAlive = popup.shared_from_this();
    std::exception_ptr failure;
    if (progress.watching)
        ReleaseWatchedAncestors(popup);
    if (progress.addedToPopups)
        std::erase_if(m_openPopups, [&popup](const std::shared_ptr<Popup>& open) { return open.get() == &popup; });
    if (progress.addedToFocusPopups)
        std::erase(m_focusPopups, &popup);
    if (progress.routeHostSet)
        Internal::CollectFirstException(failure, [&] { popup.SetInteractiveRouteHost(nullptr); });
    if (progress.nativeSession)
        Internal::CollectFirstException(failure, [&] { ReleaseNativeSession(popup); });
    if (progress.addedToLayer) {
        Internal::CollectFirstException(failure, [&] {
            if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(*GetHostWindow(&popup)))
                layer->RemovePopup(popup);
        });
    }
    if (progress.hostRecorded)
        ForgetHostWindow(popup);
    const bool openStateCleared = progress.openStateChanged && popup.SetOpenState(nullptr, false);
    if (progress.adopted)
        Internal::CollectFirstException(failure, [&] { Internal::ReleaseAdoptedParent(popup); });
    if (progress.ownerStored) {
        popup.SetOwnerReference(progress.previousOwner);
        if (FocusManager* focus = GetFocusManager())
            Internal::CollectFirstException(failure, [&] { focus->SetActiveScope(progress.previousFocusScope, true); });
    }
    Internal::CollectFirstException(failure, [&] { UpdateLightDismissLayer(); });
    if (openStateCleared && progress.openStateRaised)
        Internal::CollectFirstException(failure, [&] { popup.PublishOpenState(); });
    Internal::RethrowIfFailed(failure);
}

void PopupManager::FinishOpen(Popup& popup, Window& host)
{
    if (popup.GetFocusPolicy() == 1) {
        FocusManager* focus = GetFocusManager();
        auto content = std::dynamic_pointer_cast<Control>(popup.GetContentElement());
        if (focus != nullptr && content != nullptr && focus->CanFocus(content.get())) {
            try {
                focus->Focus(content.get(), 1, KeyModifiers { 0 });
            } catch (...) {
                // The popup is open; its content just does not hold focus.
            }
        }
    }
    // No tooltip stays open over a popup the user opened.
    if (popup.GetRole() != PopupRole::ToolTip) {
        if (ToolTipService* toolTips = host.GetToolTipService())
            toolTips->Hide();
    }
}

// Host windows

void PopupManager::RecordHostWindow(const Popup& popup, Window& host)
{
    if (popup.GetRole() == PopupRole::ToolTip && !m_spareHostWindowNode.empty()) {
        m_spareHostWindowNode.key() = &popup;
        m_spareHostWindowNode.mapped() = &host;
        auto inserted = m_hostWindows.insert(std::move(m_spareHostWindowNode));
        if (inserted.inserted)
            return;
        m_spareHostWindowNode = std::move(inserted.node);
    }
    m_hostWindows.insert_or_assign(&popup, &host);
}

void PopupManager::ForgetHostWindow(const Popup& popup) noexcept
{
    auto node = m_hostWindows.extract(&popup);
    if (node.empty() || popup.GetRole() != PopupRole::ToolTip || !m_spareHostWindowNode.empty())
        return;
    node.mapped() = nullptr;
    m_spareHostWindowNode = std::move(node);
}

// Watching the placement target

void PopupManager::WatchPlacementTarget(Popup& popup)
{
    ReleaseWatchedAncestors(popup);
    std::vector<ElementReference>& observed = popup.GetObservedVisuals();
    std::size_t chainLength = 0;
    for (Visual* visual = popup.GetPlacementTarget(); visual != nullptr; visual = visual->GetVisualParent())
        ++chainLength;
    observed.reserve(chainLength);
    try {
        for (Visual* visual = popup.GetPlacementTarget(); visual != nullptr; visual = visual->GetVisualParent()) {
            visual->AddPopupGeometryObserver();
            observed.emplace_back(visual);
        }
    } catch (...) {
        ReleaseWatchedAncestors(popup);
        throw;
    }
    if (HasAnyNativeSession())
        RequestNativeUpdate();
}

void PopupManager::ReleaseWatchedAncestors(Popup& popup) noexcept
{
    for (const ElementReference& reference : popup.GetObservedVisuals()) {
        if (auto* visual = dynamic_cast<Visual*>(reference.ResolveIfAlive()))
            visual->RemovePopupGeometryObserver();
    }
    popup.GetObservedVisuals().clear();
}

// Closing

void PopupManager::ClosePopup(Popup* popup, bool ask)
{
    if (m_window == nullptr)
        return;
    VerifyThread();
    if (popup == nullptr || !IsListed(*popup))
        return;
    // Handlers below may drop every other reference.
    const std::shared_ptr<LogicalObject> keepAlive = popup->shared_from_this();
    if (popup->IsClosing())
        return;
    popup->SetClosing(true);

    if (ask) {
        bool mayClose = false;
        try {
            mayClose = popup->RaiseCloseRequested();
        } catch (...) {
            popup->SetClosing(false);
            throw;
        }
        if (!mayClose) {
            popup->SetClosing(false);
            return;
        }
    }

    try {
        CloseDependentPopups(*popup);
    } catch (...) {
        popup->SetClosing(false);
        throw;
    }
    if (!IsListed(*popup)) {
        popup->SetClosing(false);
        return;
    }

    FocusManager* focus = GetFocusManager();
    Control* focused = focus != nullptr ? focus->GetFocusedElement() : nullptr;
    const bool focusStaysOutside = focused != nullptr && !Visual::IsVisualAncestorOrSelf(popup, focused)
        && focus->CanFocus(focused);
    RunCloseSteps(*popup, focusStaysOutside);
}

// Popups opened for owners inside the closing popup go first, newest first.
// One whose close did not take (its own close is under way further up the
// stack, or a handler reopened it) is passed over, so the walk always ends.
void PopupManager::CloseDependentPopups(Popup& popup)
{
    std::vector<const Popup*> passedOver;
    for (;;) {
        std::shared_ptr<Popup> dependent;
        for (auto open = m_openPopups.rbegin(); open != m_openPopups.rend() && open->get() != &popup; ++open) {
            const Popup& candidate = **open;
            if (candidate.GetRole() == PopupRole::ToolTip || candidate.IsClosing()
                || std::find(passedOver.begin(), passedOver.end(), &candidate) != passedOver.end())
                continue;
            const Visual* owner = candidate.GetOwner();
            if (owner != nullptr && Visual::IsVisualAncestorOrSelf(&popup, owner)) {
                dependent = *open;
                break;
            }
        }
        if (dependent == nullptr)
            return;
        ClosePopup(dependent.get(), false);
        if (IsListed(*dependent))
            passedOver.push_back(dependent.get());
    }
}

void PopupManager::RunCloseSteps(Popup& popup, bool focusStaysOutside)
{
    Window* host = GetHostWindow(&popup);
    const bool tookFocus = popup.GetFocusPolicy() == 1;
    std::erase_if(m_openPopups, [&popup](const std::shared_ptr<Popup>& open) { return open.get() == &popup; });
    ReleaseWatchedAncestors(popup);
    if (tookFocus)
        std::erase(m_focusPopups, &popup);
    IFocusScope* nextScope = m_services->GetActiveFocusScope();

    std::exception_ptr failure;
    FocusManager* focus = GetFocusManager();
    if (tookFocus && focus != nullptr) {
        Internal::CollectFirstException(failure, [&] {
            if (focusStaysOutside) {
                focus->SetActiveScope(nextScope, false);
                focus->LeaveScope(&popup);
            } else {
                focus->LeaveScope(&popup);
                focus->SetActiveScope(nextScope, true);
            }
        });
    }
    Internal::CollectFirstException(failure, [&] { ReleaseNativeSession(popup); });
    Internal::CollectFirstException(failure, [&] {
        if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(*host))
            layer->RemovePopup(popup);
    });
    Internal::CollectFirstException(failure, [&] { popup.SetInteractiveRouteHost(nullptr); });
    const bool openStateChanged = popup.SetOpenState(nullptr, false);
    Internal::CollectFirstException(failure, [&] { Internal::ReleaseAdoptedParent(popup); });
    ForgetHostWindow(popup);
    Internal::CollectFirstException(failure, [&] { UpdateLightDismissLayer(); });
    Internal::CollectFirstException(failure, [&] { host->RequestFrame(2); });
    if (openStateChanged)
        Internal::CollectFirstException(failure, [&] { popup.PublishOpenState(); });

    popup.SetClosing(false);
    Internal::RethrowIfFailed(failure);
}

void PopupManager::CloseEach(const std::vector<std::shared_ptr<Popup>>& popups, bool ask)
{
    std::exception_ptr failure;
    for (auto popup = popups.rbegin(); popup != popups.rend(); ++popup)
        Internal::CollectFirstException(failure, [&] { ClosePopup(popup->get(), ask); });
    Internal::RethrowIfFailed(failure);
}

void PopupManager::CloseAllPopups(bool ask)
{
    if (m_window == nullptr)
        return;
    VerifyThread();
    const std::vector<std::shared_ptr<Popup>> open = m_openPopups;
    CloseEach(open, ask);
}

void PopupManager::ClosePopupsHostedBy(Window* window, bool ask)
{
    if (m_window == nullptr)
        return;
    VerifyThread();
    std::vector<std::shared_ptr<Popup>> hosted;
    for (const std::shared_ptr<Popup>& open : m_openPopups) {
        if (GetHostWindow(open.get()) == window)
            hosted.push_back(open);
    }
    CloseEach(hosted, ask);
}

// Re-placing

void PopupManager::ReplacePopup(Popup& popup)
{
    if (HasNativeSession(&popup)) {
        RequestNativeUpdate();
        return;
    }
    if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(*GetHostWindow(&popup)))
        layer->InvalidatePopupPlacement(popup);
}

void PopupManager::InvalidatePopupPlacement(Popup* popup)
{
    if (m_window == nullptr)
        return;
    VerifyThread();
    if (popup == nullptr || !popup->GetIsOpen() || popup->GetHost() != static_cast<IOverlayHost*>(m_window))
        return;
    ReplacePopup(*popup);
}

void PopupManager::InvalidatePopupTarget(Popup* popup)
{
    if (m_window == nullptr)
        return;
    VerifyThread();
    if (popup == nullptr || !popup->GetIsOpen() || popup->GetHost() != static_cast<IOverlayHost*>(m_window)
        || !IsListed(*popup))
        return;
    WatchPlacementTarget(*popup);
    UpdateLightDismissLayer();
    ReplacePopup(*popup);
}

void PopupManager::RevalidatePopupsUnder(Visual& element)
{
    bool nativeAffected = false;
    for (const std::shared_ptr<Popup>& open : m_openPopups) {
        const Visual* target = open->GetPlacementTarget();
        if (target == nullptr || !Visual::IsVisualAncestorOrSelf(&element, target))
            continue;
        if (HasNativeSession(open.get())) {
            nativeAffected = true;
        } else if (const std::shared_ptr<PopupLayer> layer = GetPopupLayerOf(*GetHostWindow(open.get()))) {
            layer->InvalidatePopupPlacement(*open);
        }
    }
    if (nativeAffected)
        RequestNativeUpdate();
}

// A subtree leaves the tree

void PopupManager::OnSubtreeDetached(Visual& element)
{
    std::vector<std::shared_ptr<Popup>> affected;
    for (const std::shared_ptr<Popup>& open : m_openPopups) {
        const Visual* passThrough = open->GetOverlayDismissPassThroughElement();
        if (passThrough != nullptr && Visual::IsVisualAncestorOrSelf(&element, passThrough))
            open->SetOverlayDismissPassThroughElement(nullptr);
        const Visual* target = open->GetPlacementTarget();
        const Visual* owner = open->GetOwner();
        if ((target != nullptr && Visual::IsVisualAncestorOrSelf(&element, target))
            || (owner != nullptr && Visual::IsVisualAncestorOrSelf(&element, owner)))
            affected.push_back(open);
    }
    std::exception_ptr failure;
    for (const std::shared_ptr<Popup>& popup : affected) {
        popup->ForgetPlacementTargetWithin(element);
        Internal::CollectFirstException(failure, [&] { ClosePopup(popup.get(), false); });
        const Visual* owner = popup->GetOwner();
        if (owner != nullptr && Visual::IsVisualAncestorOrSelf(&element, owner))
            popup->SetOwnerReference({});
    }
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
