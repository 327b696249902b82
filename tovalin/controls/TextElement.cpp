/*
 * Registers the inherited text-formatting properties and reads and writes them on a given control.
 * Each property accessor keeps its descriptor in a function-local static, so registration happens
 * on first use, and the getters and setters go through these accessors, so a descriptor exists
 * before a value is read or written. The values belong to the controls; the only state here is the
 * descriptors. Two getters combine several properties: one fills a Typeface, the other scales the
 * font size.
 */
#include "tovalin/controls/TextElement.h"

#include "tovalin/controls/Control.h"
#include "tovalin/tree/SolidColorBrush.h"

#include <cmath>
#include <utility>

namespace Tovalin {

namespace {

// Every text property inherits; all but Foreground change the text's size.
constexpr PropertyFlags kTextLayoutFlags { .Inherits = true, .AffectsMeasure = true, .AffectsRender = true };
// Without AffectsMeasure, a new Foreground asks for a repaint but not for a new layout.
constexpr PropertyFlags kTextRenderFlags { .Inherits = true, .AffectsRender = true };

constexpr double kMinTextScaleFactor = 0.5;
constexpr double kMaxTextScaleFactor = 5.0;

// Brings a scale factor into the range 0.5 to 5.0: 0.2 becomes 0.5, 7 becomes 5.0 and 1.25 stays
// as it is.
double NormalizeTextScaleFactor(double value)
{
    // This test has to come first. NaN would fail both comparisons below and be returned
    // unchanged, and positive infinity would end up as 5.0 instead of 1.0.
    if (!std::isfinite(value))
        return 1.0;
    if (value > kMaxTextScaleFactor)
        return kMaxTextScaleFactor;
    if (value < kMinTextScaleFactor)
        return kMinTextScaleFactor;
    return value;
}

template <class T>
const TextElement::Property<T>& RegisterTextProperty(const char* name, StyledPropertyMetadata<T> metadata)
{
    // Callers keep this reference in a static, so the registered descriptor must be non-null and
    // stay alive as long as the properties are used.
    return *TextElement::Property<T>::Register(name, std::move(metadata));
}

template <class T>
const TextElement::Property<T>& RegisterTextLayoutProperty(const char* name, T defaultValue)
{
    return RegisterTextProperty(name, StyledPropertyMetadata<T>(std::move(defaultValue), kTextLayoutFlags));
}

} // namespace

const TextElement::Property<FontFamily>& TextElement::FontFamilyProperty()
{
    // The language runs this initialiser once, even when several threads make the first call
    // together, and tries again on the next call if it throws.
    static const auto& property = RegisterTextLayoutProperty("FontFamily", FontFamily { "Default" });
    return property;
}

const TextElement::Property<std::vector<FontFeature>>& TextElement::FontFeaturesProperty()
{
    static const auto& property = RegisterTextLayoutProperty("FontFeatures", std::vector<FontFeature> {});
    return property;
}

const TextElement::Property<double>& TextElement::FontSizeProperty()
{
    // Zero and positive infinity pass the validator. Negative sizes fail, and so does NaN, because
    // every ordered comparison with it is false.
    static const auto& property = RegisterTextProperty("FontSize",
        StyledPropertyMetadata<double>(14.0, kTextLayoutFlags).SetValidator([](const double& value) { return value >= 0.0; }));
    return property;
}

const TextElement::Property<FontStretch>& TextElement::FontStretchProperty()
{
    static const auto& property = RegisterTextLayoutProperty("FontStretch", FontStretch::Normal);
    return property;
}

const TextElement::Property<FontStyle>& TextElement::FontStyleProperty()
{
    static const auto& property = RegisterTextLayoutProperty("FontStyle", FontStyle::Normal);
    return property;
}

const TextElement::Property<FontWeight>& TextElement::FontWeightProperty()
{
    static const auto& property = RegisterTextLayoutProperty("FontWeight", FontWeight { 400 });
    return property;
}

const TextElement::Property<std::shared_ptr<Brush>>& TextElement::ForegroundProperty()
{
    // One brush, made with the descriptor, is the default every control shares.
    static const auto& property = RegisterTextProperty("Foreground",
        StyledPropertyMetadata<std::shared_ptr<Brush>>(
            SolidColorBrush::Create(Color::FromArgb(255, 0, 0, 0)), kTextRenderFlags));
    return property;
}

const TextElement::Property<double>& TextElement::LetterSpacingProperty()
{
    // Registered without a validator or normalizer, so a negative spacing is not filtered here.
    static const auto& property = RegisterTextLayoutProperty("LetterSpacing", 0.0);
    return property;
}

const TextElement::Property<double>& TextElement::TextScaleFactorProperty()
{
    static const auto& property = RegisterTextProperty("TextScaleFactor",
        StyledPropertyMetadata<double>(1.0, kTextLayoutFlags).SetNormalizer(&NormalizeTextScaleFactor));
    return property;
}

FontFamily TextElement::GetFontFamily(const Control& control)
{
    return control.GetValue<FontFamily>(FontFamilyProperty());
}

std::vector<FontFeature> TextElement::GetFontFeatures(const Control& control)
{
    // The list is returned by value, so editing the result changes nothing on the control until it
    // is passed to SetFontFeatures.
    return control.GetValue<std::vector<FontFeature>>(FontFeaturesProperty());
}

double TextElement::GetFontSize(const Control& control)
{
    return control.GetValue<double>(FontSizeProperty());
}

FontStretch TextElement::GetFontStretch(const Control& control)
{
    return control.GetValue<FontStretch>(FontStretchProperty());
}

FontStyle TextElement::GetFontStyle(const Control& control)
{
    return control.GetValue<FontStyle>(FontStyleProperty());
}

FontWeight TextElement::GetFontWeight(const Control& control)
{
    return control.GetValue<FontWeight>(FontWeightProperty());
}

std::shared_ptr<Brush> TextElement::GetForeground(const Control& control)
{
    return control.GetValue<std::shared_ptr<Brush>>(ForegroundProperty());
}

double TextElement::GetLetterSpacing(const Control& control)
{
    return control.GetValue<double>(LetterSpacingProperty());
}

double TextElement::GetTextScaleFactor(const Control& control)
{
    return control.GetValue<double>(TextScaleFactorProperty());
}

// Each field is resolved separately, so the result can mix sources, such as a weight set on this
// control with a family inherited from an ancestor. The font size is not part of it.
Typeface TextElement::GetTypeface(const Control& control)
{
    Typeface typeface;
    typeface.family = GetFontFamily(control);
    typeface.style = GetFontStyle(control);
    typeface.weight = GetFontWeight(control);
    typeface.stretch = GetFontStretch(control);
    return typeface;
}

// With the default size of 14 and a factor of 1.5 the result is 21.
double TextElement::GetEffectiveFontSize(const Control& control)
{
    const double fontSize = GetFontSize(control);
    return fontSize * GetTextScaleFactor(control);
}

void TextElement::SetFontFamily(Control& control, FontFamily value)
{
    control.SetValue<FontFamily>(FontFamilyProperty(), std::move(value));
}

void TextElement::SetFontFeatures(Control& control, std::vector<FontFeature> value)
{
    control.SetValue<std::vector<FontFeature>>(FontFeaturesProperty(), std::move(value));
}

void TextElement::SetFontSize(Control& control, double value)
{
    control.SetValue<double>(FontSizeProperty(), value);
}

void TextElement::SetFontStretch(Control& control, FontStretch value)
{
    control.SetValue<FontStretch>(FontStretchProperty(), value);
}

void TextElement::SetFontStyle(Control& control, FontStyle value)
{
    control.SetValue<FontStyle>(FontStyleProperty(), value);
}

void TextElement::SetFontWeight(Control& control, FontWeight value)
{
    control.SetValue<FontWeight>(FontWeightProperty(), value);
}

void TextElement::SetForeground(Control& control, std::shared_ptr<Brush> value)
{
    control.SetValue<std::shared_ptr<Brush>>(ForegroundProperty(), std::move(value));
}

void TextElement::SetLetterSpacing(Control& control, double value)
{
    control.SetValue<double>(LetterSpacingProperty(), value);
}

void TextElement::SetTextScaleFactor(Control& control, double value)
{
    // The raw value is passed on; the limits sit in the property's normalizer, not in this setter.
    control.SetValue<double>(TextScaleFactorProperty(), value);
}

} // namespace Tovalin
