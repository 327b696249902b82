#pragma once

#include "tovalin/properties/Point.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>
#include <memory>

namespace Tovalin {

class AutomationPeer;

// What the automation peer of a top-level window offers beside its own
// element: the window's focused element and the element at a point. Only
// such a peer can be a native window's automation root.
class IAutomationRootProvider {
public:
    virtual ~IAutomationRootProvider() = default;

    // The peer of the window's focused element, or null.
    virtual std::shared_ptr<AutomationPeer> GetFocusedPeer() = 0;
    // The peer of the topmost element at a point in client device-independent pixels, or null.
    virtual std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point point) = 0;
    // Called with the old and the new focused peer whenever the window's focus moves.
    virtual Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> callback) = 0;
};

} // namespace Tovalin
