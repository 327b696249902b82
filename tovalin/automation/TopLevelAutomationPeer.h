#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"
#include "tovalin/automation/IAutomationRootProvider.h"

namespace Tovalin {

class TopLevel;

// The peer of a window or popup root: a window element that also answers
// for the window's focused element and the element under a point, as the
// root of a native window's automation tree.
class TopLevelAutomationPeer final : public ControlAutomationPeer, public IAutomationRootProvider {
public:
    explicit TopLevelAutomationPeer(TopLevel& owner);

    std::shared_ptr<AutomationPeer> GetFocusedPeer() override;
    std::shared_ptr<AutomationPeer> GetPeerFromPoint(Point point) override;
    Subscription SubscribeFocusChanged(
        std::function<void(std::shared_ptr<AutomationPeer>, std::shared_ptr<AutomationPeer>)> callback) override;

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return AutomationControlType::Window; }
    std::string GetClassNameCore() const override { return "Window"; }

private:
    TopLevel& RequireTopLevel() const;
};

} // namespace Tovalin
