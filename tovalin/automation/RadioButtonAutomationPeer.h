#pragma once

#include "tovalin/automation/ToggleAutomationPeer.h"

namespace Tovalin {

class RadioButton;

// The peer of a radio button: the toggle pattern of a toggle button, as a
// radio button named "RadioButton".
class RadioButtonAutomationPeer : public ToggleAutomationPeer {
public:

    explicit RadioButtonAutomationPeer(RadioButton& owner);
};

} // namespace Tovalin
