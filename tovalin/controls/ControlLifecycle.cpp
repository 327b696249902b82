/*
 * Runs a control's life in the visual tree and defines its routed events, automation peer and
 * context flyout handling. Loaded is posted to the root's dispatcher once styles and an arrange
 * pass have both been reported since the attach, in either order, and the posted callback checks
 * the conditions again before raising. Detaching marks Unloaded as due if Loaded had been raised,
 * and the completed detach raises it. The lifecycle flags record this progress, while the attach
 * generation makes callbacks from an earlier attachment void. Property changes enter through
 * OnPropertyChanged, which runs the control's own reactions and then validation.
 */
#include "tovalin/controls/Control.h"

#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/NoneAutomationPeer.h"
#include "tovalin/controls/AccessKeyEventArgs.h"
#include "tovalin/controls/FocusEventArgs.h"
#include "tovalin/tree/TreeVersion.h"
#include "tovalin/controls/HotKeyManager.h"
#include "tovalin/controls/IContextFlyout.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TemplatedControl.h"
#include "tovalin/controls/Validation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/TextCandidateEventArgs.h"
#include "tovalin/input/TextCompositionEventArgs.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/tree/RequestBringIntoViewEventArgs.h"
#include "tovalin/tree/SizeChangedEventArgs.h"

#include <exception>
#include <stdexcept>

namespace Tovalin {

namespace {

using Flags = Control::LifecycleFlags;

constexpr bool Has(Flags flags, Flags bit) noexcept
{
    return (flags & bit) == bit;
}

constexpr Flags LoadPreconditions = Flags::StylesApplied | Flags::ArrangeCompleted;
// TryPostLoaded compares these four bits, a mask of 15, with LoadPreconditions, 12. Equality
// demands both preconditions and at once excludes a Loaded already posted (13) or raised (14);
// UnloadPending, 16, stays outside the comparison.
constexpr Flags LowFlags = Flags::LoadPosted | Flags::LoadRaised | Flags::StylesApplied | Flags::ArrangeCompleted;
constexpr int LoadedPriority = 2;

template <class Args>
RoutedEvent<Control, Args>* RegisterControlEvent(const char* name, RoutingStrategies strategies)
{
    return RoutedEvent<Control, Args>::Register(name, strategies);
}

constexpr RoutingStrategies TunnelAndBubble = RoutingStrategies::Tunnel | RoutingStrategies::Bubble;

} // namespace

// Routed events

RoutedEvent<Control, AccessKeyEventArgs>* Control::AccessKeyEvent()
{
    // The local static registers the event on the first call, and later calls return the same
    // pointer; the other event accessors work alike.
    static auto* const event = RegisterControlEvent<AccessKeyEventArgs>("Control.AccessKey", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, AccessKeyPressedEventArgs>* Control::AccessKeyPressedEvent()
{
    static auto* const event =
        RegisterControlEvent<AccessKeyPressedEventArgs>("Control.AccessKeyPressed", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, FocusChangingEventArgs>* Control::GettingFocusEvent()
{
    static auto* const event = RegisterControlEvent<FocusChangingEventArgs>("Control.GettingFocus", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, FocusChangingEventArgs>* Control::LosingFocusEvent()
{
    static auto* const event = RegisterControlEvent<FocusChangingEventArgs>("Control.LosingFocus", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, FocusEventArgs>* Control::GotFocusEvent()
{
    static auto* const event = RegisterControlEvent<FocusEventArgs>("Control.GotFocus", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, FocusEventArgs>* Control::LostFocusEvent()
{
    static auto* const event = RegisterControlEvent<FocusEventArgs>("Control.LostFocus", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, KeyboardEventArgs>* Control::KeyDownEvent()
{
    static auto* const event = RegisterControlEvent<KeyboardEventArgs>("Control.KeyDown", TunnelAndBubble);
    return event;
}

RoutedEvent<Control, KeyboardEventArgs>* Control::KeyUpEvent()
{
    static auto* const event = RegisterControlEvent<KeyboardEventArgs>("Control.KeyUp", TunnelAndBubble);
    return event;
}

RoutedEvent<Control, TextInputEventArgs>* Control::TextInputEvent()
{
    static auto* const event = RegisterControlEvent<TextInputEventArgs>("Control.TextInput", TunnelAndBubble);
    return event;
}

RoutedEvent<Control, TextCompositionEventArgs>* Control::TextCompositionEvent()
{
    static auto* const event =
        RegisterControlEvent<TextCompositionEventArgs>("Control.TextComposition", TunnelAndBubble);
    return event;
}

RoutedEvent<Control, TextCandidateEventArgs>* Control::TextCandidatesEvent()
{
    static auto* const event = RegisterControlEvent<TextCandidateEventArgs>("Control.TextCandidates", TunnelAndBubble);
    return event;
}

RoutedEvent<Control, RequestBringIntoViewEventArgs>* Control::RequestBringIntoViewEvent()
{
    static auto* const event =
        RegisterControlEvent<RequestBringIntoViewEventArgs>("Control.RequestBringIntoView", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Control, SizeChangedEventArgs>* Control::SizeChangedEvent()
{
    static auto* const event = RegisterControlEvent<SizeChangedEventArgs>("Control.SizeChanged", RoutingStrategies::Direct);
    return event;
}

RoutedEvent<Control, RoutedEventArgs>* Control::LoadedEvent()
{
    static auto* const event = RegisterControlEvent<RoutedEventArgs>("Control.Loaded", RoutingStrategies::Direct);
    return event;
}

RoutedEvent<Control, RoutedEventArgs>* Control::UnloadedEvent()
{
    static auto* const event = RegisterControlEvent<RoutedEventArgs>("Control.Unloaded", RoutingStrategies::Direct);
    return event;
}

// Loaded and Unloaded

void Control::OnAttachedToVisualTree(const VisualTreeAttachmentArgs& args)
{
    // A new generation voids a Loaded callback still queued from an earlier attachment. The flags
    // are cleared before the base call, so whatever is recorded during it counts for this
    // attachment.
    ++m_attachGeneration;
    m_lifecycleFlags = Flags::None;
    Visual::OnAttachedToVisualTree(args);
    HotKeyManager::RegisterControl(*this);
}

void Control::OnStylesApplied()
{
    VerifyOwnerThread(*this);
    if (GetVisualRoot() == nullptr)
        return;
    m_lifecycleFlags = m_lifecycleFlags | Flags::StylesApplied;
    TryPostLoaded();
}

void Control::OnArrangeCompleted()
{
    Visual::OnArrangeCompleted();
    if (GetVisualRoot() == nullptr)
        return;
    m_lifecycleFlags = m_lifecycleFlags | Flags::ArrangeCompleted;
    TryPostLoaded();
}

// A templated control loads only once its current template is applied.
bool Control::PassesTemplateTest() const
{
    const auto* templated = dynamic_cast<const TemplatedControl*>(this);
    return templated == nullptr || templated->IsTemplateCurrent();
}

void Control::TryPostLoaded() noexcept
{
    if ((m_lifecycleFlags & LowFlags) != LoadPreconditions)
        return;
    try {
        IVisualRoot* root = GetVisualRoot();
        // Nothing is marked when the root or the current template is lacking, so the next styles
        // or arrange report tries again.
        if (root == nullptr || !PassesTemplateTest())
            return;
        const DispatcherHandle* dispatcher = root->GetDispatcher();
        if (dispatcher == nullptr)
            return;
        // Marked before posting, so that a callback run by the time Post returns finds the flag to
        // clear rather than having it set behind it.
        m_lifecycleFlags = m_lifecycleFlags | Flags::LoadPosted;
        // The raw control pointer is guarded by the weak lifetime, and the generation tells this
        // attachment from a later one: posted at generation 1, the callback is void after a detach
        // (2) and a new attach (3).
        std::weak_ptr<void> lifetime = GetWeakLifetime();
        const std::uint32_t generation = m_attachGeneration;
        const bool posted = dispatcher->Post(
            [lifetime = std::move(lifetime), control = this, generation] {
                // Holds the control, when shared ownership keeps it, while
                // Loaded handlers run; they may drop the last reference.
                const std::shared_ptr<void> alive = lifetime.lock();
                if (!alive)
                    return;
                control->RunLoadedCallback(generation);
            },
            LoadedPriority);
        if (!posted)
            m_lifecycleFlags = m_lifecycleFlags & ~Flags::LoadPosted;
    } catch (...) {
        // The function is noexcept, so a failure ends here, with the mark removed to let the next
        // report retry.
        m_lifecycleFlags = m_lifecycleFlags & ~Flags::LoadPosted;
    }
}

void Control::RunLoadedCallback(std::uint32_t generation)
{
    // A stale callback must leave before touching the flags, since LoadPosted may by now belong to
    // the callback of a newer attachment.
    if (generation != m_attachGeneration)
        return;
    // Clearing the mark first takes the flags from 13 back to 12, so if the template test below
    // fails, a later styles or arrange report can post again.
    m_lifecycleFlags = m_lifecycleFlags & ~Flags::LoadPosted;
    if (Has(m_lifecycleFlags, Flags::LoadRaised) || !Has(m_lifecycleFlags, LoadPreconditions))
        return;
    if (GetVisualRoot() == nullptr || !PassesTemplateTest())
        return;
    // Set before raising: a handler that triggers another arrange finds 14 rather than 12 and
    // posts nothing, and one that detaches the control still gets Unloaded marked as due.
    m_lifecycleFlags = m_lifecycleFlags | Flags::LoadRaised;
    RoutedEventArgs args;
    RaiseEvent(LoadedEvent(), args);
}

void Control::OnDetachedFromVisualTree(const VisualTreeAttachmentArgs& args)
{
    ++m_attachGeneration;
    // Unloaded is owed only if Loaded was raised, which keeps the two paired; a control detached
    // earlier ends with no flags.
    m_lifecycleFlags = Has(m_lifecycleFlags, Flags::LoadRaised) ? Flags::UnloadPending : Flags::None;
    std::exception_ptr failure;
    // A failure in hiding the flyout or removing the hot key must not stop the detach, so it is
    // held until the base has run and then rethrown.
    try {
        HideContextFlyoutOpenedHere();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        HotKeyManager::RemoveRegistration(*this, *this);
    } catch (...) {
        Internal::KeepFirstException(failure);
    }
    Visual::OnDetachedFromVisualTree(args);
    if (failure)
        std::rethrow_exception(failure);
}

void Control::OnVisualTreeDetachCompleted()
{
    Visual::OnVisualTreeDetachCompleted();
    if (!Has(m_lifecycleFlags, Flags::UnloadPending))
        return;
    // Cleared before raising, so a handler that attaches the control again keeps the flags of the
    // new attachment, and a repeated call raises nothing.
    m_lifecycleFlags = Flags::None;
    RoutedEventArgs args;
    RaiseEvent(UnloadedEvent(), args);
}

void Control::ReleaseLifecycleStateOnDestruction() noexcept
{
    // Every weak reference taken from the control, a posted Loaded callback
    // among them, must have expired before the control's own state goes.
    ExpireWeakLifetime();
    ++m_attachGeneration;
    m_lifecycleFlags = Flags::None;
    // The peer is shared and can outlive the control it was made for, so it is disconnected here
    // while the control's state still exists.
    if (m_auxiliaryState && m_auxiliaryState->automationPeer)
        m_auxiliaryState->automationPeer->Disconnect();
}

// Property changes

void Control::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    // What decides a Tab stop, or its place, drops every cached Tab order.
    const PropertyBase* property = args.property;
    // Properties are told apart by descriptor address. The version rises before the reactions run,
    // so code they call does not use an order cached under the old values.
    if (property == &IsEnabledProperty() || property == &IsEffectivelyEnabledProperty()
        || property == &IsFocusableProperty() || property == &KeyboardNavigation::IsTabStopProperty()
        || property == &KeyboardNavigation::TabIndexProperty() || property == &KeyboardNavigation::TabNavigationProperty()
        || property == &KeyboardNavigation::TabOnceActiveElementProperty())
        FocusOrderVersion::Increment();
    std::exception_ptr failure;
    try {
        RunOwnPropertyReaction(args);
    } catch (...) {
        failure = std::current_exception();
    }
    // Validation follows every change, even one whose own reaction failed,
    // so the errors a control shows never lag behind its values.
    try {
        Validation::OnControlPropertyChanged(*this, *args.property);
    } catch (...) {
        Internal::KeepFirstException(failure);
    }
    if (failure)
        std::rethrow_exception(failure);
}

void Control::RunOwnPropertyReaction(const PropertyChangedEventArgs& args)
{
    // A failing step skips the later ones: a SizeChanged handler that throws
    // leaves this change's own reaction undone.
    Visual::OnPropertyChanged(args);
    // The root hears of the change before SizeChanged handlers and the control's own reaction; a
    // detached control has no root to tell.
    if (IVisualRoot* root = GetVisualRoot())
        root->NotifyPropertyChanged(*this, args);
    if (args.property == &LocalBoundsProperty())
        RaiseSizeChangedIfResized(args);
    ReactToOwnProperty(args);
}

void Control::RaiseSizeChangedIfResized(const PropertyChangedEventArgs& args)
{
    // Only the size counts: a move from (0, 0, 100, 20) to (10, 0, 100, 20) raises nothing, while
    // a width of 120 does.
    const Rect& previous = args.oldValue.Unbox<Rect>();
    const Rect& current = args.newValue.Unbox<Rect>();
    // A NaN on either side counts as a change.
    if (previous.width == current.width && previous.height == current.height)
        return;
    SizeChangedEventArgs sizeArgs(previous.GetSize(), current.GetSize());
    if (!HasEventHandlers(SizeChangedEvent()))
        return;
    RaiseEvent(SizeChangedEvent(), sizeArgs);
}

void Control::ReactToOwnProperty(const PropertyChangedEventArgs& args)
{
    const PropertyBase* property = args.property;
    if (property == &IsEnabledProperty()) {
        RefreshIsEffectivelyEnabled();
    } else if (property == &IsVisibleProperty()) {
        IVisualRoot* root = GetVisualRoot();
        // Hiding may leave the focus inside this control, so the root checks it; becoming visible
        // needs no check.
        if (root != nullptr && !args.newValue.Unbox<bool>())
            root->RevalidateFocus(*this);
    } else if (property == &ControlThemeProperty() || property == &ControlThemeKeyProperty()) {
        BumpStyleState(StyleUpdateScope::Subtree, StyleUpdateReason::Scope);
    } else if (property == &ContextFlyoutProperty()) {
        OnContextFlyoutChanged(args);
    } else if (property == &HotKeyManager::HotKeyProperty()) {
        HotKeyManager::OnHotKeyChanged(*this);
    }
}

// Context flyout

void Control::OnContextFlyoutChanged(const PropertyChangedEventArgs& args)
{
    const auto* previous = args.oldValue.TryUnbox<std::shared_ptr<IContextFlyout>>();
    const auto* current = args.newValue.TryUnbox<std::shared_ptr<IContextFlyout>>();
    const std::shared_ptr<IContextFlyout> oldFlyout = previous ? *previous : nullptr;
    const std::shared_ptr<IContextFlyout> newFlyout = current ? *current : nullptr;
    // A flyout can be shared between controls, so it is hidden only when it is open for this one;
    // setting the same flyout again leaves it open.
    if (oldFlyout && oldFlyout != newFlyout && oldFlyout->IsOpen() && oldFlyout->GetTarget() == this)
        oldFlyout->Hide(false);

    if (!newFlyout) {
        if (m_auxiliaryState)
            m_auxiliaryState->contextFlyoutPressSubscription.Reset();
        return;
    }
    AuxiliaryState& state = EnsureAuxiliaryState();
    // One subscription serves successive flyouts, because the handler looks up the current one at
    // each press; a second would handle the same press twice.
    if (state.contextFlyoutPressSubscription)
        return;
    // The subscription is reset before the control's state goes, so the
    // handler never outlives the control it points to.
    state.contextFlyoutPressSubscription = SubscribeHandler(
        Visual::PointerPressedEvent(),
        [this](LogicalObject&, RoutedEventArgs& pressArgs) { OnContextFlyoutPointerPressed(pressArgs); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
}

void Control::HideContextFlyoutOpenedHere()
{
    const std::shared_ptr<IContextFlyout> flyout = GetContextFlyout();
    if (flyout && flyout->IsOpen() && flyout->GetTarget() == this)
        flyout->Hide(false);
}

void Control::OnContextFlyoutPointerPressed(RoutedEventArgs& args)
{
    auto& press = static_cast<PointerEventArgs&>(args);
    // Enablement is computed at the press rather than read from the cached value, so a change not
    // yet published is respected.
    if (press.GetButton() != PointerButton::Right || !ComputeIsEffectivelyEnabled())
        return;
    const std::shared_ptr<IContextFlyout> flyout = GetContextFlyout();
    // The press is marked handled only if ShowAt reports success; otherwise it bubbles on, and an
    // ancestor's flyout may take it.
    if (flyout && flyout->ShowAt(*this, press.GetPosition()))
        press.SetHandled();
}

// Tree hooks and automation

void Control::OnTemplatedParentChanged(LogicalObject* oldParent, LogicalObject* newParent)
{
    Visual::OnTemplatedParentChanged(oldParent, newParent);
    if (m_auxiliaryState) {
        if (auto* peer = dynamic_cast<ControlAutomationPeer*>(m_auxiliaryState->automationPeer.get()))
            peer->OnOwnerTemplatedParentChanged(oldParent != nullptr, newParent != nullptr);
    }
    BumpStyleState(StyleUpdateScope::Subtree, StyleUpdateReason::Scope);
}

void Control::OnVisualChildrenChanged()
{
    Visual::OnVisualChildrenChanged();
    if (!m_auxiliaryState || !m_auxiliaryState->automationPeer)
        return;
    AutomationPeer& peer = *m_auxiliaryState->automationPeer;
    if (auto* controlPeer = dynamic_cast<ControlAutomationPeer*>(&peer))
        controlPeer->OnOwnerChildrenChanged();
    else
        peer.RaiseStructureChanged();
}

std::shared_ptr<AutomationPeer> Control::GetAutomationPeerOverride()
{
    return nullptr;
}

std::shared_ptr<AutomationPeer> Control::OnCreateAutomationPeer()
{
    return std::make_shared<NoneAutomationPeer>(*this);
}

std::shared_ptr<AutomationPeer> Control::GetAutomationPeer()
{
    VerifyOwnerThread(*this);
    // The override is asked on each call and its answer is not stored, so it wins even over a peer
    // created earlier.
    if (std::shared_ptr<AutomationPeer> peer = GetAutomationPeerOverride())
        return peer;
    AuxiliaryState& state = EnsureAuxiliaryState();
    if (!state.automationPeer) {
        // The new peer is stored only after the null check, so a null result or an exception
        // leaves the slot empty and the next call tries again.
        std::shared_ptr<AutomationPeer> created = OnCreateAutomationPeer();
        if (!created)
            throw std::logic_error("OnCreateAutomationPeer returned null.");
        state.automationPeer = std::move(created);
    }
    return state.automationPeer;
}

// Bring into view

bool Control::BringIntoView()
{
    VerifyOwnerThread(*this);
    const Rect bounds = GetLocalBounds();
    // The rectangle is in the control's own space: bounds of (30, 40, 100, 20) become (0, 0, 100,
    // 20).
    return BringIntoView(Rect::AtOrigin(bounds.GetSize()));
}

bool Control::BringIntoView(const Rect& rect)
{
    VerifyOwnerThread(*this);
    // One hidden element on the way to the root is enough to refuse, and then no event is raised.
    for (const Visual* visual = this; visual != nullptr; visual = visual->GetVisualParent()) {
        if (!visual->GetValue<bool>(IsVisibleProperty()))
            return false;
    }
    RequestBringIntoViewEventArgs args(this, rect);
    RaiseEvent(RequestBringIntoViewEvent(), args);
    // True means that a handler on the bubbling route took the request; without one the answer is
    // false.
    return args.IsHandled();
}

} // namespace Tovalin
