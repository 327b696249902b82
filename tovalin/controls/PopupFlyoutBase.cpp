/*
 * Runs an owned popup through its show and hide cycle. A show records the target, asks the opening
 * handlers, fills the popup with content and settings, and then has the overlay host open it. The
 * outcome comes back through the popup's Opened and Closed events; there the flyout publishes its
 * own open state, so ShowCore and Hide do not. A show that is refused or fails after the target
 * was recorded is rolled back. The open flag lives in the popup alone.
 */
#include "tovalin/controls/PopupFlyoutBase.h"

#include "tovalin/input/IOverlayHost.h"
#include "tovalin/properties/PropertyChangedEventArgs.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/Visual.h"

#include <utility>

namespace Tovalin {

namespace {

bool PopupFlyoutBaseAlignmentIsValid(const PopupPlacementAlignment& alignment)
{
    // An enum with a fixed underlying type can hold any 32-bit integer, so the range is tested: 0
    // to 2 pass, 3 and -1 do not.
    const auto value = static_cast<std::int32_t>(alignment);
    return value >= 0 && value < 3;
}

bool PopupFlyoutBaseScopeIsValid(const PopupLightDismissScope& scope)
{
    const auto value = static_cast<std::int32_t>(scope);
    // Only 0 and 1 name a scope; 2 is already out of range.
    return value >= 0 && value < 2;
}

} // namespace

PopupFlyoutBase::PopupFlyoutBase()
    : m_popup(std::make_shared<Popup>())
{
    m_popup->SetRole(PopupRole::Flyout);
    // The flyout holds the subscriptions, so the handlers never outlive it.
    // Popups opened from the flyout's content bubble their Opened and Closed
    // through this popup; the flyout follows its own popup only.
    constexpr RoutingStrategies phases = RoutingStrategies::Direct | RoutingStrategies::Bubble;
    m_popupSubscriptions.push_back(m_popup->SubscribeHandler(
        Popup::OpenedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            if (args.GetSource() == m_popup.get())
                OnPopupOpened();
        },
        nullptr, phases, false));
    m_popupSubscriptions.push_back(m_popup->SubscribeHandler(
        Popup::ClosedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            if (args.GetSource() == m_popup.get())
                OnPopupClosed();
        },
        nullptr, phases, false));
    m_closeRequestSubscription = m_popup->SubscribeCloseRequested(
        [this](Popup&, PopupCloseRequestedEventArgs& args) { OnPopupCloseRequested(args); });
}

// The handlers go first, so that the forced close below publishes nothing and
// raises no Closed on a flyout that is being destroyed.
PopupFlyoutBase::~PopupFlyoutBase()
{
    m_popupSubscriptions.clear();
    m_closeRequestSubscription.Reset();
    // The host is null while the popup is closed, and then there is nothing to close.
    if (IOverlayHost* host = m_popup->GetHost()) {
        try {
            host->ClosePopup(*m_popup, false);
        } catch (...) {
            // Nothing to report to from a destructor; the popup manager closes
            // the popup with the window.
        }
    }
    // GetPopup hands out shared ownership, so the popup may outlive this reset; with the
    // subscriptions gone it no longer calls into the flyout.
    m_popup.reset();
}

const StyledProperty<PlacementMode>& PopupFlyoutBase::PlacementProperty()
{
    // The local static registers the property on the first call and once only, even when threads
    // race to it. The mode has no validator here, unlike the alignment and the scope.
    static const auto& property = *StyledProperty<PlacementMode>::Register<PopupFlyoutBase>(
        "Placement", StyledPropertyMetadata<PlacementMode>(PlacementMode::Bottom));
    return property;
}

const StyledProperty<PopupPlacementAlignment>& PopupFlyoutBase::PlacementAlignmentProperty()
{
    static const auto& property = *StyledProperty<PopupPlacementAlignment>::Register<PopupFlyoutBase>(
        "PlacementAlignment", StyledPropertyMetadata<PopupPlacementAlignment>(PopupPlacementAlignment::Start)
                                  .SetValidator(&PopupFlyoutBaseAlignmentIsValid));
    return property;
}

const StyledProperty<Point>& PopupFlyoutBase::PlacementOffsetProperty()
{
    static const auto& property
        = *StyledProperty<Point>::Register<PopupFlyoutBase>("PlacementOffset", StyledPropertyMetadata<Point>(Point {}));
    return property;
}

const StyledProperty<PopupLightDismissScope>& PopupFlyoutBase::LightDismissScopeProperty()
{
    static const auto& property = *StyledProperty<PopupLightDismissScope>::Register<PopupFlyoutBase>(
        "LightDismissScope", StyledPropertyMetadata<PopupLightDismissScope>(PopupLightDismissScope::PopupOnly)
                                 .SetValidator(&PopupFlyoutBaseScopeIsValid));
    return property;
}

const StyledProperty<bool>& PopupFlyoutBase::IsLightDismissEnabledProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<PopupFlyoutBase>(
        "IsLightDismissEnabled", StyledPropertyMetadata<bool>(true));
    return property;
}

const StyledProperty<bool>& PopupFlyoutBase::IsOverlayDismissEventPassThroughEnabledProperty()
{
    static const auto& property = *StyledProperty<bool>::Register<PopupFlyoutBase>(
        "IsOverlayDismissEventPassThroughEnabled", StyledPropertyMetadata<bool>(false));
    return property;
}

PlacementMode PopupFlyoutBase::GetPlacement() const { return GetValue<PlacementMode>(PlacementProperty()); }

void PopupFlyoutBase::SetPlacement(PlacementMode placement) { SetValue(PlacementProperty(), placement); }

PopupPlacementAlignment PopupFlyoutBase::GetPlacementAlignment() const
{
    return GetValue<PopupPlacementAlignment>(PlacementAlignmentProperty());
}

void PopupFlyoutBase::SetPlacementAlignment(PopupPlacementAlignment alignment)
{
    SetValue(PlacementAlignmentProperty(), alignment);
}

Point PopupFlyoutBase::GetPlacementOffset() const { return GetValue<Point>(PlacementOffsetProperty()); }

void PopupFlyoutBase::SetPlacementOffset(Point offset) { SetValue(PlacementOffsetProperty(), offset); }

PopupLightDismissScope PopupFlyoutBase::GetLightDismissScope() const
{
    return GetValue<PopupLightDismissScope>(LightDismissScopeProperty());
}

void PopupFlyoutBase::SetLightDismissScope(PopupLightDismissScope scope) { SetValue(LightDismissScopeProperty(), scope); }

bool PopupFlyoutBase::GetIsLightDismissEnabled() const { return GetValue<bool>(IsLightDismissEnabledProperty()); }

void PopupFlyoutBase::SetIsLightDismissEnabled(bool enabled) { SetValue(IsLightDismissEnabledProperty(), enabled); }

bool PopupFlyoutBase::GetIsOverlayDismissEventPassThroughEnabled() const
{
    return GetValue<bool>(IsOverlayDismissEventPassThroughEnabledProperty());
}

void PopupFlyoutBase::SetIsOverlayDismissEventPassThroughEnabled(bool enabled)
{
    SetValue(IsOverlayDismissEventPassThroughEnabledProperty(), enabled);
}

bool PopupFlyoutBase::ShowAt(IOverlayHost& host, Visual* target, Point point)
{
    // The flag, not the point's value, selects pointer placement, so 0,0 is a usable point.
    return ShowCore(host, target, point, true);
}

bool PopupFlyoutBase::ShowAt(IOverlayHost& host, Visual* target) { return ShowCore(host, target, Point {}, false); }

bool PopupFlyoutBase::ShowCore(IOverlayHost& host, Visual* target, Point point, bool atPoint)
{
    // An Opening or Closed handler may drop the owner's last reference.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    if (IsPopupOpen()) {
        // Showing again at the current target leaves the flyout open and returns false. A null
        // target never counts as the same one, so a show without a target closes and reopens.
        if (target != nullptr && target == GetTarget())
            return false;
        // The close has to come before the new target is set, because OnPopupClosed clears the
        // target and the root.
        Hide(false);
    }
    // Root and target are in place before Opening is raised, so its handlers already find the new
    // target.
    SetExpressionTargetRoot(host.GetDispatcherOwner());
    SetTarget(target);
    try {
        // A false answer calls the show off before a presenter is created.
        if (!RaiseOpening()) {
            AbandonShow();
            return false;
        }
        // Presenter and settings are read after Opening, so changes made by its handlers count for
        // this show. The copying is needed because OnPropertyChanged passes nothing on while the
        // popup is closed.
        UpdatePresenter();
        m_popup->SetIsLightDismissEnabled(GetIsLightDismissEnabled());
        m_popup->SetLightDismissScope(GetLightDismissScope());
        m_popup->SetOverlayDismissEventPassThrough(GetIsOverlayDismissEventPassThroughEnabled());
        m_popup->SetPlacementTarget(target);
        if (atPoint) {
            m_popup->SetPlacement(PlacementMode::Pointer);
            // The popup is reused between shows and keeps its old offset. After a show with
            // PlacementOffset 0,8 that offset would still apply to the point here.
            m_popup->SetPlacementOffset(Point {});
            m_popup->SetPlacementPoint(point);
        } else {
            m_popup->SetPlacement(GetPlacement());
            m_popup->SetPlacementAlignment(GetPlacementAlignment());
            m_popup->SetPlacementOffset(GetPlacementOffset());
        }
        // Without a target the host's window becomes the owner.
        LogicalObject* const owner = target != nullptr ? target : host.AsWindow();
        // The host's answer alone is not enough: an Opened handler may already have hidden the
        // flyout, so the open flag is read again.
        if (host.OpenPopup(std::shared_ptr<Popup>(m_popup), owner) && m_popup->GetIsOpen())
            return true;
    } catch (...) {
        // Rolls back before rethrowing, so an exception leaves no target or root behind.
        AbandonShow();
        throw;
    }
    AbandonShow();
    return false;
}

// Undoes the target and root that ShowCore set, on the popup as well as on the flyout. The
// presenter stays in the popup until the next UpdatePresenter keeps, replaces or clears it.
void PopupFlyoutBase::AbandonShow()
{
    m_popup->SetPlacementTarget(nullptr);
    SetTarget(nullptr);
    SetExpressionTargetRoot(nullptr);
}

// True only when an open popup ended up closed. It is false when the popup was not open, had no
// host, or is still open after the call, as when a closing handler refused.
bool PopupFlyoutBase::Hide(bool closeRequest)
{
    if (!IsPopupOpen())
        return false;
    IOverlayHost* host = m_popup->GetHost();
    if (host == nullptr)
        return false;
    // A Closed handler may drop the last reference to the flyout, and m_popup is still read after
    // the close.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    host->ClosePopup(*m_popup, closeRequest);
    return !m_popup->GetIsOpen();
}

// Passes the close on as a request, which closing handlers can refuse; Hide(false) is the forced
// form.
bool PopupFlyoutBase::TryHide() { return Hide(true); }

bool PopupFlyoutBase::IsPopupOpen() const { return m_popup != nullptr && m_popup->GetIsOpen(); }

PlacementMode PopupFlyoutBase::GetActualPlacement() const { return m_popup->GetActualPlacement(); }

void PopupFlyoutBase::SetLightDismissScopeElement(Visual* element)
{
    m_popup->SetOverlayDismissPassThroughElement(element);
}

void PopupFlyoutBase::UpdatePresenter()
{
    std::shared_ptr<Visual> presenter = CreatePresenter();
    // Without a presenter the popup is emptied, so content from an earlier show does not stay in
    // it.
    if (presenter == nullptr) {
        m_popup->ClearContent();
        return;
    }
    // A subclass may return the same visual each time; it is then left in place instead of being
    // set again.
    if (m_popup->GetContent().GetElement() == presenter)
        return;
    m_popup->SetContent(ContentValue(std::move(presenter)));
}

// Replaces the Flyout role given in the constructor.
void PopupFlyoutBase::SetPopupRole(PopupRole role) { m_popup->SetRole(role); }

void PopupFlyoutBase::OnPopupOpened()
{
    // Keeps the flyout alive should a handler of the IsOpen change release it before Opened is
    // raised.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    PublishIsOpenChanged(false, true);
    RaiseOpened();
}

void PopupFlyoutBase::OnPopupClosed()
{
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    PublishIsOpenChanged(true, false);
    // Cleared before Closed is raised: a handler that shows the flyout again sets a new target,
    // which clearing afterwards would wipe out.
    SetTarget(nullptr);
    RaiseClosed();
    // A Closed handler may have shown the flyout again; that showing owns the root now.
    if (!IsPopupOpen())
        SetExpressionTargetRoot(nullptr);
}

void PopupFlyoutBase::OnPopupCloseRequested(PopupCloseRequestedEventArgs& args)
{
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    // The two answers are opposites: RaiseClosing returning false becomes Cancel = true, which
    // keeps the popup open.
    args.Cancel = !RaiseClosing();
}

void PopupFlyoutBase::OnPropertyChanged(const PropertyChangedEventArgs& args)
{
    FlyoutBase::OnPropertyChanged(args);
    // A closed popup needs no update, since ShowCore copies the settings on the next show.
    if (!IsPopupOpen())
        return;
    // Placement changes are passed on only while the popup has a living target. One shown without
    // a target, or whose target died, keeps the placement it has. The light-dismiss settings
    // further down do not depend on a target and are passed on regardless.
    const bool hasTarget = m_popup->GetPlacementTarget() != nullptr;
    if (args.property == &PlacementProperty()) {
        if (hasTarget)
            m_popup->SetPlacement(GetPlacement());
    } else if (args.property == &PlacementAlignmentProperty()) {
        if (hasTarget)
            m_popup->SetPlacementAlignment(GetPlacementAlignment());
    } else if (args.property == &PlacementOffsetProperty()) {
        if (hasTarget)
            m_popup->SetPlacementOffset(GetPlacementOffset());
    } else if (args.property == &IsLightDismissEnabledProperty()) {
        m_popup->SetIsLightDismissEnabled(GetIsLightDismissEnabled());
    } else if (args.property == &LightDismissScopeProperty()) {
        m_popup->SetLightDismissScope(GetLightDismissScope());
    } else if (args.property == &IsOverlayDismissEventPassThroughEnabledProperty()) {
        m_popup->SetOverlayDismissEventPassThrough(GetIsOverlayDismissEventPassThroughEnabled());
    }
}

} // namespace Tovalin
