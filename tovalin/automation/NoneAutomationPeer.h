#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

namespace Tovalin {

// The peer of a control that exposes no role of its own.
class NoneAutomationPeer final : public ControlAutomationPeer {
public:
    explicit NoneAutomationPeer(Control& owner) : ControlAutomationPeer(owner) {}

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return AutomationControlType::None; }
};

} // namespace Tovalin
