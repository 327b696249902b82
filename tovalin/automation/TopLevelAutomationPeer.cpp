/*
 * Answers root-level automation questions by asking the top level for a control and resolving that
 * control to its peer. Focus queries and focus notifications both depend on the top level's focus
 * manager, and hit tests do not.
 */
#include "tovalin/automation/TopLevelAutomationPeer.h"

#include "tovalin/controls/AutomationPeerFactories.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/TopLevel.h"

#include <utility>

namespace Tovalin {

TopLevelAutomationPeer::TopLevelAutomationPeer(TopLevel& owner) : ControlAutomationPeer(owner) {}

TopLevel& TopLevelAutomationPeer::RequireTopLevel() const { return static_cast<TopLevel&>(RequireOwner()); }

std::shared_ptr<AutomationPeer> TopLevelAutomationPeer::GetFocusedPeer()
{
    FocusManager* focusManager = RequireTopLevel().GetFocusManager();
    return focusManager != nullptr ? ResolveAutomationPeer(focusManager->GetFocusedElement()) : nullptr;
}

std::shared_ptr<AutomationPeer> TopLevelAutomationPeer::GetPeerFromPoint(Point point)
{
    return ResolveAutomationPeer(RequireTopLevel().HitTest(point));
}

Subscription TopLevelAutomationPeer::SubscribeFocusChanged(
    std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> callback)
{
    FocusManager* focusManager = RequireTopLevel().GetFocusManager();
    // An empty callback is refused here because calling an empty std::function later would throw
    // during a focus change.
    if (focusManager == nullptr || !callback)
        return {};
    // The lambda owns the callback and does not capture this peer. Peers are resolved when focus
    // moves, not when the subscription is made.
    return focusManager->SubscribeFocusChanged([callback = std::move(callback)](Control* oldFocus, Control* newFocus) {
        callback(ResolveAutomationPeer(oldFocus), ResolveAutomationPeer(newFocus));
    });
}

std::shared_ptr<AutomationPeer> CreateTopLevelAutomationPeer(TopLevel& owner)
{
    return std::make_shared<TopLevelAutomationPeer>(owner);
}

} // namespace Tovalin
