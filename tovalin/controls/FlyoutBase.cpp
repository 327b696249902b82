/*
 * Holds the state and notifications that flyouts share, leaving the popup itself to subclasses.
 * The public ShowAt forms find the overlay host of the target's window and pass it to the
 * subclass's ShowAt. The protected functions are the subclass's tools for recording the target,
 * publishing changes and raising the four signals. Whether the flyout is open is not stored here
 * but asked of IsPopupOpen.
 */
#include "tovalin/controls/FlyoutBase.h"

#include "tovalin/input/IOverlayHost.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/tree/PreparedDirectPropertyChange.h"
#include "tovalin/tree/Visual.h"

#include <utility>

namespace Tovalin {

FlyoutBase::FlyoutBase() = default;

// The signals go with the flyout without being raised; a subclass closes
// its popup before this runs.
FlyoutBase::~FlyoutBase() = default;

const DirectProperty<FlyoutBase, bool>& FlyoutBase::IsOpenProperty()
{
    static const auto& property = *DirectProperty<FlyoutBase, bool>::Register(
        "IsOpen", [](const FlyoutBase& flyout) { return flyout.IsPopupOpen(); });
    return property;
}

const DirectProperty<FlyoutBase, Visual*>& FlyoutBase::TargetProperty()
{
    static const auto& property = *DirectProperty<FlyoutBase, Visual*>::Register(
        "Target", [](const FlyoutBase& flyout) { return flyout.GetTarget(); });
    return property;
}

bool FlyoutBase::GetIsOpen() const
{
    EnsurePropertyApplicable(IsOpenProperty());
    return IsPopupOpen();
}

bool FlyoutBase::IsOpen() const { return GetIsOpen(); }

Visual* FlyoutBase::GetTarget() const
{
    VerifyOwnerThread(*this);
    // The raw pointer counts only while its lifetime token is alive. Without a target the token is
    // empty, which also reads as expired.
    return m_targetLifetime.expired() ? nullptr : m_target;
}

bool FlyoutBase::ShowAt(Visual& target)
{
    IOverlayHost* host = VisualTree::GetOverlayHost(&target);
    if (host == nullptr)
        return false;
    // An Opening or Closed handler may drop the owner's last reference.
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    return ShowAt(*host, &target);
}

bool FlyoutBase::ShowAt(Visual& target, const Point& point)
{
    IOverlayHost* host = VisualTree::GetOverlayHost(&target);
    if (host == nullptr)
        return false;
    const std::shared_ptr<FlyoutBase> self = weak_from_this().lock();
    return ShowAt(*host, &target, point);
}

Subscription FlyoutBase::SubscribeOpened(FlyoutCallback callback) { return Opened.Connect(std::move(callback)); }

Subscription FlyoutBase::SubscribeClosed(FlyoutCallback callback) { return Closed.Connect(std::move(callback)); }

std::weak_ptr<PropertyObject> FlyoutBase::WeakSelf() { return weak_from_this(); }

void FlyoutBase::SetTarget(Visual* target)
{
    // A target that has died reads as null here, so a new element at the same address is still
    // seen as a change.
    Visual* const current = GetTarget();
    if (target == current)
        return;
    if (target != nullptr)
        VerifyOwnerThread(*target);
    // Prepared before the fields change and published after both are set, so a handler that calls
    // GetTarget already sees the new element.
    PreparedDirectPropertyChange<Visual*> change(*this, TargetProperty());
    m_target = target;
    m_targetLifetime = target != nullptr ? target->GetWeakLifetime() : std::weak_ptr<void>();
    change.Publish(current, target);
}

void FlyoutBase::PublishIsOpenChanged(bool oldValue, bool newValue)
{
    // IsPopupOpen must already return newValue at this point, because handlers that read IsOpen
    // are answered from there.
    PreparedDirectPropertyChange<bool> change(*this, IsOpenProperty());
    change.Publish(oldValue, newValue);
}

bool FlyoutBase::RaiseOpening()
{
    FlyoutOpeningEventArgs args;
    // The handlers share one args object, so what counts is the value of Cancel after the last of
    // them has run.
    Opening.Emit(*this, args);
    return !args.Cancel;
}

bool FlyoutBase::RaiseClosing()
{
    FlyoutClosingEventArgs args;
    Closing.Emit(*this, args);
    return !args.Cancel;
}

void FlyoutBase::RaiseOpened() { Opened.Emit(*this); }

void FlyoutBase::RaiseClosed() { Closed.Emit(*this); }

} // namespace Tovalin
