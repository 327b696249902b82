#pragma once

#include "tovalin/automation/AutomationControlType.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace Tovalin {

class AutomationPeer;
class Control;
class RangeBase;
class ScrollViewer;
class ToggleButton;

// The peers controls create for themselves. Controls rank below the peers
// (a peer reads its owner's properties), so they reach them only through these
// factories, which name the controls without including them.

// A button-like control: the invoke pattern clicks the owner.
std::shared_ptr<AutomationPeer> CreateInvokeAutomationPeer(
    Control& owner, AutomationControlType controlType, std::string_view className);

// A toggle button: the toggle pattern clicks the owner and reports IsChecked.
std::shared_ptr<AutomationPeer> CreateToggleAutomationPeer(
    ToggleButton& owner, AutomationControlType controlType, std::string_view className);

// A range control: the range-value pattern reads and sets Value.
std::shared_ptr<AutomationPeer> CreateRangeAutomationPeer(
    RangeBase& owner, AutomationControlType controlType, std::string_view className, bool readOnly);

// A scroll viewer: the scroll pattern drives its offset.
std::shared_ptr<AutomationPeer> CreateScrollViewerAutomationPeer(ScrollViewer& owner);

} // namespace Tovalin
