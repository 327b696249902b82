/*
 * Holds a popup's state and tells the host about changes while it is open. The popup does not open
 * or close itself: the host flips its state through SetOpenState, then PublishOpenState announces
 * it, and Escape merely asks the host to dismiss it. Setters for placement and dismissal store the
 * value first and then notify the open host, while focus policy and role are locked during that
 * time. Owner, target and pass-through element are held as references that resolve to null once
 * the element is gone.
 */
#include "tovalin/controls/Popup.h"

#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/IOverlayHost.h"
#include "tovalin/tree/RoutedEventArgs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tovalin {

Popup::Popup()
{
    m_presenter = AdoptOwnPresenter(true);
    KeyboardNavigation::SetTabNavigation(*this, KeyboardNavigationMode::Cycle);
    // The bubble route lets an Escape pressed inside the popup's content reach this handler; the
    // direct route covers events raised on the popup alone. The lambda captures this, so the
    // destructor has to reset the subscription.
    m_escapeKeySubscription = SubscribeHandler(
        Control::KeyDownEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(args); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
}

// The presenter leaves the trees before the signal closes, so no callback
// sees a half-torn popup; references go last.
Popup::~Popup()
{
    ReleaseOwnPresenter(m_presenter);
    m_observedVisuals.clear();
    m_passThroughElement.Reset();
    m_escapeKeySubscription.Reset();
    m_closeRequested.DisconnectAll();
    m_placementTarget.Reset();
    m_owner.Reset();
}

const DirectProperty<Popup, bool>& Popup::IsOpenProperty()
{
    static const auto& property
        = *DirectProperty<Popup, bool>::Register("IsOpen", [](const Popup& popup) { return popup.m_isOpen; });
    return property;
}

RoutedEvent<Popup, RoutedEventArgs>* Popup::OpenedEvent()
{
    static auto* const event = RoutedEvent<Popup, RoutedEventArgs>::Register("Popup.Opened", RoutingStrategies::Bubble);
    return event;
}

RoutedEvent<Popup, RoutedEventArgs>* Popup::ClosedEvent()
{
    static auto* const event = RoutedEvent<Popup, RoutedEventArgs>::Register("Popup.Closed", RoutingStrategies::Bubble);
    return event;
}

bool Popup::GetIsOpen(const PropertyObject& object)
{
    const auto& property = IsOpenProperty();
    object.EnsurePropertyApplicable(property);
    return property.GetDirectValue(object).Unbox<bool>();
}

bool Popup::GetIsOpen() const
{
    VerifyOwnerThread(*this);
    return m_isOpen;
}

bool Popup::GetInheritsTransform() const { return GetValue<bool>(InheritsTransformProperty()); }

Subscription Popup::SubscribeCloseRequested(CloseRequestedCallback callback)
{
    return m_closeRequested.Connect(std::move(callback));
}

// The callbacks share one argument object, so a Cancel that is still set after the last of them
// makes the result false. This only reports the answer; closing is up to the caller.
bool Popup::RaiseCloseRequested()
{
    PopupCloseRequestedEventArgs args;
    m_closeRequested.Emit(*this, args);
    return !args.Cancel;
}

// Must run after SetOpenState has flipped the flag, because the old value is taken as its
// opposite. On opening, the flag is already true, so the change goes out as false to true,
// followed by the Opened event.
void Popup::PublishOpenState()
{
    const auto& property = IsOpenProperty();
    ValidateDirectPropertyChange(property, typeid(bool));
    RaiseDirectPropertyChanged(property, ValueBox::Box(!m_isOpen), ValueBox::Box(m_isOpen));
    RoutedEventArgs args;
    RaiseEvent(m_isOpen ? OpenedEvent() : ClosedEvent(), args);
}

// Stores state without raising anything, which lets the caller finish its own work before
// publishing. A closed popup never keeps a host, whatever is passed in. The result is false when
// neither host nor flag changed.
bool Popup::SetOpenState(IOverlayHost* host, bool open) noexcept
{
    IOverlayHost* const storedHost = open ? host : nullptr;
    if (storedHost == m_host && open == m_isOpen)
        return false;
    m_host = storedHost;
    m_isOpen = open;
    return true;
}

Visual* Popup::GetOwner() const noexcept { return dynamic_cast<Visual*>(m_owner.ResolveIfAlive()); }

// Setting the current value again is accepted even while the popup is open, since the comparison
// comes before the check.
void Popup::SetFocusPolicy(std::int32_t policy)
{
    if (policy == m_focusPolicy)
        return;
    if (m_isOpen)
        throw std::logic_error("Popup focus policy cannot change while the popup is open.");
    m_focusPolicy = policy;
}

// Handled even when a close-requested callback keeps the popup open: the key
// was meant for the popup, not for what lies under it.
void Popup::OnKeyDown(RoutedEventArgs& args)
{
    // A popup without a host, or a key other than Escape, leaves the event unhandled so that it
    // can travel on.
    auto* keyArgs = dynamic_cast<KeyboardEventArgs*>(&args);
    if (m_host == nullptr || keyArgs == nullptr || keyArgs->GetKey() != Key::Escape)
        return;
    // The host may close and release the popup.
    const std::shared_ptr<LogicalObject> keepAlive = shared_from_this();
    m_host->DismissPopup(*this);
    args.SetHandled();
}

const AttachedProperty<Popup, Control, bool>& Popup::InheritsTransformProperty()
{
    // The property inherits, so a value set on one control also reaches descendants that set none
    // of their own; the default is false.
    static const auto& property = *AttachedProperty<Popup, Control, bool>::Register(
        "InheritsTransform", StyledPropertyMetadata<bool>(false, PropertyFlags { .Inherits = true }));
    return property;
}

bool Popup::GetInheritsTransform(const Control& control)
{
    return control.GetValue<bool>(InheritsTransformProperty());
}

void Popup::SetInheritsTransform(Control& control, bool value)
{
    control.SetValue<bool>(InheritsTransformProperty(), value);
}

void Popup::SetPlacement(PlacementMode placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    // Invalidates the popup's own arrange; its position within the layer is decided by the host,
    // which therefore needs the separate call below.
    InvalidateArrange();
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopupPlacement(*this);
}

void Popup::SetPlacementAlignment(PopupPlacementAlignment alignment)
{
    const auto value = static_cast<std::int32_t>(alignment);
    // Checked on the number because a cast can produce an enum value outside 0 to 2. It throws
    // before anything is stored.
    if (value < 0 || value > 2)
        throw std::invalid_argument("Invalid popup placement alignment.");
    if (alignment == m_placementAlignment)
        return;
    m_placementAlignment = alignment;
    InvalidateArrange();
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopupPlacement(*this);
}

void Popup::SetPlacementPoint(Point point)
{
    // A NaN coordinate never compares equal, so it always counts as a change.
    if (point.x == m_placementPoint.x && point.y == m_placementPoint.y)
        return;
    m_placementPoint = point;
    InvalidateArrange();
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopupPlacement(*this);
}

void Popup::SetPlacementOffset(Point offset)
{
    if (offset.x == m_placementOffset.x && offset.y == m_placementOffset.y)
        return;
    m_placementOffset = offset;
    InvalidateArrange();
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopupPlacement(*this);
}

Visual* Popup::GetPlacementTarget() const noexcept
{
    return dynamic_cast<Visual*>(m_placementTarget.ResolveIfAlive());
}

// An open popup is hosted for the surface its target (or owner) is on;
// moving the target to another surface would leave it placed against nothing.
void Popup::VerifyTargetStaysOnSurface(const Visual& target) const
{
    const Visual* current = GetPlacementTarget();
    if (current == nullptr)
        current = GetOwner();
    if (current == nullptr)
        return;
    // When the current target or owner has no visual root, there is no surface to compare with and
    // a new target passes.
    IVisualRoot* currentRoot = current->GetVisualRoot();
    if (currentRoot != nullptr && target.GetVisualRoot() != currentRoot)
        throw std::invalid_argument("Open popup placement target must remain on its hosting surface.");
}

// Every check runs before the member is assigned, so a rejected target leaves the old one in
// place. Null clears the target without any check, and placement may then fall back on the owner.
void Popup::SetPlacementTarget(Visual* target)
{
    if (target == GetPlacementTarget())
        return;
    ElementReference captured;
    if (target != nullptr) {
        // A target inside the popup would make its position depend on its own layout.
        if (Visual::IsVisualAncestorOrSelf(this, target))
            throw std::invalid_argument("Popup placement target cannot be the popup or one of its descendants.");
        if (m_isOpen)
            VerifyTargetStaysOnSurface(*target);
        VerifyOwnerThread(*target);
        captured = ElementReference(target);
    }
    m_placementTarget = std::move(captured);
    InvalidateArrange();
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopupTarget(*this);
}

// Only drops the reference: unlike SetPlacementTarget it neither invalidates the arrange nor tells
// the host, so the caller has to see to any new placement.
void Popup::ForgetPlacementTargetWithin(const Visual& subtree) noexcept
{
    const Visual* target = GetPlacementTarget();
    if (target != nullptr && Visual::IsVisualAncestorOrSelf(&subtree, target))
        m_placementTarget.Reset();
}

void Popup::SetRole(PopupRole role)
{
    if (role == m_role)
        return;
    if (m_isOpen)
        throw std::logic_error("Popup role cannot change while the popup is open.");
    m_role = role;
}

// Dismissal settings do not move the popup, so the host gets the general notice and no arrange is
// requested.
void Popup::SetIsLightDismissEnabled(bool enabled)
{
    if (enabled == m_lightDismissEnabled)
        return;
    m_lightDismissEnabled = enabled;
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopups(*this);
}

void Popup::SetOverlayDismissEventPassThrough(bool passThrough)
{
    if (passThrough == m_overlayDismissPassThrough)
        return;
    m_overlayDismissPassThrough = passThrough;
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopups(*this);
}

Visual* Popup::GetOverlayDismissPassThroughElement() const noexcept
{
    return dynamic_cast<Visual*>(m_passThroughElement.ResolveIfAlive());
}

// The thread check comes before the reference is captured, so an element of another thread throws
// and the old one stays.
void Popup::SetOverlayDismissPassThroughElement(Visual* element)
{
    if (element == GetOverlayDismissPassThroughElement())
        return;
    ElementReference captured;
    if (element != nullptr) {
        VerifyOwnerThread(*element);
        captured = ElementReference(element);
    }
    m_passThroughElement = std::move(captured);
    if (IOverlayHost* host = GetOpenHost())
        host->InvalidatePopups(*this);
}

void Popup::SetLightDismissScope(PopupLightDismissScope scope)
{
    VerifyOwnerThread(*this);
    if (scope != PopupLightDismissScope::PopupOnly && scope != PopupLightDismissScope::PopupAndScopeElement)
        throw std::invalid_argument("Invalid popup light-dismiss scope.");
    // The manager reads it when a press arrives, so the host is not told.
    m_lightDismissScope = scope;
}

// Covers values set on the popup as well as inherited ones that reach it. While open, it needs a
// new measure besides the placement; a closed popup has nothing to refresh.
void Popup::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    ContentControl::OnPropertyChanged(args);
    if (args.property != &InheritsTransformProperty())
        return;
    if (IOverlayHost* host = GetOpenHost()) {
        InvalidateMeasure();
        host->InvalidatePopupPlacement(*this);
    }
}

void Popup::Render(DrawingContext& context)
{
    if (m_presenter != nullptr)
        RenderChild(*m_presenter, context);
}

// The desired size is capped only on bounded axes. With 300 available across and unbounded height,
// content wanting 500 by 900 yields 300 by 900. Without a presenter the size is empty.
Size Popup::MeasureOverride(Size available)
{
    if (m_presenter == nullptr)
        return {};
    m_presenter->Measure(available);
    Size desired = m_presenter->GetDesiredSize();
    if (std::isfinite(available.width))
        desired.width = std::min(desired.width, available.width);
    if (std::isfinite(available.height))
        desired.height = std::min(desired.height, available.height);
    return desired;
}

void Popup::ArrangeOverride(const Rect& finalRect)
{
    if (m_presenter != nullptr)
        m_presenter->Arrange(finalRect);
}

Control::ControlThemeKey Popup::GetStyleKey() const
{
    return ControlThemeKey::ForType(typeid(Popup));
}

} // namespace Tovalin
