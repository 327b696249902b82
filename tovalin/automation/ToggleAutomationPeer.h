#pragma once

#include "tovalin/automation/ControlAutomationPeer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Tovalin {

class ToggleButton;

// The peer of a toggle button: Toggle clicks the owner, and the toggle state
// follows its IsChecked.
class ToggleAutomationPeer : public ControlAutomationPeer {
public:
    ToggleAutomationPeer(ToggleButton& owner, std::int32_t controlType, std::string_view className);

    std::int32_t GetAutomationControlType() const noexcept { return m_controlType; }
    const std::string& GetClassName() const noexcept { return m_className; }

    // 0 off, 1 on, 2 indeterminate.
    std::int32_t GetToggleState() const;
    void Toggle();

private:
    std::int32_t m_controlType;
    std::string m_className;
};

} // namespace Tovalin
