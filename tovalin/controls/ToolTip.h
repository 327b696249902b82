#pragma once

#include "tovalin/controls/ContentControl.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/properties/AttachedProperty.h"

#include <memory>
#include <string>

namespace Tovalin {

class AutomationPeer;

// The control a tooltip popup shows; its Content is the tip of the control
// the pointer or keyboard focus rests on. Any control gets a tooltip by
// carrying the attached property Tip; the window's ToolTipService does the
// rest.
class ToolTip : public ContentControl {
public:
    ToolTip();
    ~ToolTip() override;

    // Reading TipProperty the first time installs the tooltip class handlers.
    static const AttachedProperty<ToolTip, Control, ContentValue>& TipProperty();
    static const AttachedProperty<ToolTip, Control, PlacementMode>& PlacementProperty();
    // Milliseconds; negative values fail validation.
    static const AttachedProperty<ToolTip, Control, int>& InitialShowDelayProperty();
    // Milliseconds; 0 keeps the tooltip open until something else hides it.
    static const AttachedProperty<ToolTip, Control, int>& ShowDurationProperty();

    static ContentValue GetTip(const Control& control);
    static void SetTip(Control& control, ContentValue value);
    static PlacementMode GetPlacement(const Control& control);
    static void SetPlacement(Control& control, PlacementMode mode);
    static int GetInitialShowDelay(const Control& control);
    // A negative delay is stored as 0.
    static void SetInitialShowDelay(Control& control, int milliseconds);
    static int GetShowDuration(const Control& control);

    // "Tovalin::ToolTip." and the simple name; refuses an empty name.
    static std::string QualifiedPropertyName(const char* simpleName);

protected:
    ControlThemeKey GetStyleKey() const override;
    std::shared_ptr<AutomationPeer> OnCreateAutomationPeer() override;
};

} // namespace Tovalin
