/*
 * Decides when a control's tip opens and closes. Class handlers for pointer, focus and unload
 * events look up the nearest control carrying a tip and pass it to the service of its overlay
 * host. BeginShow records that owner and arms a delay, Open fills one reused popup and arms the
 * show duration, and Hide undoes both. Hover, current owner and press suppression are tracked
 * separately in State, so a tip can close while the hover that opened it is still remembered.
 * Timer callbacks check a lifetime token and then a generation number before they act.
 */
#include "tovalin/controls/ToolTipService.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/ElementReference.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace Tovalin {

namespace {

constexpr RoutingStrategies ToolTipHandlerPhases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
// Tab and directional navigation, the moves that show a focus visual.
constexpr std::int32_t ToolTipTabNavigation = 3;
constexpr std::int32_t ToolTipDirectionalNavigation = 4;
// An exit and re-entry this close to where the pointer rested is the same rest.
constexpr double ToolTipRestTolerance = 0.5;

// The identity recorded while no pointer hovers: {1, 1, 0, 1}.
PointerKey ToolTipNoPointer() noexcept
{
    return PointerKey::FromRaw(1, nullptr, PointerType::Mouse, 1);
}

// The static_cast relies on a rule of this file: the references passed here were made from a
// Control. A reference to some other kind of element must not be stored in State.
Control* ToolTipLiveControl(const ElementReference& reference) noexcept
{
    return static_cast<Control*>(reference.ResolveIfAlive());
}

// Tells a target that was recorded and has since died from one that was never recorded.
// ResolveIfAlive gives null for both, so callers need this before they treat a null as "no hover"
// or "no suppression".
bool ToolTipRecordedButExpired(const ElementReference& reference) noexcept
{
    return !reference.IsEmpty() && reference.ResolveIfAlive() == nullptr;
}

// Each axis is compared on its own, so the tolerance is a square. From (10, 10), the point (10.5,
// 9.5) is near and (10.6, 10) is not.
bool ToolTipNear(Point a, Point b) noexcept
{
    return std::abs(a.x - b.x) <= ToolTipRestTolerance && std::abs(a.y - b.y) <= ToolTipRestTolerance;
}

// Keyboard focus walks a form downwards, and the reader's eye is on the
// focused control and the ones before it: a tip it opens above the control
// would hide the control just left, so it goes below instead. The pointer
// rests on the owner, and its tip keeps the side the owner asks for.
PlacementMode PlacementForOpening(PlacementMode mode, bool fromKeyboard) noexcept
{
    return fromKeyboard && mode == PlacementMode::Top ? PlacementMode::Bottom : mode;
}

// The offset pushes the tip away from the side it is placed on, so Top is negative in y and Left
// negative in x. Open passes the mode after PlacementForOpening, so a keyboard tip turned from Top
// to Bottom gets 4 and not -4.
Point ToolTipPlacementOffset(PlacementMode mode) noexcept
{
    switch (mode) {
    case PlacementMode::Pointer:
        return { 12, 16 };
    case PlacementMode::Bottom:
        return { 0, 4 };
    case PlacementMode::Top:
        return { 0, -4 };
    case PlacementMode::Right:
        return { 4, 0 };
    case PlacementMode::Left:
        return { -4, 0 };
    case PlacementMode::Fill:
        return { 0, 0 };
    }
    return { 0, 4 };
}

} // namespace

// Three records with separate lifetimes: the owner with its timers, the hover fields, and the
// suppressed control. Hide clears the first, ResetHover the second and ClearSuppression the third.
// The popup and the tooltip outlive all of them and are reused for the next show.
struct ToolTipService::State {
    ElementReference owner;
    std::shared_ptr<Popup> popup;
    std::shared_ptr<ToolTip> toolTip;
    DispatcherHandle dispatcher;
    Subscription delayTimer;
    Subscription durationTimer;
    // Raised by Hide, BeginShow and Open. A timer callback keeps the number it was armed with and
    // does nothing once the two differ.
    std::uint64_t generation = 0;
    bool fromHover = false;
    ElementReference hoverTarget;
    Point hoverPosition;
    PointerKey hoverPointer = ToolTipNoPointer();
    bool hasHoverPointer = false;
    // The tip closed because its duration ran out while the pointer still rested on the owner. It
    // stays closed until the hover is reset.
    bool timedOut = false;
    // Has meaning only with timedOut: the pointer left at about the place where it rested, and the
    // next enter decides whether that was a real exit.
    bool exitPending = false;
    Subscription hoverMoveSubscription;
    // The control pressed while its tip was pending or shown. It gets no tip until the pointer
    // leaves it, it unloads, or keyboard navigation focuses it or something inside it.
    ElementReference suppressed;
    Subscription suppressionSubscription;
    // The popup's "Popup.Closed": a close the service did not ask for (its
    // owner left the window, the window closed its popups) ends the show too.
    Subscription popupClosedSubscription;
    // Where the pointer was when it armed the owner; the anchor of a tip placed at the pointer.
    Point armedPosition;
    bool hasArmedPosition = false;
};

ToolTipService::ToolTipService(IOverlayHost& host)
    : m_host(&host)
    , m_lifetime(std::make_shared<int>(0))
    , m_state(std::make_unique<State>())
{
}

ToolTipService::~ToolTipService() = default;

void ToolTipService::SetDelayedCallbackScheduler(DelayedCallbackScheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

Control* ToolTipService::GetOwner() const noexcept
{
    return m_state != nullptr ? ToolTipLiveControl(m_state->owner) : nullptr;
}

bool ToolTipService::IsShowPending() const noexcept
{
    return m_state != nullptr && !m_state->delayTimer.IsEmpty();
}

bool ToolTipService::IsShown() const noexcept
{
    return m_state != nullptr && m_state->popup != nullptr && m_state->popup->GetIsOpen();
}

std::shared_ptr<Popup> ToolTipService::GetPopup() const noexcept
{
    return m_state != nullptr ? m_state->popup : nullptr;
}

std::shared_ptr<ToolTip> ToolTipService::GetToolTip() const noexcept
{
    return m_state != nullptr ? m_state->toolTip : nullptr;
}

// ---- Class handlers ----

void ToolTipService::EnsureClassHandlers()
{
    // The initializer of a function-local static runs once, so later calls do not register the
    // handlers a second time.
    static const bool registered = [] {
        Visual::PointerEnteredEvent()->RegisterClassHandler<Control>(&OnPointerEnteredClass, ToolTipHandlerPhases);
        Visual::PointerExitedEvent()->RegisterClassHandler<Control>(&OnPointerExitedClass, ToolTipHandlerPhases);
        Visual::PointerPressedEvent()->RegisterClassHandler<Control>(
            &OnPointerPressedClass, ToolTipHandlerPhases, true);
        Control::GotFocusEvent()->RegisterClassHandler<Control>(&OnGotFocusClass, ToolTipHandlerPhases);
        Control::LostFocusEvent()->RegisterClassHandler<Control>(&OnLostFocusClass, ToolTipHandlerPhases);
        Control::UnloadedEvent()->RegisterClassHandler<Control>(&OnUnloadedClass, ToolTipHandlerPhases);
        return true;
    }();
    (void)registered;
}

// Null when the element has no overlay host, when the host has no service, or when the service was
// detached. The class handlers depend on the last check, because the instance methods they call
// dereference m_state directly.
ToolTipService* ToolTipService::ServiceOf(Visual& element)
{
    IOverlayHost* host = VisualTree::GetOverlayHost(&element);
    if (host == nullptr)
        return nullptr;
    ToolTipService* service = host->GetToolTipService();
    return service != nullptr && service->m_state != nullptr ? service : nullptr;
}

// The search starts at the element itself, so an inner tip takes precedence over the tip of a
// control around it.
Control* ToolTipService::FindTipOwner(Visual* element)
{
    for (Visual* current = element; current != nullptr; current = current->GetVisualParent()) {
        auto* control = dynamic_cast<Control*>(current);
        if (control != nullptr && !ToolTip::GetTip(*control).IsEmpty())
            return control;
    }
    return nullptr;
}

// Entering a control with no tip on its ancestor chain forgets the hover. The service is then
// looked up from the element, since there is no owner to ask.
void ToolTipService::OnPointerEnteredClass(Control& element, PointerEventArgs& args)
{
    Control* owner = FindTipOwner(&element);
    ToolTipService* service = ServiceOf(owner != nullptr ? *owner : element);
    if (service == nullptr)
        return;
    if (owner != nullptr)
        service->OnPointerEntered(*owner, args);
    else
        service->ResetHover();
}

void ToolTipService::OnPointerExitedClass(Control& element, PointerEventArgs& args)
{
    Control* owner = FindTipOwner(&element);
    if (owner == nullptr)
        return;
    if (ToolTipService* service = ServiceOf(*owner))
        service->OnPointerExited(*owner, args);
}

void ToolTipService::OnPointerPressedClass(Control& element, PointerEventArgs& args)
{
    ToolTipService* service = ServiceOf(element);
    if (service == nullptr)
        return;
    // The handler's element is the control the event has reached, while the source is where the
    // press began. The tip owner has to be found from the source, or a press inside an owner could
    // be judged from one of its ancestors.
    auto* source = dynamic_cast<Visual*>(args.GetSource());
    service->OnPointerPressed(source != nullptr ? *source : element);
}

void ToolTipService::OnGotFocusClass(Control& element, FocusEventArgs& args)
{
    // Focus that arrives by other means, such as a click, opens no tip.
    const std::int32_t method = args.GetNavigationMethod();
    if (method != ToolTipTabNavigation && method != ToolTipDirectionalNavigation)
        return;
    Control* owner = FindTipOwner(&element);
    if (owner == nullptr)
        return;
    ToolTipService* service = ServiceOf(*owner);
    if (service == nullptr)
        return;
    // Each control on the bubbling route arms its own tip owner, so the
    // outermost owner is armed last and wins.
    service->ClearSuppression(*owner);
    // Forgetting the hover also drops timedOut, so a tip that timed out under the pointer does not
    // hold back later hover shows.
    service->ResetHover();
    service->BeginShow(*owner, false);
}

// The tip is hidden only if its owner is the one found from the control losing focus. A tip
// pending or shown for another control stays, but one that hovering opened on this owner goes too.
void ToolTipService::OnLostFocusClass(Control& element, FocusEventArgs&)
{
    Control* owner = FindTipOwner(&element);
    if (owner == nullptr)
        return;
    ToolTipService* service = ServiceOf(*owner);
    if (service != nullptr && ToolTipLiveControl(service->m_state->owner) == owner)
        service->Hide();
}

void ToolTipService::OnUnloadedClass(Control& element, RoutedEventArgs&)
{
    if (ToolTipService* service = ServiceOf(element))
        service->OnUnloaded(element);
}

// ---- Showing and hiding ----

void ToolTipService::Hide()
{
    if (m_state == nullptr)
        return;
    State& state = *m_state;
    state.delayTimer.Reset();
    state.durationTimer.Reset();
    // Raised before the popup closes, so that a callback already on its way finds a different
    // number even if its timer could no longer be cancelled.
    ++state.generation;
    if (state.popup != nullptr && state.popup->GetIsOpen()) {
        if (IOverlayHost* host = state.popup->GetHost())
            host->ClosePopup(*state.popup, false);
    }
    // The popup is kept for reuse, so its link to the old owner and the tooltip's content are
    // cleared here and set again by Open.
    if (state.popup != nullptr)
        state.popup->SetPlacementTarget(nullptr);
    if (state.toolTip != nullptr)
        state.toolTip->ClearContent();
    // The hover fields are left alone on purpose: OnDurationElapsed sets timedOut just before it
    // calls Hide and needs it to survive.
    state.owner.Reset();
    state.dispatcher = DispatcherHandle();
    state.fromHover = false;
    state.hasArmedPosition = false;
}

void ToolTipService::Detach()
{
    if (m_state == nullptr)
        return;
    // Hide and ResetHover work on the state, so they run first. Dropping the lifetime token then
    // makes the weak references held by callbacks expire, and they return before they touch this
    // service.
    Hide();
    ResetHover();
    m_lifetime.reset();
    m_state.reset();
}

void ToolTipService::BeginShow(Control& control, bool fromHover)
{
    if (IsHeldBack(control))
        return;
    if (ToolTip::GetTip(control).IsEmpty())
        return;
    State& state = *m_state;
    // Moving between parts of an owner raises further enter events. Returning here keeps the
    // running delay or the open tip instead of starting over.
    if (ToolTipLiveControl(state.owner) == &control
        && (!state.delayTimer.IsEmpty() || (state.popup != nullptr && state.popup->GetIsOpen())))
        return;

    // Ends the show of any previous owner. It also clears the owner, dispatcher and hover flag, so
    // these must be assigned after it.
    Hide();
    // Schedule reads the dispatcher from the state, so it has to be set before the delay is armed.
    state.dispatcher = m_host->GetDispatcher().GetHandle();
    state.owner = ElementReference(&control);
    state.fromHover = fromHover;
    if (fromHover) {
        state.armedPosition = state.hoverPosition;
        state.hasArmedPosition = true;
    }
    const std::uint64_t generation = ++state.generation;

    const int delay = ToolTip::GetInitialShowDelay(control);
    // Without a delay the tip opens inside this call, and no timer is created.
    if (delay <= 0) {
        Open(control);
        return;
    }
    state.delayTimer = Schedule(delay, [this, lifetime = std::weak_ptr<int>(m_lifetime), generation] {
        if (!lifetime.expired())
            OnDelayElapsed(generation);
    });
}

void ToolTipService::OnDelayElapsed(std::uint64_t generation)
{
    State& state = *m_state;
    // If the delay was armed at generation 5 and Hide raised it to 6, this callback belongs to a
    // show that was given up.
    if (state.generation != generation)
        return;
    Control* owner = ToolTipLiveControl(state.owner);
    if (owner == nullptr)
        return;
    state.delayTimer.Reset();
    Open(*owner);
}

// Checks again what BeginShow checked, because during the delay the control may have been pressed,
// disabled, removed from the tree or lost its tip. When it refuses, it hides only if the control
// is the current owner, so that another control's show is not disturbed.
void ToolTipService::Open(Control& control)
{
    State& state = *m_state;
    const bool isOwner = ToolTipLiveControl(state.owner) == &control;
    // Keyboard means that this control is the recorded owner and the pointer did not arm it. An
    // owner that is not recorded counts as pointer-opened and keeps its placement.
    const bool fromKeyboard = isOwner && !state.fromHover;
    if (IsHeldBack(control)) {
        if (isOwner)
            Hide();
        return;
    }
    ContentValue tip = ToolTip::GetTip(control);
    if (tip.IsEmpty() || !control.ComputeIsEffectivelyEnabled() || !control.IsAttachedToVisualTree()) {
        if (isOwner)
            Hide();
        return;
    }
    state.delayTimer.Reset();
    state.durationTimer.Reset();
    if (state.popup != nullptr && state.popup->GetIsOpen()) {
        if (isOwner)
            return;
        Hide();
    }

    if (state.toolTip == nullptr)
        state.toolTip = std::make_shared<ToolTip>();
    // The content is set before EnsurePopup, which needs the tooltip to exist when it builds the
    // popup around it.
    state.toolTip->SetContent(std::move(tip));
    EnsurePopup();

    const PlacementMode mode = PlacementForOpening(ToolTip::GetPlacement(control), fromKeyboard);
    Popup& popup = *state.popup;
    popup.SetPlacement(mode);
    popup.SetPlacementOffset(ToolTipPlacementOffset(mode));
    if (mode == PlacementMode::Pointer)
        popup.SetPlacementPoint(ComputePointerAnchor(control));
    popup.SetPlacementTarget(&control);

    // Recorded again, since Hide may have cleared the owner above.
    state.owner = ElementReference(&control);
    state.dispatcher = m_host->GetDispatcher().GetHandle();
    // A new number retires the delay callback. The duration timer armed below carries this one, so
    // it closes this show and no later one.
    const std::uint64_t generation = ++state.generation;

    const bool opened = m_host->OpenPopup(std::shared_ptr<Popup>(state.popup), &control);
    // Opening ran handlers that may have detached this service.
    if (m_state == nullptr)
        return;
    // The popup did not open. The state is cleaned up only while this control still owns it, as
    // handlers may have started another show.
    if (!opened) {
        if (ToolTipLiveControl(state.owner) == &control)
            Hide();
        return;
    }
    const int duration = ToolTip::GetShowDuration(control);
    if (duration <= 0 || !state.dispatcher.IsAlive())
        return;
    state.durationTimer = Schedule(duration, [this, lifetime = std::weak_ptr<int>(m_lifetime), generation] {
        if (!lifetime.expired())
            OnDurationElapsed(generation);
    });
}

void ToolTipService::OnDurationElapsed(std::uint64_t generation)
{
    State& state = *m_state;
    if (state.generation != generation)
        return;
    state.durationTimer.Reset();
    Control* hovered = ToolTipLiveControl(state.hoverTarget);
    // Only a tip opened by hovering, with its owner still hovered, is marked as timed out. Without
    // the mark, the next enter from a part of the owner would open the tip again under a resting
    // pointer.
    if (state.fromHover && hovered != nullptr && hovered == ToolTipLiveControl(state.owner)) {
        state.timedOut = true;
        state.exitPending = false;
    }
    Hide();
}

// Builds the popup once, around the shared tooltip, so later shows only replace the tooltip's
// content. It takes no focus and no pointer hits: a tip that took hits could come between the
// pointer and its owner and cause an exit that closes it.
void ToolTipService::EnsurePopup()
{
    State& state = *m_state;
    if (state.popup != nullptr)
        return;
    auto popup = std::make_shared<Popup>();
    popup->SetContent(ContentValue(std::static_pointer_cast<Visual>(state.toolTip)));
    popup->SetRole(PopupRole::ToolTip);
    popup->SetFocusPolicy(Popup::FocusPolicyNone);
    popup->SetIsLightDismissEnabled(false);
    popup->SetIsHitTestVisible(false);
    // Hide can be entered again from here while it is closing the popup. Its steps are resets or
    // are guarded by checks, so running them twice does no harm.
    state.popupClosedSubscription = popup->SubscribeHandler(Popup::ClosedEvent(),
        [this, lifetime = std::weak_ptr<int>(m_lifetime)](LogicalObject&, RoutedEventArgs&) {
            if (!lifetime.expired())
                Hide();
        });
    state.popup = std::move(popup);
}

// A tip placed at the pointer goes where the pointer was when it armed the
// tip; one armed by keyboard focus has no pointer and goes below the owner's
// start corner instead.
Point ToolTipService::ComputePointerAnchor(Control& control) const
{
    const State& state = *m_state;
    if (state.fromHover && state.hasArmedPosition)
        return state.armedPosition;
    // An owner at (100, 50) that is 80 wide and 20 high gives the anchor (100, 70).
    const Rect bounds = control.TransformRectToRoot(control.GetLocalBounds());
    return { bounds.x, bounds.y + bounds.height };
}

// The dispatcher in the state must be set before this call. The caller keeps the returned
// subscription, and resetting it is how a pending callback is cancelled.
Subscription ToolTipService::Schedule(std::int64_t delayMs, std::function<void()> callback)
{
    if (m_scheduler)
        return m_scheduler(m_state->dispatcher, delayMs, std::move(callback));
    return m_state->dispatcher.PostDelayed(delayMs, std::move(callback));
}

// ---- Hover ----

void ToolTipService::ResetHover()
{
    // Touches neither the owner nor the timers, so a pending or open tip survives. Callers that
    // want it gone call Hide as well.
    if (m_state == nullptr)
        return;
    State& state = *m_state;
    state.hoverMoveSubscription.Reset();
    state.hoverTarget.Reset();
    state.hoverPosition = Point {};
    state.hoverPointer = ToolTipNoPointer();
    state.hasHoverPointer = false;
    state.timedOut = false;
    state.exitPending = false;
}

// Decides whether this enter is a new hover, a continued one, or the same rest after a timeout.
// Only the last returns without calling BeginShow.
void ToolTipService::OnPointerEntered(Control& owner, PointerEventArgs& args)
{
    State& state = *m_state;
    if (ToolTipRecordedButExpired(state.hoverTarget))
        ResetHover();
    const Point position = args.GetPosition();
    Pointer* pointer = args.GetPointer();

    const bool isHoverTarget = ToolTipLiveControl(state.hoverTarget) == &owner;
    // A timeout holds for the pointer that was resting. A different pointer entering the same
    // owner starts a fresh hover.
    if (isHoverTarget && pointer != nullptr && state.timedOut && !(pointer->GetKey() == state.hoverPointer))
        ResetHover();

    if (ToolTipLiveControl(state.hoverTarget) != &owner) {
        ResetHover();
    } else if (state.timedOut) {
        // No exit was seen since the timeout, so the pointer only moved within the owner and the
        // tip stays closed.
        if (!state.exitPending) {
            state.hoverPosition = position;
            state.exitPending = false;
            return;
        }
        // The pointer left and came back to where it rested. With a rest at (40, 40), a return at
        // (40.4, 40.2) keeps the tip closed, while one at (43, 40) resets the hover and arms it
        // anew.
        if (ToolTipNear(position, state.hoverPosition)) {
            state.exitPending = false;
            return;
        }
        ResetHover();
    }

    if (!state.hoverTarget.IsEmpty()) {
        state.hoverPosition = position;
        state.exitPending = false;
    } else {
        state.hoverTarget = ElementReference(&owner);
        state.hoverPosition = position;
        state.hasHoverPointer = pointer != nullptr;
        state.hoverPointer = pointer != nullptr ? pointer->GetKey() : ToolTipNoPointer();
        state.timedOut = false;
        state.exitPending = false;
        // Keeps hoverPosition up to date between enter events. BeginShow copies it as the anchor,
        // and the exit and re-entry tests compare against it. ResetHover ends the subscription.
        state.hoverMoveSubscription = owner.SubscribeHandler(
            Visual::PointerMovedEvent(),
            [this, lifetime = std::weak_ptr<int>(m_lifetime), target = ElementReference(&owner)](
                LogicalObject&, RoutedEventArgs& moved) {
                if (lifetime.expired())
                    return;
                if (auto* control = ToolTipLiveControl(target))
                    OnHoverMoved(*control, static_cast<PointerEventArgs&>(moved));
            },
            nullptr, RoutingStrategies::Tunnel, true);
    }
    BeginShow(owner, true);
}

void ToolTipService::OnHoverMoved(Control& control, PointerEventArgs& args)
{
    // A move may still arrive for a control that is no longer the hover target, and it must not
    // overwrite the new target's position.
    if (m_state == nullptr || ToolTipLiveControl(m_state->hoverTarget) != &control)
        return;
    m_state->hoverPosition = args.GetPosition();
}

void ToolTipService::OnPointerExited(Control& owner, PointerEventArgs& args)
{
    // The pointer only moved between parts of the owner.
    if (owner.HasPseudoClass("pointerover"))
        return;
    State& state = *m_state;
    if (ToolTipRecordedButExpired(state.hoverTarget))
        ResetHover();
    if (ToolTipLiveControl(state.hoverTarget) == &owner) {
        // After a timeout, an exit near the resting point is only noted, and hoverPosition is kept
        // for the next enter to compare with. Any other exit ends the hover.
        if (state.timedOut && ToolTipNear(args.GetPosition(), state.hoverPosition))
            state.exitPending = true;
        else
            ResetHover();
    }
    // Leaving the control ends the effect of a press, so the next hover may show the tip again.
    ClearSuppression(owner);
    if (ToolTipLiveControl(state.owner) == &owner)
        Hide();
}

// ---- Presses and suppression ----

void ToolTipService::OnPointerPressed(Visual& element)
{
    State& state = *m_state;
    Control* owner = ToolTipLiveControl(state.owner);
    // Read before Hide clears the owner. A press elsewhere suppresses nothing, though it still
    // ends the hover and the show below.
    if (owner != nullptr && FindTipOwner(&element) == owner) {
        state.suppressionSubscription = owner->SubscribeHandler(
            Control::UnloadedEvent(),
            [this, lifetime = std::weak_ptr<int>(m_lifetime), target = ElementReference(owner)](
                LogicalObject&, RoutedEventArgs&) {
                if (lifetime.expired())
                    return;
                if (auto* control = ToolTipLiveControl(target))
                    ClearSuppression(*control);
            },
            nullptr, ToolTipHandlerPhases);
        state.suppressed = ElementReference(owner);
    }
    ResetHover();
    Hide();
}

bool ToolTipService::IsSuppressed(Control& control)
{
    State& state = *m_state;
    // Drops a suppressed control that has died, together with the subscription made for it.
    if (ToolTipRecordedButExpired(state.suppressed)) {
        state.suppressionSubscription.Reset();
        state.suppressed.Reset();
    }
    return ToolTipLiveControl(state.suppressed) == &control;
}

// A pressed control, and one whose own flyout or menu is open (the tip
// would cover it), shows no tip.
bool ToolTipService::IsHeldBack(Control& control)
{
    return IsSuppressed(control) || m_host->HasOpenPopupPlacedAt(control);
}

void ToolTipService::ClearSuppression(Control& control)
{
    if (m_state == nullptr)
        return;
    State& state = *m_state;
    // Only the suppressed control itself lifts the suppression; leaving or focusing another one
    // keeps it.
    if (ToolTipLiveControl(state.suppressed) != &control)
        return;
    state.suppressionSubscription.Reset();
    state.suppressed.Reset();
}

void ToolTipService::OnUnloaded(Control& element)
{
    State& state = *m_state;
    if (ToolTipRecordedButExpired(state.hoverTarget))
        ResetHover();
    // Compared with the element itself and not with its tip owner, so unloading a part inside the
    // owner leaves the tip open.
    if (ToolTipLiveControl(state.hoverTarget) == &element)
        ResetHover();
    if (ToolTipLiveControl(state.owner) == &element)
        Hide();
}

} // namespace Tovalin
