/*
 * Carries a window from preparation through showing, dialogs, ownership, fitting and activation to
 * the release of its native resources. Settings go into the platform state record first and then
 * to the backend when there is one, so the size setters work before and after the native window
 * exists. Ownership is kept on both sides, as a link in the owned window and an entry in the
 * owner's list, joined by a relation id. Hiding, input state changes and release run as separate
 * steps: the first exception is kept, the later steps still run, and it is rethrown at the end.
 */
#include "tovalin/presentation/Window.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/IClickableControl.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/rendering/IWindowBackend.h"
#include "tovalin/properties/IWindowPlacementBackendFeatures.h"
#include "tovalin/platform/IWindowStateFlagBackendFeatures.h"
#include "tovalin/presentation/IWindowSurfaceBackendFeatures.h"
#include "tovalin/presentation/ClientDecorationController.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/IWindowDialogButton.h"
#include "tovalin/presentation/OverlayManager.h"
#include "tovalin/presentation/PopupManager.h"
#include "tovalin/presentation/PresentationInputRouterHost.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/presentation/RawInputBridge.h"
#include "tovalin/presentation/WindowBackendSession.h"
#include "tovalin/presentation/WindowLifecycleCoordinator.h"
#include "tovalin/presentation/WindowStartupPlacement.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/NextNonZeroCount.h"
#include "tovalin/controls/AccessKeyManager.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>

namespace Tovalin {

namespace {

// An extent within this distance of the last applied one counts as settled: after a fit to 500, a
// result of 500.4 is ignored and 500.6 is applied.
constexpr double kFittedSizeTolerance = 0.5;

bool IsPositiveFinite(double value) noexcept
{
    return std::isfinite(value) && value > 0.0;
}

double ClampToLimits(double value, double minimum, double maximum) noexcept
{
    // The maximum is applied last, so it wins if the limits ever cross, a case std::clamp leaves
    // undefined. With limits 200 and 800, 100 gives 200 and 960 gives 800.
    return std::min(std::max(value, minimum), maximum);
}

// A fitted extent the layout could not give falls back to the requested
// extent, or 1 when that is unusable too.
double ClampFittedExtent(double extent, double minimum, double maximum, double requested) noexcept
{
    const double usable = IsPositiveFinite(extent) ? extent : (IsPositiveFinite(requested) ? requested : 1.0);
    return ClampToLimits(usable, minimum, maximum);
}

Window* WindowOfLifecycleHost(IWindowLifecycleHost* host) noexcept
{
    // A null host, or one that is not a Window, gives null, so callers can pass the result of
    // Resolve straight in.
    return dynamic_cast<Window*>(host);
}

// The first visible, enabled dialog button under the element, depth first in
// child order, that the predicate accepts. A hidden element hides its subtree.
IClickableControl* FindDialogButton(Visual& element, bool (*accepts)(const IWindowDialogButton&))
{
    if (!element.GetIsVisible())
        return nullptr;
    auto* candidate = dynamic_cast<IWindowDialogButton*>(&element);
    auto* clickable = dynamic_cast<IClickableControl*>(&element);
    auto* control = dynamic_cast<Control*>(&element);
    // A button that is disabled or refused by the predicate does not end the search; its own
    // children are still visited below.
    if (candidate != nullptr && clickable != nullptr && control != nullptr && control->ComputeIsEffectivelyEnabled()
        && accepts(*candidate))
        return clickable;
    for (const std::shared_ptr<Visual>& child : element.GetVisualChildren()) {
        if (IClickableControl* found = FindDialogButton(*child, accepts))
            return found;
    }
    return nullptr;
}

} // namespace

// ---- Realize and show ----

bool Window::IsAttachingPlatformSession() const
{
    // True only between the moment the backend is stored and the moment the session is published.
    // Code called back in that interval could otherwise start a second show on a half-attached
    // window.
    return m_backend != nullptr && !m_platformState->session->IsPublished();
}

void Window::RefuseShowOrRealize(const char* attachingMessage, const char* closedMessage) const
{
    if (IsAttachingPlatformSession())
        throw std::logic_error(attachingMessage);
    if (IsClosed())
        throw std::logic_error(closedMessage);
    RefuseUnsharedWindow();
}

// The close steps keep the window alive through a shared reference to it; a
// window no std::shared_ptr holds could be shown but never closed.
void Window::RefuseUnsharedWindow() const
{
    // An expired weak reference means no shared pointer owns this object, as with a window on the
    // stack.
    if (weak_from_this().expired())
        throw std::logic_error("Windows must be created in a std::shared_ptr before they are realized or shown.");
}

void Window::Realize()
{
    VerifyAccess();
    RefuseShowOrRealize("Window cannot be realized reentrantly while its platform session is being attached.",
        "Closed windows cannot be realized.");
    // The application is looked up first, so without one the call throws before the window has
    // been fitted or placed.
    ApplicationBase& application = ApplicationBase::CurrentOrThrow();
    // Registration comes after preparation, so the application receives a window whose record
    // already holds the fitted size and startup position.
    PrepareForShow();
    application.RegisterWindow(*this);
}

void Window::Show(bool activate)
{
    VerifyAccess();
    RefuseShowOrRealize("Window cannot be shown reentrantly while its platform session is being attached.",
        "Closed windows cannot be shown.");
    // Showing is left to the application, which gets this window as a batch of one. The second
    // argument names the window to activate, and null asks for none.
    ApplicationBase::CurrentOrThrow().ShowWindows({ this }, activate ? this : nullptr);
}

void Window::PrepareForShow()
{
    VerifyAccess();
    // Fitting must come before placement, because ComputeStartupPosition reads the client size.
    // Centring with the size from before the fit would put the window off centre.
    if (HasFitToContent())
        FitToContent();
    // A position set by the application takes precedence over any startup location, so nothing is
    // computed for it.
    if (m_startupLocation == WindowStartupLocation::Manual || m_platformState->position)
        return;
    // When no position can be computed, the one already in the record is left as it is.
    if (std::optional<ScreenPoint> position = ComputeStartupPosition())
        m_platformState->startupPosition = std::move(position);
}

std::optional<ScreenPoint> Window::ComputeStartupPosition() const
{
    StartupPlacementRequest request;
    request.size = m_platformState->clientSize;
    if (m_startupLocation == WindowStartupLocation::CenterOwner
        || m_startupLocation == WindowStartupLocation::CenterOwnerDisplay) {
        // A window without an owner leaves the owner fields unset, and the placement is computed
        // from the size alone.
        if (Window* owner = GetOwner()) {
            request.centreOnOwner = true;
            // Without the owner's position the placement falls back to the owner's display.
            auto* positioning = dynamic_cast<IWindowPositioningBackendFeature*>(owner->GetBackend());
            // CenterOwnerDisplay skips this branch on purpose of its mode: only the owner's
            // display id is passed on, not its position or size.
            if (positioning != nullptr && m_startupLocation == WindowStartupLocation::CenterOwner) {
                request.ownerPosition = positioning->GetPosition();
                request.ownerContentSize = owner->GetClientContentSize();
            }
            request.ownerDisplayId = owner->GetDisplayId();
        }
    }
    std::shared_ptr<IDisplayService> displays;
    // This lookup may find no application, in which case the placement is computed with a null
    // display service instead of throwing.
    if (ApplicationBase* application = ApplicationBase::CurrentOnThisThread())
        displays = application->PlatformServices().GetDisplayService();
    return ComputeStartupPlacement(request, displays.get());
}

void Window::CompleteHiddenPresentation()
{
    // The cast also yields null when there is no backend, so a window without a native part passes
    // through here without effect.
    if (auto* hidden = dynamic_cast<IWindowHiddenPresentationBackendFeature*>(m_backend.get()))
        hidden->PresentHidden();
}

void Window::ShowBackend(bool activate)
{
    VerifyAccess();
    if (m_backend == nullptr)
        return;
    m_backend->Show(activate);
    // Visibility is updated after the backend call, so IsExposed is asked about the window as
    // shown. If Show throws, the recorded flags keep their old values.
    UpdatePlatformVisibility(true);
}

void Window::Hide()
{
    VerifyAccess();
    if (m_backend == nullptr || IsClosed())
        return;
    std::exception_ptr failure;
    // Input is reset while the window still counts as visible, before handlers learn that it is
    // hidden.
    if (m_isPlatformVisible)
        Internal::CollectFirstException(failure, [this] { ResetInput(); });
    // The backend is tested again here because the input reset before it can run other code. A
    // failure in that reset does not keep the window on screen.
    Internal::CollectFirstException(failure, [this] {
        if (m_backend != nullptr)
            m_backend->Hide();
    });
    Internal::CollectFirstException(failure, [this] { UpdatePlatformVisibility(false); });
    // The modal scope ends even if hiding failed; otherwise a hidden window could go on blocking
    // others.
    Internal::CollectFirstException(failure, [this] { EndModalScope(); });
    Internal::RethrowIfFailed(failure);
}

void Window::SetPlatformEnabled(bool enabled)
{
    VerifyAccess();
    // Input is reset before the backend is disabled, so no press or capture is left waiting for an
    // end that a disabled window would not receive.
    if (!enabled)
        ResetInput();
    if (m_backend != nullptr)
        m_backend->SetEnabled(enabled);
}

void Window::UpdatePlatformVisibility(bool visible)
{
    const auto* exposure = dynamic_cast<const IWindowExposureBackendFeature*>(m_backend.get());
    // Visible and exposed can differ: a backend with the exposure feature may report a shown
    // window as not exposed. Without the feature, exposure simply follows visibility.
    const bool exposed = exposure != nullptr ? exposure->IsExposed() : visible;
    const bool visibleChanged = visible != m_isPlatformVisible;
    const bool exposedChanged = exposed != m_isPlatformExposed;
    if (!visibleChanged && !exposedChanged)
        return;
    // Both flags are stored before anything is notified, so a nested call with the same values
    // finds no change and returns, and handlers that read the flags see the new state.
    m_isPlatformVisible = visible;
    m_isPlatformExposed = exposed;
    std::exception_ptr failure;
    if (exposedChanged && m_presentation != nullptr)
        Internal::CollectFirstException(failure, [this, exposed] { m_presentation->SetPresentationActive(exposed); });
    if (visibleChanged)
        m_visibleChangeCount = Internal::NextNonZeroCount(m_visibleChangeCount);
    if (exposedChanged)
        m_exposedChangeCount = Internal::NextNonZeroCount(m_exposedChangeCount);
    // The count is kept so that the exposure notice can be dropped as stale. If it is 4 here and a
    // visibility handler changes exposure, it becomes 5, the nested call publishes the newer
    // value, and the outer one stays silent.
    const std::uint64_t exposedCount = m_exposedChangeCount;
    if (visibleChanged) {
        Internal::CollectFirstException(failure, [this, visible] {
            // This point is reached only when the flag flipped, so the old value is the negation
            // of the new one.
            PreparedDirectPropertyChange<bool>(*this, IsPlatformVisibleProperty()).Publish(!visible, visible);
        });
    }
    // A handler of the visibility change may already have changed the exposure again.
    if (exposedChanged && exposedCount == m_exposedChangeCount) {
        Internal::CollectFirstException(failure, [this, exposed] {
            PreparedDirectPropertyChange<bool>(*this, IsPlatformExposedProperty()).Publish(!exposed, exposed);
        });
    }
    Internal::RethrowIfFailed(failure);
}

void Window::SetVisibleState(bool visible)
{
    UpdatePlatformVisibility(visible);
}

// ---- Dialogs ----

std::int32_t Window::ShowDialog(Window& owner)
{
    VerifyAccess();
    if (HasLivePlatformWindow())
        throw std::logic_error("Dialog window is already realized.");
    if (IsClosed())
        throw std::logic_error("Closed windows cannot be shown as dialogs.");
    RefuseUnsharedWindow();
    if (!owner.HasLivePlatformWindow())
        throw std::logic_error("Dialog owner must be a realized window.");
    ApplicationBase& application = ApplicationBase::CurrentOrThrow();
    // The owner is set before any other field changes, so a refused owner, such as one that would
    // form a cycle, leaves the kind, modality and taskbar setting untouched.
    SetOwner(&owner);

    // Only the default kind and modality are replaced; a window that was given another kind or a
    // narrower modality keeps it.
    if (m_platformState->kind == WindowKind::Normal)
        m_platformState->kind = WindowKind::Dialog;
    if (m_platformState->modality == WindowModality::Modeless)
        m_platformState->modality = WindowModality::Application;
    // A dialog with neither a startup location nor a position of its own is centred on its owner.
    // An explicit position is respected.
    if (m_startupLocation == WindowStartupLocation::Manual && !m_platformState->position)
        m_startupLocation = WindowStartupLocation::CenterOwner;
    m_platformState->showInTaskbar = false;
    // A dialog closed without a call to SetDialogResult returns 0, and a result left from before
    // this call is discarded.
    m_dialogResult = 0;
    // The flag is raised before Show, so a handler that sets a result during showing already
    // requests the close.
    m_showingAsDialog = true;

    // The dialog may close itself from its own handlers inside the loop.
    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    try {
        Show(true);
    } catch (...) {
        m_showingAsDialog = false;
        throw;
    }

    bool running = true;
    // The subscription starts after Show has returned, so it misses a close that happened inside
    // Show. The IsClosed and IsClosing tests in the loop condition cover that case.
    Subscription closed = SubscribeClosed([&running](Window&, const WindowClosedEventArgs&) { running = false; });
    LoopFrame frame;
    // The nested loop blocks this call while events go on being handled. It also ends when the
    // application shuts down, so a dialog still open cannot hold up the shutdown.
    application.RunFrame(frame, [this, &running, &application] {
        return running && !IsClosed() && !IsClosing() && !application.IsShuttingDown();
    });
    // The handler refers to a local variable, so it is removed before that variable goes out of
    // scope.
    closed.Reset();
    return m_dialogResult;
}

void Window::SetDialogResult(std::int32_t result)
{
    VerifyAccess();
    // The result is stored before the close is requested, so closing handlers and the return from
    // ShowDialog see it. On a window not shown as a dialog, the value is only recorded.
    m_dialogResult = result;
    if (m_showingAsDialog)
        RequestClose(WindowCloseReason::Programmatic);
}

bool Window::PostProcessKeyDown(KeyboardEventArgs& args)
{
    PresentationServices* services = m_presentation.get();
    if (services == nullptr || services->IsDisposed())
        return false;
    PopupManager& popups = services->GetPopupManager();
    // Popups get the key first, even when it is already marked handled. What follows applies only
    // to an unhandled key without modifiers, with no popup or overlay open: Escape then closes the
    // popup before it can reach the dialog, and Shift+Enter does not press the default button.
    if (popups.HandleKeyDown(this, args)) {
        args.SetHandled();
        return true;
    }
    if (args.IsHandled() || !popups.HasNoOpenPopups() || !services->GetOverlayManager().HasNoOpenOverlays()
        || args.GetModifiers() != KeyModifier::None)
        return false;
    const Key key = args.GetKey();
    if (key == Key::Enter || key == Key::NumpadEnter) {
        IClickableControl* button
            = FindDialogButton(*this, [](const IWindowDialogButton& candidate) { return candidate.IsDefaultButton(); });
        // With no default button the key stays unhandled, so others may still use it.
        if (button == nullptr)
            return false;
        // The click may close the window, so only the event arguments are touched afterwards.
        button->PerformClick();
        args.SetHandled();
        return true;
    }
    if (key != Key::Escape)
        return false;
    // A cancel button is preferred over closing directly, so its click handler runs and can set a
    // result. Without one, Escape closes only windows of the Dialog kind and is left unhandled for
    // the others.
    if (IClickableControl* button
        = FindDialogButton(*this, [](const IWindowDialogButton& candidate) { return candidate.IsCancelButton(); })) {
        button->PerformClick();
    } else if (m_platformState->kind == WindowKind::Dialog) {
        RequestClose(WindowCloseReason::Programmatic);
    } else {
        return false;
    }
    args.SetHandled();
    return true;
}

// ---- Owners ----

void Window::SetOwner(Window* owner)
{
    VerifyAccess();
    if (IsRealized() && !IsClosed())
        throw std::logic_error("Window owner must be set before Show().");
    if (owner == this)
        throw std::invalid_argument("A window cannot own itself.");
    if (owner != nullptr && (!owner->IsRealized() || owner->IsClosed()))
        throw std::invalid_argument("Window owner must be a realized window.");
    // Walks up from the proposed owner. If B is owned by A, then A.SetOwner(B) visits B, reaches A
    // and is refused. The walk ends because this check keeps cycles from being formed.
    for (const Window* ancestor = owner; ancestor != nullptr; ancestor = ancestor->GetOwner()) {
        if (ancestor == this)
            throw std::invalid_argument("Window owner cycle is not allowed.");
    }
    // GetOwner needs the link and the list entry to agree, so a half-broken relation does not
    // count as unchanged and is built anew.
    if (owner == GetOwner())
        return;

    std::uint64_t relationId = 0;
    std::vector<std::pair<WindowReference, std::uint64_t>> ownerList;
    if (owner != nullptr) {
        // The id is taken from the new owner's counter, so ids are unique within one owner, not
        // across all windows.
        relationId = owner->m_nextOwnershipRelationId;
        if (relationId == 0)
            throw std::overflow_error("Window ownership relation identity exhausted.");
        // The new list is built in full while the old relation is still in place, so a refusal or
        // a failed allocation here leaves the old owner intact. Dead entries and any old entry for
        // this window are left out of it.
        ownerList.reserve(owner->m_ownedWindows.size() + 1);
        for (const auto& entry : owner->m_ownedWindows) {
            IWindowLifecycleHost* listed = entry.first.Resolve();
            if (listed != nullptr && listed != this)
                ownerList.push_back(entry);
        }
        ownerList.emplace_back(WindowReference(*this, owner), relationId);
    }

    DetachFromOwner();
    if (owner == nullptr)
        return;
    // Both sides are now written with the same id. If the counter was 7, the list entry and this
    // window's link both hold 7, and the counter moves to 8.
    owner->m_ownedWindows = std::move(ownerList);
    // Past the last id the counter stays 0, so the next relation is refused.
    owner->m_nextOwnershipRelationId = relationId + 1;
    m_ownerLink = WindowReference(*owner);
    m_ownerRelationId = relationId;
}

bool Window::IsOwnedBy(const Window& owner, std::uint64_t relationId) const noexcept
{
    // Checks the owned side only: the link must lead to this owner and carry the same id. An entry
    // left over from an earlier relation with the same owner fails on the id.
    return WindowOfLifecycleHost(m_ownerLink.Resolve()) == &owner && m_ownerRelationId == relationId;
}

Window* Window::GetOwner() const
{
    Window* owner = WindowOfLifecycleHost(m_ownerLink.Resolve());
    if (owner == nullptr)
        return nullptr;
    // The link alone is not enough; the owner's list must still hold this window under the same
    // id. Once an owner has taken the entry out, this returns null although the link may still
    // resolve.
    for (const auto& entry : owner->m_ownedWindows) {
        if (entry.second == m_ownerRelationId && entry.first.Resolve() == this)
            return owner;
    }
    return nullptr;
}

std::vector<std::shared_ptr<Window>> Window::GetOwnedWindows() const
{
    std::vector<std::shared_ptr<Window>> owned;
    for (const auto& entry : m_ownedWindows) {
        Window* window = WindowOfLifecycleHost(entry.first.Resolve());
        if (window == nullptr || !window->IsOwnedBy(*this, entry.second))
            continue;
        // The new pointer shares ownership with the locked base object but points at the Window,
        // so the caller keeps each listed window alive.
        if (std::shared_ptr<LogicalObject> locked = window->weak_from_this().lock())
            owned.emplace_back(std::move(locked), window);
    }
    return owned;
}

IWindowLifecycleHost* Window::GetOwnerWindow() const
{
    // The close of an owner takes this window out of its list before closing
    // it, so the link alone tells who the owner was.
    return m_ownerLink.Resolve();
}

std::vector<std::shared_ptr<IWindowLifecycleHost>> Window::SnapshotOwnedWindows()
{
    std::vector<std::shared_ptr<IWindowLifecycleHost>> snapshot;
    for (std::shared_ptr<Window>& window : GetOwnedWindows()) {
        // The raw pointer is read before the shared one is moved from, and the result shares the
        // same ownership.
        IWindowLifecycleHost* host = window.get();
        snapshot.emplace_back(std::move(window), host);
    }
    return snapshot;
}

std::optional<WindowReference> Window::TakeLastOwnedWindow()
{
    if (m_ownedWindows.empty())
        return std::nullopt;
    // Only the owner's side is changed here; the owned window's link survives until someone clears
    // it. Taking from the back, one entry at a time, lets the list change between calls without
    // invalidating an iterator.
    WindowReference last = std::move(m_ownedWindows.back().first);
    m_ownedWindows.pop_back();
    return last;
}

void Window::DetachFromOwner()
{
    Window* owner = WindowOfLifecycleHost(m_ownerLink.Resolve());
    // The link is cleared before the owner's list is edited, and it is cleared even when the owner
    // no longer resolves.
    m_ownerLink = WindowReference();
    m_ownerRelationId = 0;
    if (owner == nullptr)
        return;
    // Removes this window under any relation id, and sweeps out entries whose windows are gone.
    std::erase_if(owner->m_ownedWindows, [this](const auto& entry) {
        IWindowLifecycleHost* listed = entry.first.Resolve();
        return listed == nullptr || listed == this;
    });
}

// ---- Sizes and fitting ----

void Window::ClampRequestedSizeAndApplyLimits()
{
    WindowPlatformState& state = *m_platformState;
    // The record is brought within the limits first, so it is right even without a backend. With a
    // client size of 960 by 640 and a new maximum width of 800, it becomes 800 by 640.
    state.clientSize.width = ClampToLimits(state.clientSize.width, state.minSize.width, state.maxSize.width);
    state.clientSize.height = ClampToLimits(state.clientSize.height, state.minSize.height, state.maxSize.height);
    // New limits can change the fitted result, so the last fit no longer counts as settled.
    m_hasFitted = false;
    InvalidateMeasure();
    if (m_backend == nullptr)
        return;
    // Limits go out before the size, so the backend does not judge the new size by the old limits.
    m_backend->SetSizeLimits(state.minSize, state.maxSize);
    m_backend->SetClientSize(state.clientSize);
}

void Window::SetMinSize(Size size)
{
    VerifyAccess();
    WindowPlatformState& state = *m_platformState;
    // Negative and NaN extents fail the comparison and become 0, meaning no minimum.
    state.minSize = { size.width > 0.0 ? size.width : 0.0, size.height > 0.0 ? size.height : 0.0 };
    // The maximum is pushed up if needed, so it stays at or above the minimum: a minimum of 1200
    // turns a maximum of 1000 into 1200.
    state.maxSize.width = std::max(state.maxSize.width, state.minSize.width);
    state.maxSize.height = std::max(state.maxSize.height, state.minSize.height);
    ClampRequestedSizeAndApplyLimits();
}

void Window::SetMaxSize(Size size)
{
    VerifyAccess();
    WindowPlatformState& state = *m_platformState;
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    // Here the minimum holds firm: with a minimum of 300, a request for 200 gives 300. Zero,
    // negative and NaN extents lift the limit on that axis.
    state.maxSize = {
        size.width > 0.0 ? std::max(size.width, state.minSize.width) : unlimited,
        size.height > 0.0 ? std::max(size.height, state.minSize.height) : unlimited,
    };
    ClampRequestedSizeAndApplyLimits();
}

void Window::SetClientSize(Size size)
{
    VerifyAccess();
    WindowPlatformState& state = *m_platformState;
    // The clamped size is stored even without a backend, so a window created later starts from it.
    state.clientSize = {
        ClampToLimits(size.width, state.minSize.width, state.maxSize.width),
        ClampToLimits(size.height, state.minSize.height, state.maxSize.height),
    };
    if (m_backend != nullptr)
        m_backend->SetClientSize(state.clientSize);
}

void Window::SetFitToContent(std::int32_t mode)
{
    VerifyAccess();
    // Bits other than the two fit flags are dropped, so a mode that differs only in those counts
    // as unchanged.
    const auto bits = static_cast<std::uint8_t>(mode & (FitWidth | FitHeight));
    if (bits == m_fitToContent)
        return;
    m_fitToContent = bits;
    m_hasFitted = false;
    InvalidateMeasure();
    if (bits != FitNone)
        FitToContent();
}

void Window::FitToContent()
{
    VerifyAccess();
    if (IsDisposed() || m_presentation == nullptr)
        return;
    WindowDispatchScope scope(m_platformState->lifecycle.get());
    // Forgetting the last fit makes the next ApplyFitToContent set its size even if it equals the
    // one applied before.
    m_hasFitted = false;
    m_presentation->LayoutToContent();
}

Size Window::MeasureCore(Size available)
{
    const Thickness insets = GetDecorationInsets();
    // A fitted axis is measured against the largest size the window may take, not its present one,
    // so content can ask for more room. The insets are added because the measured size includes
    // the decorations: a maximum of 800 with insets of 8 on each side offers 816. An infinite
    // maximum stays infinite.
    if ((m_fitToContent & FitWidth) != 0)
        available.width = m_platformState->maxSize.width + insets.left + insets.right;
    if ((m_fitToContent & FitHeight) != 0)
        available.height = m_platformState->maxSize.height + insets.top + insets.bottom;
    return TopLevel::MeasureCore(available);
}

void Window::ApplyFitToContent(Size layoutSize)
{
    if (m_fitToContent == FitNone || IsDisposed())
        return;
    const WindowPlatformState& state = *m_platformState;
    const bool fitsWidth = (m_fitToContent & FitWidth) != 0;
    const bool fitsHeight = (m_fitToContent & FitHeight) != 0;
    const Thickness insets = GetDecorationInsets();
    const Size desired = GetDesiredSize();
    const double horizontalInsets = insets.left + insets.right;
    const double verticalInsets = insets.top + insets.bottom;
    // The insets come off again, since the client size excludes them: a desired width of 516 with
    // 16 of insets gives 500. An axis that is not fitted keeps the layout's extent, held at 0 or
    // more.
    double width = fitsWidth ? desired.width - horizontalInsets : std::max(layoutSize.width - horizontalInsets, 0.0);
    double height = fitsHeight ? desired.height - verticalInsets : std::max(layoutSize.height - verticalInsets, 0.0);
    width = ClampFittedExtent(width, state.minSize.width, state.maxSize.width, state.clientSize.width);
    height = ClampFittedExtent(height, state.minSize.height, state.maxSize.height, state.clientSize.height);
    // An infinite minimum can still leave an extent unusable after clamping; the window then keeps
    // its size.
    if (!IsPositiveFinite(width) || !IsPositiveFinite(height))
        return;
    // Only fitted axes can trigger a resize. A change on the other axis alone, such as the user
    // dragging a window taller while its width is fitted, is left as it is.
    const bool widthSettled = !fitsWidth || std::abs(width - m_lastFittedContentSize.width) <= kFittedSizeTolerance;
    const bool heightSettled
        = !fitsHeight || std::abs(height - m_lastFittedContentSize.height) <= kFittedSizeTolerance;
    if (m_hasFitted && widthSettled && heightSettled)
        return;
    // The fit is recorded before the resize, so a layout pass set off by SetClientSize finds the
    // size settled and does not resize again. On failure the flag is cleared, and the next pass
    // tries again.
    m_lastFittedContentSize = { width, height };
    m_hasFitted = true;
    try {
        SetClientSize({ width, height });
    } catch (...) {
        m_hasFitted = false;
        throw;
    }
}

// ---- Activation ----

bool Window::Activate()
{
    VerifyAccess();
    // A hidden or closed window is not activated, and a backend without the activation feature
    // also gives false.
    if (m_backend == nullptr || IsClosed() || !m_isPlatformVisible)
        return false;
    WindowDispatchScope scope(m_platformState->lifecycle.get());
    auto* activation = dynamic_cast<IWindowActivationBackendFeature*>(m_backend.get());
    return activation != nullptr && activation->Activate();
}

bool Window::IsPresentationAttached() const noexcept
{
    return m_presentation != nullptr && !m_presentation->IsDisposed() && m_backend != nullptr;
}

void Window::OnInputStateChanged(WindowInputState state, bool raise)
{
    // Without an attached presentation the state is only stored; no focus, text input or
    // activation handlers run.
    if (!IsPresentationAttached()) {
        m_inputState = state;
        return;
    }
    if (state == m_inputState)
        return;
    const bool wasKeyboardActive = m_inputState.IsKeyboardActive();
    const bool isKeyboardActive = state.IsKeyboardActive();
    const bool activeChanged = state.isActive != m_inputState.isActive;
    // Each change of the active flag starts a new generation, by which a notification under way
    // can tell that it has been overtaken.
    if (activeChanged)
        m_activationGeneration = Internal::NextNonZeroCount(m_activationGeneration);
    const std::uint64_t generation = m_activationGeneration;
    m_inputState = state;

    // Handlers of these steps may close or release the window.
    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    // The shared pointer keeps the memory valid, while the reference tells whether the window's
    // lifetime has ended. Both are needed, since a handler can release the window while this call
    // still runs on it.
    const WindowReference self(*this);
    std::exception_ptr failure;
    if (wasKeyboardActive != isKeyboardActive)
        ApplyKeyboardActiveness(isKeyboardActive, self, failure);
    if (activeChanged && state.isActive == 0)
        ApplyInactiveCleanup(self, failure);
    if (raise && activeChanged && self.Resolve() == this) {
        const bool isActive = state.isActive != 0;
        Internal::CollectFirstException(failure, [this, &self, generation, isActive] {
            // The condition turns false once the window is gone or its activation has changed
            // again. If a handler of generation 5 deactivates the window, the generation becomes 6
            // and the outer notice of activation no longer applies.
            m_activated.EmitWhile(
                [this, &self, generation] { return self.Resolve() == this && m_activationGeneration == generation; },
                *this, isActive);
        });
    }
    Internal::RethrowIfFailed(failure);
}

void Window::ApplyKeyboardActiveness(bool keyboardActive, const WindowReference& self, std::exception_ptr& failure)
{
    // Tested before each step, because an earlier step may have flipped the keyboard state. The
    // nested change has then done its own steps, and finishing these would undo them.
    const auto stillApplies = [this, &self, keyboardActive] {
        return self.Resolve() == this && m_inputState.IsKeyboardActive() == keyboardActive;
    };
    const auto step = [&failure, &stillApplies](auto&& action) {
        if (stillApplies())
            Internal::CollectFirstException(failure, action);
    };
    if (keyboardActive) {
        // Text input is made active before focus, so a focused element that reacts to activation
        // finds it ready.
        step([this] { SetTextInputWindowActive(true); });
        step([this] {
            if (FocusManager* focus = GetFocusManager())
                focus->SetIsActive(true);
        });
        return;
    }
    step([this] { DismissTextPopups(); });
    step([this] { SetTextInputWindowActive(false); });
    step([this] {
        if (AccessKeyManager* accessKeys = GetAccessKeyManager())
            accessKeys->SetAccessKeysShown(*this, false);
    });
    step([this] {
        if (FocusManager* focus = GetFocusManager())
            focus->SetIsActive(false);
    });
}

void Window::ApplyInactiveCleanup(const WindowReference& self, std::exception_ptr& failure)
{
    // If a step makes the window active again, the remaining cleanup is skipped so it does not
    // disturb the new input.
    const auto step = [this, &self, &failure](auto&& action) {
        if (self.Resolve() == this && m_inputState.isActive == 0)
            Internal::CollectFirstException(failure, action);
    };
    step([this] { ResetInput(); });
    step([this] { DismissTextPopups(); });
    step([this] { ResetInputCursor(); });
}

void Window::ApplyInputState(WindowInputState state, bool raise)
{
    OnInputStateChanged(state, raise);
}

void Window::OnPlatformInputStateChanged(WindowInputState state)
{
    OnInputStateChanged(state, true);
}

// ---- Closing ----

bool Window::Close()
{
    VerifyAccess();
    return RequestClose(WindowCloseReason::Programmatic);
}

bool Window::RequestClose(WindowCloseReason reason)
{
    VerifyAccess();
    return m_platformState->lifecycle->RequestClose(reason);
}

void Window::CloseNow(WindowCloseReason reason)
{
    VerifyAccess();
    // Goes straight to the closing itself and returns no answer, unlike RequestClose, whose result
    // says how the request was taken.
    m_platformState->lifecycle->ExecuteClose(reason);
}

void Window::DisposeNative()
{
    VerifyOwnerThread(*this);
    m_platformState->lifecycle->DisposeNativeResources();
}

void Window::ReleaseNativeResources()
{
    ReleasePlatformResources();
}

void Window::ReleasePlatformResources()
{
    const std::shared_ptr<Visual> keepAlive = GetSharedSelf();
    std::exception_ptr failure;
    const auto step = [&failure](auto&& action) { Internal::CollectFirstException(failure, action); };
    // Sampled once at the start, because later steps release the backend and the presentation on
    // which the answer depends.
    const bool attached = IsPresentationAttached();
    if (attached) {
        step([this] { DetachFocusedTextInputClient(); });
        step([this] { DetachTextInputBackend(); });
    } else {
        step([this] { CloseOwnPopups(); });
    }
    step([this] { DismissTextPopups(); });
    if (attached)
        step([this] { ClearDomainFocus(); });
    step([this] { ResetInput(); });
    step([this] { ClearContent(); });
    // Decorations are updated after the content is cleared and while the backend has not yet been
    // released.
    step([this] { m_platformState->decorations->Update(); });
    step([this] {
        while (std::optional<WindowReference> entry = TakeLastOwnedWindow()) {
            Window* owned = WindowOfLifecycleHost(entry->Resolve());
            // An owned window's link is cleared only if it still leads here; one that has moved to
            // another owner keeps its new relation.
            if (owned != nullptr && WindowOfLifecycleHost(owned->m_ownerLink.Resolve()) == this) {
                owned->m_ownerLink = WindowReference();
                owned->m_ownerRelationId = 0;
            }
        }
    });
    step([this] { DetachFromOwner(); });
    step([this] { EndModalScope(); });
    step([this, &failure] {
        const auto collect = [&failure](const std::function<void()>& action) {
            Internal::CollectFirstException(failure, action);
            return true;
        };
        ReleaseBackend(collect);
    });
    // Runs after the backend release but before the presentation is disposed, because a change of
    // exposure is passed on to the presentation.
    step([this] { UpdatePlatformVisibility(false); });
    step([this] { NotifyApplicationWindowClosed(); });
    // Disposed last, since the input reset, popup and visibility steps above still go through it.
    step([this] {
        if (m_presentation != nullptr)
            m_presentation->Dispose();
    });
    Internal::RethrowIfFailed(failure);
}

// ---- Close steps the lifecycle coordinator runs ----

void Window::ClearDomainFocus()
{
    if (FocusManager* focus = GetFocusManager())
        focus->ClearFocus();
}

void Window::ResetInput()
{
    if (m_presentation == nullptr)
        return;
    if (RawInputBridge* input = m_presentation->GetInputBridge())
        input->ResetInput();
}

void Window::DismissTextPopups()
{
    if (Internal::PresentationInputRouterHost* host = GetInputRouterHost())
        host->DismissTextPopups();
}

void Window::CloseAllDomainPopups()
{
    if (m_presentation != nullptr && !m_presentation->IsDisposed())
        m_presentation->GetPopupManager().CloseAllPopups(false);
}

void Window::CloseOwnPopups()
{
    // Closes only popups hosted by this window, whereas CloseAllDomainPopups closes all that the
    // popup manager holds.
    if (m_presentation != nullptr && !m_presentation->IsDisposed())
        m_presentation->GetPopupManager().ClosePopupsHostedBy(this, false);
}

void Window::DetachTextInputBackend()
{
    SetTextInputMethodBackend(nullptr);
}

void Window::ClearContent()
{
    // The qualified name selects the base version; without it this method would call itself
    // without end.
    TopLevel::ClearContent();
}

void Window::EndModalScope()
{
    // With no application on this thread there is no scope to end, so closing still works after
    // the application has gone.
    if (ApplicationBase* application = ApplicationBase::CurrentOnThisThread())
        application->EndModalScope(*this);
}

void Window::NotifyApplicationWindowClosed()
{
    if (ApplicationBase* application = ApplicationBase::CurrentOnThisThread())
        application->UnregisterWindow(*this);
}

} // namespace Tovalin
