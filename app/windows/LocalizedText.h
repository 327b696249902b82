#pragma once

#include "tovalin/properties/ValueSource.h"
#include "tovalin/runtime/MessageArguments.h"

#include <string>

namespace Tovalin {
class PropertyBase;
class PropertyObject;
} // namespace Tovalin

namespace Scrivlet {

// What a localized text element shows: a message key and the values of its
// named placeholders.
struct LocalizedText {
    LocalizedText(std::string key, Tovalin::MessageArguments arguments);

    std::string key;
    Tovalin::MessageArguments arguments;
};

LocalizedText MakeLocalizedText(std::string key);
// With a copy of the application's support arguments ("supportEmail", ...).
LocalizedText MakeSupportLocalizedText(std::string key);

// From now on the property holds the translation of the text's key and
// follows every change of the interface language. The text is consumed.
void BindLocalizedText(Tovalin::PropertyObject& element, const Tovalin::PropertyBase& property, LocalizedText&& text,
    Tovalin::ValueSource layer = Tovalin::ValueSource::Local);

} // namespace Scrivlet
