/*
 * Declares a purely static access point for text formatting on controls. Each property has a
 * descriptor accessor, and the getters and setters use it to read or write the value on the
 * control they are given. No instance exists and no per-control state is held here, so a caller
 * needs just a Control and, for direct property access, the descriptor.
 */
#pragma once

#include "tovalin/controls/Typeface.h"
#include "tovalin/properties/AttachedProperty.h"

#include <memory>
#include <vector>

namespace Tovalin {

// Forward declarations are enough for the references and shared pointers below; code that uses a
// Brush or Control itself must include its header.
class Brush;
class Control;

// The inherited text-formatting properties: set on any control, they reach
// every control below it that has no value of its own.
class TextElement {
public:
    TextElement() = delete;

    // TextElement is the owner and Control the host type of each property, so another class can
    // expose the same descriptor under this alias, as TemplatedControl does.
    template <class T>
    using Property = AttachedProperty<TextElement, Control, T>;

    static const Property<FontFamily>& FontFamilyProperty();
    static const Property<std::vector<FontFeature>>& FontFeaturesProperty();
    static const Property<double>& FontSizeProperty();
    static const Property<FontStretch>& FontStretchProperty();
    static const Property<FontStyle>& FontStyleProperty();
    static const Property<FontWeight>& FontWeightProperty();
    static const Property<std::shared_ptr<Brush>>& ForegroundProperty();
    static const Property<double>& LetterSpacingProperty();
    // Factors that are not finite count as 1, and the others are limited to 0.5 to 5.
    static const Property<double>& TextScaleFactorProperty();

    static FontFamily GetFontFamily(const Control& control);
    static std::vector<FontFeature> GetFontFeatures(const Control& control);
    static double GetFontSize(const Control& control);
    static FontStretch GetFontStretch(const Control& control);
    static FontStyle GetFontStyle(const Control& control);
    static FontWeight GetFontWeight(const Control& control);
    static std::shared_ptr<Brush> GetForeground(const Control& control);
    static double GetLetterSpacing(const Control& control);
    static double GetTextScaleFactor(const Control& control);
    static Typeface GetTypeface(const Control& control);
    // FontSize times TextScaleFactor, each resolved on its own.
    static double GetEffectiveFontSize(const Control& control);

    // A setter writes to the given control alone; controls below it see the value through
    // inheritance.
    static void SetFontFamily(Control& control, FontFamily value);
    static void SetFontFeatures(Control& control, std::vector<FontFeature> value);
    static void SetFontSize(Control& control, double value);
    static void SetFontStretch(Control& control, FontStretch value);
    static void SetFontStyle(Control& control, FontStyle value);
    static void SetFontWeight(Control& control, FontWeight value);
    static void SetForeground(Control& control, std::shared_ptr<Brush> value);
    static void SetLetterSpacing(Control& control, double value);
    static void SetTextScaleFactor(Control& control, double value);
};

} // namespace Tovalin
