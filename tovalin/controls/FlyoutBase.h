#pragma once

#include "tovalin/controls/IContextFlyout.h"
#include "tovalin/properties/DirectProperty.h"
#include "tovalin/properties/Point.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/runtime/Signal.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>
#include <memory>

namespace Tovalin {

class IOverlayHost;
class Visual;

// Handed to the Opening and Closing handlers; setting Cancel stops the
// opening or the close.
struct FlyoutOpeningEventArgs {
    bool Cancel = false;
};

struct FlyoutClosingEventArgs {
    bool Cancel = false;
};

// Transient content shown next to a target element in a popup of the
// target's window. A flyout lives beside the controls that use it, outside
// the element tree, so one flyout can serve several targets over its life.
// This class keeps what every flyout shares (the open state, the last
// target, four signals and the public ShowAt forms); subclasses implement
// showing and hiding. Owner thread only.
class FlyoutBase : public PropertyObject, public IContextFlyout, public std::enable_shared_from_this<FlyoutBase> {
public:
    using FlyoutCallback = std::function<void(FlyoutBase&)>;

    FlyoutBase();
    ~FlyoutBase() override;

    // Both read-only and never stored: IsOpen asks IsPopupOpen, Target the
    // weak reference.
    static const DirectProperty<FlyoutBase, bool>& IsOpenProperty();
    static const DirectProperty<FlyoutBase, Visual*>& TargetProperty();

    bool GetIsOpen() const;
    // The element the flyout was last shown for; null once that element is gone.
    Visual* GetTarget() const override;

    // Shows the flyout in the window of the target, placed against it; false,
    // with nothing changed, when the target is in no window.
    bool ShowAt(Visual& target);
    // The same, anchored at the point in the coordinates of the target's root.
    bool ShowAt(Visual& target, const Point& point) override;

    // The callback runs after each opening or closing; ending the
    // subscription disconnects it.
    Subscription SubscribeOpened(FlyoutCallback callback);
    Subscription SubscribeClosed(FlyoutCallback callback);

    // IContextFlyout
    bool IsOpen() const override;

    // The show and hide protocol of subclasses.
    // Closes an open flyout; with closeRequest set the Closing handlers may
    // refuse. True when it was open and is now closed.
    bool Hide(bool closeRequest) override = 0;
    // Hide with the request flag set.
    virtual bool TryHide() = 0;
    virtual bool ShowAt(IOverlayHost& host, Visual* target, Point point) = 0;
    virtual bool ShowAt(IOverlayHost& host, Visual* target) = 0;
    virtual bool IsPopupOpen() const = 0;

    std::weak_ptr<PropertyObject> WeakSelf() override;

    // Raised before the flyout opens and when a close is requested (both
    // cancellable), and after it opened or closed.
    Signal<FlyoutBase&, FlyoutOpeningEventArgs&> Opening;
    Signal<FlyoutBase&> Opened;
    Signal<FlyoutBase&, FlyoutClosingEventArgs&> Closing;
    Signal<FlyoutBase&> Closed;

protected:
    // Publishes a change of Target unless the element already is the target.
    void SetTarget(Visual* target);
    // Subclasses call it when their popup really opened or closed.
    void PublishIsOpenChanged(bool oldValue, bool newValue);
    // True when no handler cancelled.
    bool RaiseOpening();
    bool RaiseClosing();
    void RaiseOpened();
    void RaiseClosed();

private:
    Visual* m_target = nullptr;
    std::weak_ptr<void> m_targetLifetime;
};

} // namespace Tovalin
