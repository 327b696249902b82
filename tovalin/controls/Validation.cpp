/*
 * Writes, reads and observes the validation results of a control. The attached property holds the
 * result set directly, while ValidationStorage keeps a per-control state that merges it with
 * registered sources. A write to that property comes back through OnControlPropertyChanged, which
 * makes an existing state recompute. Registering a source or subscribing creates the state;
 * reading a result and the Try variant only look it up.
 */
#include "tovalin/controls/Validation.h"

#include "tovalin/controls/Control.h"
#include "tovalin/controls/ValidationState.h"

#include <utility>

namespace Tovalin {

const AttachedProperty<Validation, Control, ValidationResult>& Validation::ValidationResultProperty()
{
    static const auto* property = AttachedProperty<Validation, Control, ValidationResult>::Register(
        "ValidationResult", StyledPropertyMetadata<ValidationResult>());
    return *property;
}

void Validation::SetResult(Control& control, ValidationResult result)
{
    control.SetCurrentValue(ValidationResultProperty(), ValueBox::Box(std::move(result)));
}

void Validation::ClearResult(Control& control)
{
    SetResult(control, ValidationResult());
}

ValidationResult Validation::GetResult(Control& control)
{
    // The state's summary also covers the attached result, so the property is read directly only
    // when there is no state to ask.
    if (const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control))
        return state->GetSummary().GetPrimaryResult();
    return control.GetValue<ValidationResult>(ValidationResultProperty());
}

ValidationSubscription Validation::RegisterSource(Control& control)
{
    ValidationStorage::StatePointer state = ValidationStorage::GetOrCreateState(control);
    state->VerifyTarget();
    // The id has to be taken first, because the next line moves the state pointer away.
    const std::uint64_t id = state->AddSource();
    return ValidationSubscription(std::move(state), id);
}

Subscription Validation::SubscribeSummaryChanged(Control& control, SummaryCallback callback)
{
    if (!callback)
        return {};
    return ValidationStorage::GetOrCreateState(control)->SubscribeSummaryChanged(std::move(callback));
}

Subscription Validation::TrySubscribeSummaryChanged(Control& control, SummaryCallback callback)
{
    if (!callback)
        return {};
    const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control);
    if (!state)
        return {};
    return state->SubscribeSummaryChanged(std::move(callback));
}

void Validation::OnControlPropertyChanged(Control& control, const PropertyBase& property)
{
    // Compared by address, which works because the accessor returns the same static instance on
    // every call.
    if (&property != &ValidationResultProperty())
        return;
    if (const ValidationStorage::StatePointer state = ValidationStorage::TryGetState(control))
        state->OnAttachedResultChanged();
}

} // namespace Tovalin
