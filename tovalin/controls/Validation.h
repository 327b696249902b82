#pragma once

#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/controls/ValidationError.h"

#include <memory>

namespace Tovalin {

class Control;
class PropertyBase;

// Validation of what controls show: code sets a control's result directly,
// next to the errors its registered sources report.
class Validation {
public:
    Validation() = delete;

    // The error set directly on a control, listed before every source's;
    // empty when the control is valid.
    static const AttachedProperty<Validation, Control, std::shared_ptr<const ValidationError>>& ValidationResultProperty();

    // Both set the result as the control's current value.
    static void SetResult(Control& control, std::shared_ptr<const ValidationError> error);
    static void ClearResult(Control& control);

    // Control runs this for every change of its properties; a change of the
    // result validates a control that has a validation state again.
    static void OnControlPropertyChanged(Control& control, const PropertyBase& property);
};

} // namespace Tovalin
