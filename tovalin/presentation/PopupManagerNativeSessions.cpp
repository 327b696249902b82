/*
 * Gives popups native windows of their own and keeps one session per popup in a map. A session is
 * created with a fresh or kept popup root, then shown, or left pending while its target cannot be
 * placed, and afterwards sized and placed by the update pass. Releasing takes the session out of
 * the map, puts the root on a pending chain and posts a step that keeps the root for reuse or
 * disposes it. Many calls can run handlers that end a session, so sessions are looked up again and
 * roots held by shared pointers across them.
 */
#include "tovalin/presentation/PopupManager.h"

#include "tovalin/platform/IDisplayService.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/presentation/IWindowSurfaceBackendFeatures.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/presentation/PopupLayer.h"
#include "tovalin/presentation/PopupPositioner.h"
#include "tovalin/presentation/PopupRoot.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/PlatformServices.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace Tovalin {

namespace {

// Letting a popup root go must not fail the close or recycle that drops it.
void DisposePopupRootQuietly(PopupRoot& root) noexcept
{
    try {
        root.DisposeNative();
    } catch (...) {
    }
}

// Used where no display is known, both as the size to measure against and as screen bounds
// starting at the origin.
constexpr Size kFallbackNativePopupDisplaySize { 1920.0, 1080.0 };

PopupSurfaceKind SurfaceKindForRole(PopupRole role, PopupSurfaceKind current) noexcept
{
    switch (role) {
    case PopupRole::Plain:
    case PopupRole::Flyout:
        return PopupSurfaceKind::Popup;
    case PopupRole::ToolTip:
        return PopupSurfaceKind::ToolTip;
    case PopupRole::MenuFlyout:
        return PopupSurfaceKind::Menu;
    case PopupRole::DropDown:
        return PopupSurfaceKind::DropDown;
    }
    // Reached only for a role value outside the cases above; the surface kind then stays as it
    // was.
    return current;
}

IWindowPopupSurfaceBackendFeature* PopupSurfaceFeatureOf(const Window& window) noexcept
{
    // Null both for a window without a backend and for a backend that lacks the feature, so
    // callers test only the result.
    return dynamic_cast<IWindowPopupSurfaceBackendFeature*>(window.GetBackend());
}

std::shared_ptr<Popup> SharedPopupOf(Popup& popup)
{
    return std::static_pointer_cast<Popup>(popup.GetSharedSelf());
}

bool IsInVisualRootOf(const Visual& element, const Window& window) noexcept
{
    return element.GetVisualRoot() == static_cast<const IVisualRoot*>(&window);
}

// The area a native popup may take: the work area of the host's display,
// else the display, else a common screen; never below one unit.
Size NativePopupDisplaySize(const Window& host)
{
    Size size = kFallbackNativePopupDisplaySize;
    if (const std::optional<PlatformDisplay> display = host.GetCurrentDisplay()) {
        if (display->WorkArea.width > 0.0 && display->WorkArea.height > 0.0)
            size = Size { display->WorkArea.width, display->WorkArea.height };
        else if (display->Size.width > 0.0 && display->Size.height > 0.0)
            size = Size { display->Size.width, display->Size.height };
    }
    // The lower limit keeps the lengths that are later divided by the content scale above zero.
    return Size { std::max(size.width, 1.0), std::max(size.height, 1.0) };
}

std::optional<PlatformDisplay> FindNativePopupDisplay(const std::string& displayId)
{
    // Without an application on this thread no display is found, and the caller falls back to the
    // host's current display.
    ApplicationBase* application = ApplicationBase::CurrentOnThisThread();
    if (application == nullptr)
        return std::nullopt;
    const std::shared_ptr<IDisplayService> displays = application->PlatformServices().GetDisplayService();
    return displays != nullptr ? displays->FindDisplay(displayId) : std::nullopt;
}

Rect NativePopupScreenBounds(const std::optional<PlatformDisplay>& display)
{
    if (!display.has_value())
        return Rect { 0.0, 0.0, kFallbackNativePopupDisplaySize.width, kFallbackNativePopupDisplaySize.height };
    // The work area keeps its own origin, because the anchor it is compared with is in screen
    // coordinates. A work area starting at x 1920 yields bounds starting at 1920, not at 0.
    if (display->WorkArea.width > 0.0 && display->WorkArea.height > 0.0)
        return Rect { display->WorkArea.x, display->WorkArea.y, display->WorkArea.width, display->WorkArea.height };
    return Rect { 0.0, 0.0, display->Size.width, display->Size.height };
}

// A desired length the popup cannot give is replaced by the available one;
// the result stays inside the popup's own limits and the available length.
double ClampNativePopupLength(double desired, double available, double minimum, double maximum)
{
    // With 800 available, a desired 300 and a maximum of 250 give 250, while a desired 0 or
    // infinity becomes 800. The available length is applied last and wins over the minimum: a
    // minimum of 900 still gives 800.
    double length = std::isfinite(desired) && desired > 0.0 ? desired : available;
    length = std::max(length, minimum);
    if (std::isfinite(maximum))
        length = std::min(length, maximum);
    return std::min(length, available);
}

double ScaleNativePopupLengthToDisplay(double length, double scale, double displayLength)
{
    if (length <= 0.0 || displayLength <= 0.0)
        return 0.0;
    // A length of 600 at scale 2 is 1200 and is cut to a display length of 1080. A product that is
    // not finite also becomes the display length.
    const double scaled = length * scale;
    if (!std::isfinite(scaled) || scaled > displayLength)
        return displayLength;
    return scaled;
}

void ResizePopupRootTo(PopupRoot& root, double width, double height)
{
    const Size size { width, height };
    // An unchanged size is not requested again, so repeated updates do not resize the native
    // window.
    if (root.GetRequestedClientSize() == size)
        return;
    root.SetClientSize(size);
    root.FitToContent();
}

} // namespace

// Creating

bool PopupManager::CanReusePopupRoot(const Window* host) noexcept
{
    // A popup opened from within another popup's native window gets a root that is not kept,
    // because its host may itself be released soon.
    if (host == nullptr || host->GetKind() == WindowKind::PopupRoot)
        return false;
    const IWindowPopupSurfaceBackendFeature* feature = PopupSurfaceFeatureOf(*host);
    return feature != nullptr && feature->CanRecyclePopupSurfaces();
}

std::shared_ptr<PopupRoot> PopupManager::TakePopupRootFor(const Popup& popup, Window& host, bool reusable)
{
    // The slot holds one root, made for one host. A request that may not reuse roots, a tooltip's
    // included, also gives up the root kept there.
    if (m_cachedReusableRoot != nullptr && (!reusable || m_cachedReusableRoot->GetOwner() != &host))
        DropCachedPopupRoot();
    if (m_cachedToolTipRoot != nullptr && m_cachedToolTipOwner != &host) {
        // Moved out of the member before closing, so that handlers run by Close find the slot
        // already empty.
        const std::shared_ptr<PopupRoot> stale = std::move(m_cachedToolTipRoot);
        m_cachedToolTipOwner = nullptr;
        try {
            stale->Close();
        } catch (...) {
        }
    }

    std::shared_ptr<PopupRoot> root;
    if (popup.GetRole() == PopupRole::ToolTip) {
        // Moving empties the slot, so the kept root cannot be handed to a second popup while this
        // one uses it.
        root = std::move(m_cachedToolTipRoot);
        m_cachedToolTipOwner = nullptr;
    } else if (reusable) {
        root = std::move(m_cachedReusableRoot);
    }
    // A kept root whose native window died meanwhile, or that no longer
    // belongs to the host, is not used again.
    if (root != nullptr && (root->IsClosed() || root->IsDisposed() || root->GetOwner() != &host)) {
        DisposePopupRootQuietly(*root);
        root.reset();
    }
    return root != nullptr ? root : PopupRoot::Create(host);
}

bool PopupManager::CreateNativeSession(Popup& popup, Window& host)
{
    const bool isToolTip = popup.GetRole() == PopupRole::ToolTip;
    // Tooltips refuse a second session, whereas for other popups a leftover session is released
    // and replaced.
    if (isToolTip && m_nativeSessions.contains(&popup))
        throw std::logic_error("Tooltip native session is already active.");
    // A session left for the popup would lose its root when replaced.
    ReleaseNativeSession(popup);

    // Tooltips are never reusable in this sense; they have a cache slot of their own.
    const bool reusable = !isToolTip && CanReusePopupRoot(&host);
    std::shared_ptr<PopupRoot> root = TakePopupRootFor(popup, host, reusable);

    // Starts from the root's current options, since a kept root still carries those of its
    // previous popup. The fields that depend on popup and host are therefore written again for
    // each session.
    PopupSurfaceOptions options = root->GetSurfaceOptions();
    options.inputPassthrough = popup.GetIsHitTestVisible() ? 0 : 1;
    options.activatable = 0;
    // The conditional applies to the whole "or": a tooltip is topmost whatever its host is, other
    // popups only with a topmost host.
    options.topmost = isToolTip || host.GetTopmost() ? 1 : 0;
    options.desktopOverlay = host.GetDesktopOverlay() ? 1 : 0;
    options.dismissOnOutsidePress = popup.IsLightDismissEnabled() && !isToolTip ? 1 : 0;
    if (options.dismissOnOutsidePress != 0) {
        const IWindowPopupSurfaceBackendFeature* feature = PopupSurfaceFeatureOf(host);
        options.parentSurfaceToken = feature != nullptr ? feature->GetDismissParentSurfaceToken() : 0;
    }
    options.surfaceKind = SurfaceKindForRole(popup.GetRole(), options.surfaceKind);
    root->ApplySurfaceOptions(options);

    NativePopupSession session;
    session.root = root;
    if (isToolTip && !m_spareNativeSessionNode.empty()) {
        // The kept node is given the new key and session and put back into the map without a new
        // node allocation. The key cannot be present already, as a tooltip with a session was
        // refused above.
        m_spareNativeSessionNode.key() = &popup;
        m_spareNativeSessionNode.mapped() = std::move(session);
        m_nativeSessions.insert(std::move(m_spareNativeSessionNode));
        m_spareNativeSessionNode = {};
    } else {
        m_nativeSessions.insert_or_assign(&popup, std::move(session));
    }
    // Makes room for one entry per session now, so that Update can fill the list without
    // allocating.
    m_updateList.reserve(m_nativeSessions.size());

    try {
        // Done after the session is in the map, so that handlers can find it and a failure can be
        // undone by the ordinary release, which also takes care of the root.
        root->SetPopup(SharedPopupOf(popup));
    } catch (...) {
        ReleaseNativeSession(popup);
        return false;
    }
    return true;
}

// Showing

bool PopupManager::ShowNativeSession(Popup& popup)
{
    const auto found = m_nativeSessions.find(&popup);
    if (found == m_nativeSessions.end() || found->second.root == nullptr)
        return false;
    // This copy keeps the root alive if a handler releases the session during one of the calls
    // below.
    const std::shared_ptr<PopupRoot> root = found->second.root;
    if (found->second.shown)
        return UpdateNativePlacement(popup, *root);

    try {
        // Each step may run handlers that end the session; it is looked up again after each.
        const auto session = [&]() -> NativePopupSession* {
            const auto entry = m_nativeSessions.find(&popup);
            // The root is compared too: a handler may have ended this session and started another
            // one for the same popup.
            return entry != m_nativeSessions.end() && entry->second.root == root ? &entry->second : nullptr;
        };
        // Placed once before the native window is realized. If that fails, either the show is
        // deferred until the target can be placed or the whole attempt fails.
        if (!UpdateNativePlacement(popup, *root))
            return session() != nullptr && DeferNativeShow(popup, *session());
        root->Realize();
        if (session() == nullptr)
            return false;
        // The size found before Realize is discarded and the popup measured again, so that the
        // window is shown with a size taken from the realized root.
        session()->sizeValid = false;
        popup.InvalidateMeasure();
        if (!UpdateNativePlacement(popup, *root))
            return session() != nullptr && DeferNativeShow(popup, *session());
        root->Show(false);
        if (session() == nullptr)
            return false;
        session()->showPending = false;
        // Set only after Show has returned and the session still exists. A failure before this
        // leaves it unshown, so a later call tries the full sequence again.
        session()->shown = true;

        // The outside-press handler comes with the light-dismiss layer, which owns that choice.
        const std::weak_ptr<int> liveness = m_liveness;
        const std::weak_ptr<Visual> weakPopup = popup.GetSharedSelf();
        session()->closedSubscription
            = root->SubscribeClosed([this, liveness, weakPopup](Window&, const WindowClosedEventArgs&) {
                  const std::shared_ptr<Visual> alive = weakPopup.lock();
                  // Closes without asking: the native window is already closed, so a handler could
                  // no longer keep the popup visible.
                  if (liveness.lock() != nullptr && alive != nullptr)
                      ClosePopup(static_cast<Popup*>(alive.get()), false);
              });
        if (Window* host = GetHostWindow(&popup)) {
            session()->ownerMovedSubscription
                = host->SubscribePositionChanged([this, liveness](Window&, const ScreenPoint&) {
                      if (liveness.lock() == nullptr)
                          return;
                      // Set directly because Update returns at once without it. The popup follows
                      // its host immediately instead of waiting for a frame; inside a running
                      // update only the flag is set.
                      m_updateRequested = true;
                      if (!m_updating)
                          Update();
                  });
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool PopupManager::DeferNativeShow(Popup& popup, NativePopupSession& session)
{
    const Visual* target = popup.GetPlacementTarget();
    if (target == nullptr)
        return false;
    const Window* host = GetHostWindow(&popup);
    // The target can be placed, so the failure has another cause and waiting would not help. Only
    // a target in another root or with an unusable rectangle justifies a deferral.
    if (host != nullptr && IsInVisualRootOf(*target, *host)
        && IsPlacementTargetRectUsable(popup, PopupPositioner::GetTargetRect(popup)))
        return false;
    session.showPending = true;
    if (!m_updating)
        RequestNativeUpdate();
    return true;
}

// Sizing and positioning

bool PopupManager::SizeNativePopup(Popup& popup, PopupRoot& root, NativePopupSession& session,
    PopupContentScale scale)
{
    // The stored size is reused while neither the scale nor the popup's measure has changed. A
    // stored empty size also counts and again reports failure.
    if (session.sizeValid && session.scale == scale && popup.IsMeasureValid())
        return session.width > 0.0 && session.height > 0.0;

    Window* host = GetHostWindow(&popup);
    const Size display = host != nullptr ? NativePopupDisplaySize(*host) : kFallbackNativePopupDisplaySize;
    root.FitToContent();
    // The popup is measured in its own unscaled units and stored in display units. On a 1920 by
    // 1080 display at scale 2 it is offered 960 by 540; if it wants 300 by 200 within its limits,
    // the session holds 600 by 400.
    const Size available { display.width / scale.x, display.height / scale.y };
    popup.Measure(available);
    const Size desired = popup.GetDesiredSize();
    const double width
        = ClampNativePopupLength(desired.width, available.width, popup.GetMinWidth(), popup.GetMaxWidth());
    const double height
        = ClampNativePopupLength(desired.height, available.height, popup.GetMinHeight(), popup.GetMaxHeight());

    session.width = ScaleNativePopupLengthToDisplay(width, scale.x, display.width);
    session.height = ScaleNativePopupLengthToDisplay(height, scale.y, display.height);
    session.scale = scale;
    session.sizeValid = true;
    return session.width > 0.0 && session.height > 0.0;
}

bool PopupManager::UpdateNativePlacement(Popup& popup, PopupRoot& root)
{
    Window* host = GetHostWindow(&popup);
    if (host == nullptr)
        return false;
    const PopupContentScale scale = GetContentScale(popup, *host);
    root.SetContentScale(scale.x, scale.y);

    const Rect targetRect = PopupPositioner::GetTargetRect(popup);
    if (const Visual* target = popup.GetPlacementTarget()) {
        // Checked before measuring, so a popup whose target cannot be placed yet costs no layout.
        // A popup without a target passes.
        if (!IsInVisualRootOf(*target, *host) || !IsPlacementTargetRectUsable(popup, targetRect))
            return false;
    }

    const auto found = m_nativeSessions.find(&popup);
    if (found == m_nativeSessions.end())
        return false;
    NativePopupSession& session = found->second;
    if (!SizeNativePopup(popup, root, session, scale))
        return false;

    PopupPlacementParameters parameters = MakePlacementParameters(popup);
    parameters.targetRect = targetRect;
    parameters.popupSize = Size { session.width, session.height };
    // These bounds are in the host's client coordinates, like the target rectangle. They stay
    // empty when the host has no services of its own.
    if (const PresentationServices* services = host->GetOwnedPresentationServices())
        parameters.bounds = services->GetClientContentRect();
    const PopupPlacementRequest request = PopupPositioner::BuildRequest(parameters);
    root.SetPlacementRequest(request);

    // Either the root positions itself from the request, or the host cannot map client points to
    // the screen. In both cases only the size is set here, the wanted placement is recorded as the
    // actual one, and the rectangle starts at the origin.
    if (root.TryPositionPopup(request) || !host->ClientToScreen(Point { targetRect.x, targetRect.y }).has_value()) {
        ResizePopupRootTo(root, session.width, session.height);
        popup.SetActualPlacement(popup.GetPlacement());
        popup.SetPlacementRect(Rect { 0.0, 0.0, session.width, session.height });
        return true;
    }
    return PlaceNativePopupOnScreen(popup, root, session, *host, targetRect);
}

bool PopupManager::PlaceNativePopupOnScreen(Popup& popup, PopupRoot& root, const NativePopupSession& session,
    Window& host, const Rect& targetRect)
{
    // Dereferenced without a test because the caller comes here only after the same conversion
    // succeeded.
    const ScreenPoint anchor = *host.ClientToScreen(Point { targetRect.x, targetRect.y });
    std::optional<PlatformDisplay> display = FindNativePopupDisplay(anchor.displayId);
    // The display under the target is preferred, since the host window may reach over more than
    // one; its current display is only the fallback.
    if (!display.has_value())
        display = host.GetCurrentDisplay();

    const Point pointInHost = GetPlacementPointInHost(popup, host);
    const std::optional<ScreenPoint> screenPoint = host.ClientToScreen(pointInHost);

    PopupPlacementParameters parameters = MakePlacementParameters(popup);
    // Everything handed to the positioner is now in screen coordinates. Only the origin of the
    // target rectangle is converted; its width and height are taken over as they are.
    parameters.targetRect = Rect { anchor.x, anchor.y, targetRect.width, targetRect.height };
    parameters.placementPoint
        = screenPoint.has_value() ? Point { screenPoint->x, screenPoint->y } : Point { anchor.x, anchor.y };
    parameters.popupSize = Size { session.width, session.height };
    parameters.bounds = NativePopupScreenBounds(display);
    const PopupPlacementResult result = PopupPositioner::Place(parameters);

    // Uses the size from the placement result, not the session's, so that the window matches the
    // rectangle recorded for the popup.
    ResizePopupRootTo(root, result.rect.width, result.rect.height);
    root.SetPosition(ScreenPoint { anchor.displayId, result.rect.x, result.rect.y });
    popup.SetActualPlacement(result.placement);
    popup.SetPlacementRect(result.rect);
    return true;
}

// The update

void PopupManager::RequestNativeUpdate()
{
    // The flag stays set until Update starts, so several invalidations in a row ask for a single
    // frame.
    if (m_nativeSessions.empty() || m_updateRequested)
        return;
    m_updateRequested = true;
    if (m_window != nullptr)
        m_window->RequestFrame(2);
}

void PopupManager::Update()
{
    if (!m_updateRequested || m_updating)
        return;
    // Cleared before the work, so that a change made by a handler during the pass can request the
    // next one.
    m_updateRequested = false;
    m_updating = true;
    // The popups are copied to a list because updating one may add or remove sessions, which would
    // invalidate an iteration over the map.
    m_updateList.clear();
    for (const auto& [popup, session] : m_nativeSessions) {
        if (session.root != nullptr)
            m_updateList.push_back(const_cast<Popup*>(popup));
    }
    // Indexed: a handler may open a popup and grow the list's storage.
    for (std::size_t index = 0; index < m_updateList.size(); ++index) {
        Popup* popup = m_updateList[index];
        // An earlier popup's update may have ended this session and destroyed its popup. The
        // address is therefore looked up first and dereferenced only when the session still
        // exists.
        const auto found = m_nativeSessions.find(popup);
        if (found == m_nativeSessions.end() || found->second.root == nullptr)
            continue;
        try {
            UpdateNativeSession(*popup, found->second);
        } catch (...) {
            // One popup's failure must not keep the others from being placed.
        }
    }
    m_updating = false;
}

void PopupManager::UpdateNativeSession(Popup& popup, NativePopupSession& session)
{
    if (!session.showPending) {
        // Keeps the root alive while placement runs handlers that might release the session.
        const std::shared_ptr<PopupRoot> root = session.root;
        UpdateNativePlacement(popup, *root);
        return;
    }
    // The session reference may be dangling once this returns, so nothing below reads it.
    if (ShowNativeSession(popup))
        return;
    // The popup is still open (its session alone ended), so its list entry keeps it alive.
    const std::shared_ptr<Popup> keep = SharedPopupOf(popup);
    ReleaseNativeSession(popup);
    // The native window could not be shown. A popup that accepts nothing else is closed without
    // asking; any other one that is still open moves into the host window's popup layer.
    if (popup.GetHostKind() == PopupHostKind::NativeOnly) {
        ClosePopup(&popup, false);
        return;
    }
    if (!popup.GetIsOpen())
        return;
    Window* host = GetHostWindow(&popup);
    const std::shared_ptr<PopupLayer> layer = host != nullptr ? GetPopupLayerOf(*host) : nullptr;
    if (layer == nullptr)
        return;
    layer->AddPopup(keep);
    layer->InvalidatePopupPlacement(popup);
}

void PopupManager::InvalidateNativeSessionOf(Visual& element)
{
    if (m_nativeSessions.empty())
        return;
    const IVisualRoot* root = element.GetVisualRoot();
    // The element belongs to a native popup when its visual root is that session's root. One match
    // is enough, as an element has a single visual root.
    for (auto& [popup, session] : m_nativeSessions) {
        if (session.root != nullptr && static_cast<const IVisualRoot*>(session.root.get()) == root) {
            // Only marks the size as stale; measuring waits for the update, so many invalidations
            // in one frame cost one measure.
            session.sizeValid = false;
            RequestNativeUpdate();
            return;
        }
    }
}

PopupRoot* PopupManager::GetNativeWindow(const Popup* popup) const noexcept
{
    const auto found = m_nativeSessions.find(popup);
    return found != m_nativeSessions.end() ? found->second.root.get() : nullptr;
}

// Releasing and recycling

void PopupManager::ReleaseNativeSession(Popup& popup)
{
    const auto found = m_nativeSessions.find(&popup);
    if (found == m_nativeSessions.end())
        return;
    const bool isToolTip = popup.GetRole() == PopupRole::ToolTip;
    // Taken out of the map before the root is touched. Handlers that run during the steps below
    // then find no session, and a nested release returns at once.
    auto node = m_nativeSessions.extract(found);
    NativePopupSession session = std::move(node.mapped());
    if (isToolTip && m_spareNativeSessionNode.empty()) {
        // The kept node gets an empty session, so it holds on to no root while it waits. Only one
        // node is kept; others are freed here.
        node.mapped() = NativePopupSession {};
        m_spareNativeSessionNode = std::move(node);
    }

    // Ended before the root is hidden, so that closing or disposing it later does not ask the
    // manager to close the popup again.
    session.closedSubscription.Reset();
    session.ownerMovedSubscription.Reset();
    const std::shared_ptr<PopupRoot> root = std::move(session.root);
    if (root == nullptr)
        return;

    // Each step below has its own handler: a failing one must not stop the rest of the cleanup,
    // but it rules the root out for reuse.
    bool fitForReuse = true;
    try {
        root->SetOutsidePointerPressHandler(nullptr);
    } catch (...) {
        fitForReuse = false;
    }
    try {
        root->Hide();
    } catch (...) {
        fitForReuse = false;
    }
    try {
        root->ReleasePopup();
    } catch (...) {
        fitForReuse = false;
    }
    try {
        // A parent link that is still there after ReleasePopup is cut, so that the popup can be
        // hosted elsewhere.
        if (Visual* parent = popup.GetVisualParent())
            parent->RemoveVisualChild(popup.GetSharedSelf());
    } catch (...) {
        fitForReuse = false;
    }

    Window* host = GetHostWindow(&popup);
    const bool cacheable = fitForReuse && !root->IsClosed() && !root->IsDisposed();
    const bool toolTipCache = cacheable && isToolTip;
    const bool generalCache = cacheable && !isToolTip && CanReusePopupRoot(host);
    // Puts the root at the front of the pending chain. The chain owns it from here on, so it
    // survives even if the step below cannot be posted.
    root->SetNext(std::move(m_pendingReleaseHead));
    m_pendingReleaseHead = root;
    PostRecycling(root, host, toolTipCache, generalCache);
}

void PopupManager::PostRecycling(const std::shared_ptr<PopupRoot>& root, Window* host, bool toolTipCache,
    bool generalCache)
{
    // Without a window there is no dispatcher to post to, and the root waits in the pending chain.
    if (m_window == nullptr)
        return;
    try {
        // Never inside the call that released the root: its own handlers may still be on the stack.
        m_window->GetDispatcher().Post([this, liveness = std::weak_ptr<int>(m_liveness), root, host, toolTipCache,
                                           generalCache] {
            RecyclePopupRoot(this, liveness, root, host, toolTipCache, generalCache);
        });
    } catch (...) {
        // The root stays in the pending chain until the manager goes.
    }
}

// Static because the manager may be gone by the time this runs; the pointer is used only after the
// token was locked. In that case, or when the slot is taken, the root is disposed.
void PopupManager::RecyclePopupRoot(PopupManager* manager, const std::weak_ptr<int>& liveness,
    const std::shared_ptr<PopupRoot>& root, Window* owner, bool toolTipCache, bool generalCache) noexcept
{
    if (liveness.lock() != nullptr) {
        manager->UnlinkPendingRoot(*root);
        // Whether the slot is free is decided now, not at release. Of two tooltip roots released
        // in a row, the first is kept and the second disposed.
        if (toolTipCache && manager->m_cachedToolTipRoot == nullptr) {
            manager->m_cachedToolTipRoot = root;
            manager->m_cachedToolTipOwner = owner;
            return;
        }
        if (generalCache && manager->m_cachedReusableRoot == nullptr) {
            try {
                // A kept root leaves the application's window list first. If that throws, the slot
                // stays empty and the root is disposed below.
                if (ApplicationBase* application = ApplicationBase::Current())
                    application->UnregisterWindow(*root);
                manager->m_cachedReusableRoot = root;
                return;
            } catch (...) {
            }
        }
    }
    DisposePopupRootQuietly(*root);
}

void PopupManager::UnlinkPendingRoot(const PopupRoot& root) noexcept
{
    // Points at the link that holds a root, not at the root, so the head needs no special case. To
    // remove B from C, B, A, it stops at C's link, which then takes over A. A root that is not in
    // the chain changes nothing.
    std::shared_ptr<PopupRoot>* link = &m_pendingReleaseHead;
    while (*link != nullptr && link->get() != &root)
        link = &(*link)->GetNextLink();
    if (*link != nullptr)
        *link = (*link)->TakeNext();
}

void PopupManager::DisposePendingRoots() noexcept
{
    while (m_pendingReleaseHead != nullptr) {
        const std::shared_ptr<PopupRoot> root = std::move(m_pendingReleaseHead);
        // The head moves on before the root is disposed, so the chain is consistent whatever
        // disposal triggers. Taking the roots off one by one also avoids a long chain being
        // destroyed recursively.
        m_pendingReleaseHead = root->TakeNext();
        DisposePopupRootQuietly(*root);
    }
}

void PopupManager::DisposeCachedToolTipRoot() noexcept
{
    // The slot is emptied before disposal starts, so nothing that runs during it can pick up the
    // dying root.
    const std::shared_ptr<PopupRoot> root = std::move(m_cachedToolTipRoot);
    m_cachedToolTipOwner = nullptr;
    if (root == nullptr)
        return;
    DisposePopupRootQuietly(*root);
}

void PopupManager::DropCachedPopupRoot() noexcept
{
    // Works like the tooltip variant, but this slot needs no separate owner field:
    // TakePopupRootFor asks the root itself for its owner.
    const std::shared_ptr<PopupRoot> root = std::move(m_cachedReusableRoot);
    if (root == nullptr)
        return;
    DisposePopupRootQuietly(*root);
}

} // namespace Tovalin
