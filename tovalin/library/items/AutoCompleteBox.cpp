/*
 * Keeps the control's state in styled properties, which a template can bind to; the accessors are
 * thin wrappers that hold no copy of their own. Each property is registered on the first call of
 * its function and the same object is returned from then on, so code may compare properties by
 * address.
 */
#include "tovalin/library/items/AutoCompleteBox.h"

#include <limits>
#include <utility>

namespace Tovalin {

AutoCompleteBox::AutoCompleteBox() = default;

// Detaching here, rather than leaving it to a base destructor, means that virtual calls made on
// the way still reach this class's overrides.
AutoCompleteBox::~AutoCompleteBox() { DetachTemplate(); }

const StyledProperty<std::string>& AutoCompleteBox::TextProperty()
{
    // Text spells out its flags because it also sets a default binding mode, which the other
    // properties here do not.
    static const auto& property = *StyledProperty<std::string>::Register<AutoCompleteBox>("Text",
        StyledPropertyMetadata<std::string>(
            std::string {}, PropertyFlags { .AffectsMeasure = true, .AffectsRender = true, .DefaultBindingMode = 1 }));
    return property;
}

const StyledProperty<std::string>& AutoCompleteBox::PlaceholderTextProperty()
{
    static const auto& property = *StyledProperty<std::string>::Register<AutoCompleteBox>(
        "PlaceholderText", StyledPropertyMetadata<std::string>(std::string {}, MeasureAndRenderFlags));
    return property;
}

const StyledProperty<ContentValue>& AutoCompleteBox::NoResultsContentProperty()
{
    // The default is string data, not an element, so the metadata shared by the whole class holds
    // no visual.
    static const auto& property = *StyledProperty<ContentValue>::Register<AutoCompleteBox>("NoResultsContent",
        StyledPropertyMetadata<ContentValue>(ContentValue::FromData(std::string("No results found")), MeasureAndRenderFlags));
    return property;
}

const StyledProperty<double>& AutoCompleteBox::MaxDropDownHeightProperty()
{
    // NaN compares false, so it passes unchanged.
    static const auto& property = *StyledProperty<double>::Register<AutoCompleteBox>("MaxDropDownHeight",
        StyledPropertyMetadata<double>(504.0, MeasureAndRenderFlags).SetCoercer([](const PropertyObject&, double value) {
            // Corrects a bad value instead of refusing it: -20 becomes 0, while 300 and positive
            // infinity stay as they are.
            return value < 0.0 ? 0.0 : value;
        }));
    return property;
}

const StyledProperty<double>& AutoCompleteBox::DropDownContentWidthProperty()
{
    // Registered as read-only, hence a getter without a setter. Callers must test the default with
    // std::isnan, because NaN compares unequal even to itself.
    static const auto& property = *StyledProperty<double>::RegisterReadOnly<AutoCompleteBox>(
        "DropDownContentWidth", StyledPropertyMetadata<double>(std::numeric_limits<double>::quiet_NaN()));
    return property;
}

std::string AutoCompleteBox::GetText() const { return GetValue<std::string>(TextProperty()); }
void AutoCompleteBox::SetText(std::string value) { SetValue(TextProperty(), std::move(value)); }
std::string AutoCompleteBox::GetPlaceholderText() const { return GetValue<std::string>(PlaceholderTextProperty()); }
void AutoCompleteBox::SetPlaceholderText(std::string value) { SetValue(PlaceholderTextProperty(), std::move(value)); }
ContentValue AutoCompleteBox::GetNoResultsContent() const { return GetValue<ContentValue>(NoResultsContentProperty()); }
void AutoCompleteBox::SetNoResultsContent(ContentValue value) { SetValue(NoResultsContentProperty(), std::move(value)); }
double AutoCompleteBox::GetMaxDropDownHeight() const { return GetValue<double>(MaxDropDownHeightProperty()); }
void AutoCompleteBox::SetMaxDropDownHeight(double value) { SetValue(MaxDropDownHeightProperty(), value); }
double AutoCompleteBox::GetDropDownContentWidth() const { return GetValue<double>(DropDownContentWidthProperty()); }

// Names this class and not the object's dynamic type, so a derived control shares the theme unless
// it overrides this.
Control::ControlThemeKey AutoCompleteBox::GetStyleKey() const { return ControlThemeKey::ForType(typeid(AutoCompleteBox)); }

} // namespace Tovalin
