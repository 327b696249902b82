/*
 * Turns a message key and its placeholder values into a live binding on a property. The two
 * factories differ only in the arguments they attach, none or the application's support arguments;
 * the binding step then moves key and arguments into a localized expression.
 */
#include "app/windows/LocalizedText.h"

#include "app/shell/InkApplication.h"

#include "tovalin/properties/ExpressionHandle.h"
#include "tovalin/properties/PropertyObject.h"
#include "tovalin/services/localization/LocalizedExpression.h"

#include <utility>

namespace Scrivlet {

LocalizedText::LocalizedText(std::string key, Tovalin::MessageArguments arguments)
    : key(std::move(key))
    , arguments(std::move(arguments))
{
}

LocalizedText MakeLocalizedText(std::string key)
{
    return LocalizedText(std::move(key), {});
}

LocalizedText MakeSupportLocalizedText(std::string key)
{
    return LocalizedText(std::move(key), InkApplication::SupportArguments());
}

void BindLocalizedText(Tovalin::PropertyObject& element, const Tovalin::PropertyBase& property, LocalizedText&& text,
    Tovalin::ValueSource layer)
{
    // Filled in by AttachExpression as an out parameter, so it has to be declared first.
    Tovalin::ExpressionHandle handle;
    element.AttachExpression(property,
        Tovalin::LocalizedExpression::Create(std::move(text.key), std::move(text.arguments)), layer,
        Tovalin::ValueKind::Default, {}, handle);
    // The expression stays attached until the property's value at this layer is replaced.
    handle.Reset();
}

} // namespace Scrivlet
