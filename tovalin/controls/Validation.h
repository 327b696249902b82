#pragma once

#include "tovalin/properties/ValidationError.h"
#include "tovalin/properties/ValidationSourceRegistration.h"
#include "tovalin/properties/AttachedProperty.h"
#include "tovalin/runtime/Subscription.h"

#include <functional>

namespace Tovalin {

class Control;
class PropertyBase;

// Validation of what controls show. A control's results come from its
// attached "ValidationResult", which code sets directly, and from any number
// of registered sources (binding expressions); they are reduced to one
// summary, and listeners hear when it changes. Owner thread of the control,
// except releasing a source.
class Validation {
public:
    using SummaryCallback = std::function<void(const ValidationSummary&)>;

    Validation() = delete;

    // Listed before every source's result.
    static const AttachedProperty<Validation, Control, ValidationResult>& ValidationResultProperty();

    // Both write the result as the control's current value, so a binding or
    // style that supplies it stays in place.
    static void SetResult(Control& control, ValidationResult result);
    static void ClearResult(Control& control);
    // The primary result of the control's summary when it has a validation
    // state, else its attached result.
    static ValidationResult GetResult(Control& control);

    static ValidationSubscription RegisterSource(Control& control);

    // Creates the control's validation state when needed; an empty callback
    // gives an empty subscription and creates nothing.
    static Subscription SubscribeSummaryChanged(Control& control, SummaryCallback callback);
    // Never creates a state: empty when the control has none yet.
    static Subscription TrySubscribeSummaryChanged(Control& control, SummaryCallback callback);

    // Control runs this for every change of its properties; a change of the
    // attached result recomputes a control that has a validation state.
    static void OnControlPropertyChanged(Control& control, const PropertyBase& property);
};

} // namespace Tovalin
