/*
 * Gathers the failure side of bindings: fixed reason texts, helpers that throw, and the step that
 * hands a validation result to its subscription. The exception type separates the cases:
 * invalid_argument for a binding set up wrongly, logic_error for a read-only path, and
 * BindingValidationError for a rejected value.
 */
#include "tovalin/properties/BindingExpression.h"

#include <stdexcept>

namespace Tovalin::Detail {

const char* const BindingSourceUnavailableReason = "Binding source is unavailable or has the wrong type.";
const char* const BindingSourceGoneReason = "Binding source is no longer available.";
const char* const BindingTargetTypeMismatchReason = "Target value type does not match the binding path.";
const char* const BindingGetterUnknownErrorReason = "Binding getter failed with an unknown error.";
const char* const BindingSetterUnknownErrorReason = "Binding setter failed with an unknown error.";
const char* const BindingValidatorUnknownErrorReason = "Binding validator failed with an unknown error.";

void ThrowAncestorLevelTooLow()
{
    throw std::invalid_argument("Binding::FromAncestor level must be at least one.");
}

void ThrowSourceWritingBindingNotWritable()
{
    throw std::invalid_argument("A source-writing binding requires a writable BindingPath and back converter.");
}

void ThrowSourceWritingBindingNotLocal()
{
    throw std::invalid_argument("Source-writing bindings are only supported at the Local value layer.");
}

void ThrowBindingPathReadOnly()
{
    throw std::logic_error("BindingPath is read-only.");
}

void ThrowBindingTargetValueRejected()
{
    throw BindingValidationError("Binding target value failed property validation.");
}

// The subscription is the caller's, taken by reference, so one registered here on a first failure
// is reused by later calls.
void SetBindingValidationResult(const ExpressionContext& context, ValidationSubscription& subscription,
    ValidationResult result)
{
    if (result.IsValid()) {
        // A valid result clears an existing subscription but never registers one.
        if (subscription)
            subscription.Clear();
        return;
    }
    if (!subscription)
        subscription = Internal::FrameworkExpressionServices::RegisterValidationSource(context);
    // Tested again because registration can leave it empty; the result is then dropped.
    if (subscription)
        subscription.SetResult(std::move(result));
}

} // namespace Tovalin::Detail
