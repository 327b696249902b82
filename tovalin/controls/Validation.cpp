#include "tovalin/controls/Validation.h"

#include "tovalin/controls/Control.h"

#include <utility>

namespace Tovalin {

using ValidationErrorPointer = std::shared_ptr<const ValidationError>;

const AttachedProperty<Validation, Control, ValidationErrorPointer>& Validation::ValidationResultProperty()
{
    static const auto* property = AttachedProperty<Validation, Control, ValidationErrorPointer>::Register(
        "ValidationResult", StyledPropertyMetadata<ValidationErrorPointer>());
    return *property;
}

void Validation::SetResult(Control& control, ValidationErrorPointer error)
{
    control.SetCurrentValue(ValidationResultProperty(), ValueBox::Box(std::move(error)));
}

void Validation::ClearResult(Control& control)
{
    SetResult(control, nullptr);
}

void Validation::OnControlPropertyChanged(Control& control, const PropertyBase& property)
{
    if (&property != &ValidationResultProperty())
        return;
    const std::shared_ptr<ValidationState> state = control.GetValidationState();
    if (!state)
        return;
    state->Revalidate();
}

} // namespace Tovalin
