#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

namespace Tovalin {

// The peer of a control that exposes no role of its own: outside both
// automation views unless its "AccessibilityView" puts it in.
class NoneAutomationPeer final : public ControlAutomationPeer {
public:
    explicit NoneAutomationPeer(Control& owner) : ControlAutomationPeer(owner) {}

protected:
    AutomationControlType GetAutomationControlTypeCore() const override { return AutomationControlType::None; }
    bool IsContentElementCore() const override { return false; }
    bool IsControlElementCore() const override { return false; }
};

} // namespace Tovalin
