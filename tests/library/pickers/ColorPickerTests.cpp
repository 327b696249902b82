/*
 * Tests ColorPicker through its public members and its template parts. A fixture builds a picker,
 * gives it a template made of code-built parts, records each ColorChanged the picker raises and
 * edits the parts with property writes and raised events. After an edit, the tests compare the
 * picker's Color and HsvColor with the expected values and then check that the parts which are
 * present show that same state. Several tests are table driven and build a fresh fixture per row,
 * while others run a sequence on one picker because each step depends on what the step before it
 * left behind. The last groups cover event order, handlers that edit the picker again while it is
 * still changing, and calls from another thread.
 */
#include "tests/support/CodeTemplate.h"
#include "tests/support/ExceptionMessage.h"

#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/pickers/ColorHexString.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/library/ranges/Slider.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/controls/FocusEventArgs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace Tovalin {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of
// the type itself. Moved into the unnamed namespace below, it would no longer be found that way,
// and failures would print in GoogleTest's fallback form.
static void PrintTo(const HsvColor& color, std::ostream* out)
{
    *out << "HSV(" << color.hue << ", " << color.saturation << ", " << color.value << ", " << color.alpha << ")";
}

// Passes true so that the alpha digits are printed as well; without them, two colours that differ
// only in alpha would look identical in a failure message.
static void PrintTo(const Color& color, std::ostream* out)
{
    *out << ColorToHexString(color, true);
}

namespace {

using Testing::ApplyPartsTemplate;
using Testing::CodeTemplatePart;
using Testing::ExceptionMessageOf;
using Testing::MakeCodeTemplatePart;

constexpr Color ColorPickerTestRed = Color::FromArgb(0xFF, 0xFF, 0x00, 0x00);
constexpr Color ColorPickerTestGreen = Color::FromArgb(0xFF, 0x00, 0xFF, 0x00);
constexpr Color ColorPickerTestWhite = Color::FromArgb(0xFF, 0xFF, 0xFF, 0xFF);

// The order is the index that Input() takes and must match the expected array in
// ExpectPartsInStep: three components first, then alpha at index 3.
const char* const ColorPickerTestInputNames[4]
    = { "PART_Component1Input", "PART_Component2Input", "PART_Component3Input", "PART_AlphaInput" };

// Builds the default template of nine parts. PART_ColorModelSelector is not among them, because it
// needs items to select from; the test of the selector adds that part itself.
std::vector<CodeTemplatePart> ColorPickerTestAllParts()
{
    return {
        MakeCodeTemplatePart<ColorSpectrum>("PART_Spectrum"),
        MakeCodeTemplatePart<Slider>("PART_ColorSlider"),
        MakeCodeTemplatePart<Slider>("PART_AlphaSlider"),
        MakeCodeTemplatePart<NumericUpDown>("PART_Component1Input"),
        MakeCodeTemplatePart<NumericUpDown>("PART_Component2Input"),
        MakeCodeTemplatePart<NumericUpDown>("PART_Component3Input"),
        MakeCodeTemplatePart<NumericUpDown>("PART_AlphaInput"),
        MakeCodeTemplatePart<TextBox>("PART_HexInput"),
        MakeCodeTemplatePart<Button>("PART_PreviousColorButton"),
    };
}

// Every "ColorChanged" with what the picker and its hex input showed while
// the handlers ran.
struct ColorChangedRecord {
    Color oldColor;
    Color newColor;
    // Read from the picker inside the handler, which lets a test see whether HsvColor was already
    // updated when the event ran.
    HsvColor hsvDuringEvent;
    // Read from the hex input inside the handler, and left empty when the template has no such
    // part. A text that still shows the old colour proves that the parts had not been refreshed
    // yet.
    std::string hexTextDuringEvent;
};

// A picker with every part, edited the way the template's parts are: values
// written into the parts, keys and focus loss routed to the hex input, clicks
// raised on the button.
struct ColorPickerFixture {
    std::shared_ptr<ColorPicker> picker = std::make_shared<ColorPicker>();
    std::vector<ColorChangedRecord> changes;
    // Declared last so that it is destroyed first: the handler captures this and uses both picker
    // and changes, which therefore have to outlive the subscription.
    Subscription colorChanged;

    // Applies the template before it subscribes, so the changes list starts after the parts are in
    // place. The handler keeps a pointer to this fixture, so a fixture has to stay at its address
    // while it is subscribed.
    explicit ColorPickerFixture(std::vector<CodeTemplatePart> parts = ColorPickerTestAllParts())
    {
        ApplyPartsTemplate(*picker, std::move(parts));
        colorChanged = picker->SubscribeHandler(
            ColorPicker::ColorChangedEvent(),
            [this](LogicalObject&, RoutedEventArgs& args) {
                // The cast is unchecked and relies on ColorChanged being raised with
                // ColorChangedEventArgs.
                auto& changed = static_cast<ColorChangedEventArgs&>(args);
                // Looked up on each event instead of being stored, because a test may replace the
                // template, and some templates have no hex input.
                TextBox* hex = HexOrNull();
                changes.push_back({ changed.OldColor, changed.NewColor, picker->GetHsvColor(),
                    hex != nullptr ? hex->GetText() : std::string() });
            },
            nullptr, RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
    }

    // Gives null both for a name the template lacks and for a part of another type, since
    // dynamic_cast yields null in either case. The shared pointer returned by the lookup is gone
    // when this returns, so the raw pointer is good only as long as something else, normally the
    // picker's template, holds the part.
    template <class T>
    T* PartOrNull(const char* name) const
    {
        return dynamic_cast<T*>(picker->FindTemplateElement(name).get());
    }
    template <class T>
    T& Part(const char* name) const
    {
        T* part = PartOrNull<T>(name);
        // Throwing here ends the test with the name of the part in the message, where using a null
        // pointer would crash the whole test program.
        if (part == nullptr)
            throw std::logic_error(std::string("missing part ") + name);
        return *part;
    }

    ColorSpectrum& Spectrum() const { return Part<ColorSpectrum>("PART_Spectrum"); }
    Slider& ColorSlider() const { return Part<Slider>("PART_ColorSlider"); }
    Slider& AlphaSlider() const { return Part<Slider>("PART_AlphaSlider"); }
    NumericUpDown& Input(int index) const { return Part<NumericUpDown>(ColorPickerTestInputNames[index]); }
    TextBox* HexOrNull() const { return PartOrNull<TextBox>("PART_HexInput"); }
    TextBox& Hex() const { return Part<TextBox>("PART_HexInput"); }
    // Asks for the base class, which is enough to raise Click; the cast succeeds on the Button
    // that the default template creates.
    ButtonBase& PreviousButton() const { return Part<ButtonBase>("PART_PreviousColorButton"); }

    // Takes a RangeBase so that one helper serves both the sliders and the numeric inputs.
    void SetPartValue(RangeBase& part, double value) const
    {
        part.SetCurrentValue(RangeBase::ValueProperty(), ValueBox::Box(value));
    }
    // The spectrum writes its colour as a current value when the user picks.
    void PickInSpectrum(const HsvColor& hsv) const
    {
        Spectrum().SetCurrentValue(ColorSpectrum::HsvColorProperty(), ValueBox::Box(hsv));
    }

    // Whether the hex input's handlers marked the key handled.
    bool HexKey(Key key) const
    {
        // Raises KeyDown directly on the hex input, so no real focus or keyboard is needed. Only
        // the key differs between calls; there are never modifiers.
        KeyboardEventArgs args(key, PhysicalKey::None, KeyModifier::None, false);
        Hex().RaiseEvent(Control::KeyDownEvent(), args);
        return args.IsHandled();
    }
    // Raises LostFocus without moving any real focus, which is enough to run the handlers that
    // commit the text.
    void LeaveHex() const
    {
        FocusEventArgs args(&Hex(), nullptr, 0, KeyModifiers {});
        Hex().RaiseEvent(Control::LostFocusEvent(), args);
    }
    bool ClickPrevious() const
    {
        RoutedEventArgs args;
        PreviousButton().RaiseEvent(ButtonBase::ClickEvent(), args);
        return args.IsHandled();
    }
    // The picker carries this pseudo-class while a refused text stands in the hex input; a
    // successful commit or a revert clears it.
    bool HexInvalid() const { return picker->HasPseudoClass("hexinvalid"); }

    // Every present part shows the picker's current state.
    void ExpectPartsInStep(const std::string& label) const
    {
        SCOPED_TRACE(label);
        const HsvColor hsv = picker->GetHsvColor();
        const Color color = picker->GetColor();
        // The slider carries the component that the spectrum leaves out: hue from 0 to 360 when
        // the spectrum shows saturation and value, otherwise value from 0 to 1.
        const bool hueSlider = picker->GetSpectrumComponents() == ColorSpectrumComponents::SaturationValue;
        if (auto* spectrum = PartOrNull<ColorSpectrum>("PART_Spectrum")) {
            EXPECT_EQ(spectrum->GetHsvColor(), hsv);
            EXPECT_EQ(spectrum->GetComponents(), picker->GetSpectrumComponents());
        }
        if (auto* slider = PartOrNull<Slider>("PART_ColorSlider")) {
            EXPECT_EQ(slider->GetMaximum(), hueSlider ? 360.0 : 1.0);
            // Compared exactly, not within a tolerance. The expected number is the picker's float
            // widened to double, so a slider that kept the more precise double it was given would
            // fail here.
            EXPECT_EQ(slider->GetValue(), static_cast<double>(hueSlider ? hsv.hue : hsv.value));
        }
        if (auto* slider = PartOrNull<Slider>("PART_AlphaSlider")) {
            EXPECT_EQ(slider->GetValue(), static_cast<double>(hsv.alpha));
        }
        const bool hsvModel = picker->GetColorModel() == ColorModel::Hsv;
        // The products are computed in float before they are widened, and the inputs must hold
        // precisely those numbers. Alpha is a percentage in both models: an alpha of 0.5 shows as
        // 50. The first three are the colour's bytes in the RGB model, and hue plus two
        // percentages in the HSV model.
        const std::array<double, 4> expected = hsvModel
            ? std::array<double, 4> { hsv.hue, hsv.saturation * 100.0f, hsv.value * 100.0f, hsv.alpha * 100.0f }
            : std::array<double, 4> { double(color.r), double(color.g), double(color.b), hsv.alpha * 100.0f };
        for (int index = 0; index < 4; ++index) {
            if (auto* input = PartOrNull<NumericUpDown>(ColorPickerTestInputNames[index])) {
                EXPECT_EQ(input->GetValue(), expected[index]) << ColorPickerTestInputNames[index];
            }
        }
        if (TextBox* hex = HexOrNull()) {
            // The text follows Color, not HsvColor, and has the two alpha digits only while alpha
            // is enabled: opaque red reads #FF0000 or #FFFF0000.
            EXPECT_EQ(hex->GetText(), ColorToHexString(color, picker->GetIsAlphaEnabled()));
        }
        EXPECT_FALSE(HexInvalid());
    }
};

// ---- Defaults and template ----

TEST(ColorPickerTest, NewPickerIsWhiteAndItsPartsShowIt)
{
    // A picker without a template must already have its full state, since the parts only display
    // it.
    ColorPicker bare;
    EXPECT_EQ(bare.GetColor(), ColorPickerTestWhite);
    EXPECT_EQ(bare.GetHsvColor(), (HsvColor { 0.0f, 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ(bare.GetColorModel(), ColorModel::Rgb);
    EXPECT_EQ(bare.GetSpectrumComponents(), ColorSpectrumComponents::HueSaturation);
    EXPECT_FALSE(bare.GetIsAlphaEnabled());
    EXPECT_FALSE(bare.GetPreviousColor().has_value());
    EXPECT_FALSE(bare.CommitHexInput()) << "no template, no hex input";

    ColorPickerFixture fixture;
    EXPECT_EQ(fixture.Hex().GetText(), "#FFFFFF");
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(fixture.Input(index).GetValue(), 255.0);
        EXPECT_EQ(fixture.Input(index).GetMaximum(), 255.0);
        EXPECT_EQ(fixture.Input(index).GetDecimalPlaces(), 0);
    }
    // The alpha input counts in percent, up to 100, while the alpha slider works from 0 to 1.
    EXPECT_EQ(fixture.Input(3).GetMaximum(), 100.0);
    EXPECT_EQ(fixture.ColorSlider().GetMaximum(), 1.0);
    EXPECT_EQ(fixture.ColorSlider().GetSmallChange(), 0.01);
    EXPECT_EQ(fixture.AlphaSlider().GetLargeChange(), 0.1);
    fixture.ExpectPartsInStep("new picker");
    EXPECT_TRUE(fixture.changes.empty());
}

// Nothing is changed after the template is applied, so the parts can only be right if applying it
// copies the current state into them. The eight-digit text shows that the alpha setting was
// respected, and the maximum of 360 shows that the first input was set up for hue.
TEST(ColorPickerTest, PartsShowStateSetBeforeTheTemplate)
{
    auto picker = std::make_shared<ColorPicker>();
    picker->SetIsAlphaEnabled(true);
    picker->SetColor(Color::FromArgb(0x80, 0x00, 0x80, 0xFF));
    picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Hsv);
    picker->SetValue(ColorPicker::SpectrumComponentsProperty(), ColorSpectrumComponents::SaturationValue);
    ApplyPartsTemplate(*picker, ColorPickerTestAllParts());
    auto* hex = dynamic_cast<TextBox*>(picker->FindTemplateElement("PART_HexInput").get());
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->GetText(), "#800080FF");
    auto* hue = dynamic_cast<NumericUpDown*>(picker->FindTemplateElement("PART_Component1Input").get());
    ASSERT_NE(hue, nullptr);
    EXPECT_EQ(hue->GetMaximum(), 360.0);
    EXPECT_EQ(hue->GetValue(), static_cast<double>(picker->GetHsvColor().hue));
}

// All parts are optional, so the picker has to work with any mixture of them, including none.
TEST(ColorPickerTest, AnyTemplateSubsetApplies)
{
    struct Case {
        const char* label;
        std::vector<CodeTemplatePart> parts;
    };
    const std::vector<Case> cases = {
        { "no parts", {} },
        { "hex input only", { MakeCodeTemplatePart<TextBox>("PART_HexInput") } },
        { "spectrum and alpha input", { MakeCodeTemplatePart<ColorSpectrum>("PART_Spectrum"),
                                          MakeCodeTemplatePart<NumericUpDown>("PART_AlphaInput") } },
        // Parts of another type count as absent.
        { "mistyped parts", { MakeCodeTemplatePart<Slider>("PART_HexInput"), MakeCodeTemplatePart<TextBox>("PART_Spectrum"),
                                MakeCodeTemplatePart<TextBox>("PART_PreviousColorButton") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases are const, so the fixture gets its own copy of the part list.
        ColorPickerFixture fixture(c.parts);
        const bool hasHexInput = fixture.HexOrNull() != nullptr;
        // The hex input still holds the text the picker wrote into it, so committing it succeeds
        // without changing anything. The result is false only when there is no usable hex input,
        // as in the mistyped case, where a Slider carries that name.
        EXPECT_EQ(fixture.picker->CommitHexInput(), hasHexInput);
        fixture.picker->SetColor(ColorPickerTestGreen);
        EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
        // Exactly one event, which also shows that the commit just before raised none.
        EXPECT_EQ(fixture.changes.size(), 1u);
        fixture.ExpectPartsInStep("after a colour change");
    }
}

// Covers the selector too, which the default part list leaves out. Each key has to be optional,
// otherwise the partial templates in the test above would not be valid.
TEST(ColorPickerTest, VisitsTheTenPartKeysInOrder)
{
    ColorPicker picker;
    std::vector<StringInternerId> names;
    auto record = [&](const TemplatePartKey& key) {
        EXPECT_FALSE(key.required);
        names.push_back(key.name);
    };
    picker.VisitTemplatePartNames(TemplatePartVisitor::For(record));
    const std::vector<StringInternerId> expected = { StringInterner::Intern("PART_Spectrum"),
        StringInterner::Intern("PART_ColorSlider"), StringInterner::Intern("PART_AlphaSlider"),
        StringInterner::Intern("PART_ColorModelSelector"), StringInterner::Intern("PART_Component1Input"),
        StringInterner::Intern("PART_Component2Input"), StringInterner::Intern("PART_Component3Input"),
        StringInterner::Intern("PART_AlphaInput"), StringInterner::Intern("PART_HexInput"),
        StringInterner::Intern("PART_PreviousColorButton") };
    EXPECT_EQ(names, expected);
    // A visitor built without a function throws as an empty std::function does when it is called.
    EXPECT_THROW(picker.VisitTemplatePartNames(TemplatePartVisitor()), std::bad_function_call);
}

TEST(ColorPickerTest, PartsOfAReplacedTemplateNoLongerEditTheColour)
{
    ColorPickerFixture fixture;
    // Holding the old parts keeps them alive after the template is replaced, so they can still be
    // edited below.
    std::shared_ptr<LogicalObject> oldSpectrum = fixture.picker->FindTemplateElement("PART_Spectrum");
    std::shared_ptr<LogicalObject> oldHex = fixture.picker->FindTemplateElement("PART_HexInput");
    ApplyPartsTemplate(*fixture.picker, { MakeCodeTemplatePart<TextBox>("PART_HexInput") });

    static_cast<ColorSpectrum&>(*oldSpectrum).SetHsvColor(HsvColor { 120.0f, 1.0f, 1.0f, 1.0f });
    static_cast<TextBox&>(*oldHex).SetText("#00FF00");
    KeyboardEventArgs enter(Key::Enter, PhysicalKey::None, KeyModifier::None, false);
    static_cast<TextBox&>(*oldHex).RaiseEvent(Control::KeyDownEvent(), enter);
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestWhite);
    // An unhandled key shows that the picker no longer listens to the old hex input: HexKey on a
    // connected one reports Enter as handled even when the text is refused.
    EXPECT_FALSE(enter.IsHandled());

    // The same edit in the new hex input does work, so the silence above comes from the replaced
    // parts and not from a picker that stopped listening altogether.
    fixture.Hex().SetText("#00FF00");
    EXPECT_TRUE(fixture.HexKey(Key::Enter));
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
}

TEST(ColorPickerTest, PartsThatOutliveThePickerNoLongerReachIt)
{
    std::shared_ptr<LogicalObject> spectrum;
    std::shared_ptr<LogicalObject> hex;
    {
        // The inner block destroys the fixture and releases its picker, while the two pointers
        // outside keep the parts alive.
        ColorPickerFixture fixture;
        spectrum = fixture.picker->FindTemplateElement("PART_Spectrum");
        hex = fixture.picker->FindTemplateElement("PART_HexInput");
    }
    // Would reach a destroyed picker if its subscriptions outlived it.
    static_cast<ColorSpectrum&>(*spectrum).SetHsvColor(HsvColor { 120.0f, 1.0f, 1.0f, 1.0f });
    FocusEventArgs leave(hex.get(), nullptr, 0, KeyModifiers {});
    static_cast<TextBox&>(*hex).RaiseEvent(Control::LostFocusEvent(), leave);
    // The spectrum keeps the value it was given, so it still works alone and nothing has written
    // to it from the picker's side.
    EXPECT_EQ(static_cast<ColorSpectrum&>(*spectrum).GetHsvColor(), (HsvColor { 120.0f, 1.0f, 1.0f, 1.0f }));
}

// ---- Color and HsvColor ----

TEST(ColorPickerTest, ColorWritesKeepTheHsvThatRgbCannotExpress)
{
    struct Step {
        Color color;
        HsvColor expected;
    };
    // A byte of 0x80 is 128 of 255, about 0.502, so it is not exactly one half.
    const float grey = 128.0f / 255.0f;
    // The order of the rows matters, since all of them run on one picker and inherit what the
    // previous row left. Hue 120 comes from green and lasts through grey and white; dark blue sets
    // 240, and black keeps that along with saturation 1. For orange the hue is 60 * 128 / 255,
    // about 30.1176.
    const Step steps[] = {
        { ColorPickerTestGreen, { 120.0f, 1.0f, 1.0f, 1.0f } },
        // A grey has no hue: the last one stays.
        { Color::FromArgb(0xFF, 0x80, 0x80, 0x80), { 120.0f, 0.0f, grey, 1.0f } },
        { ColorPickerTestWhite, { 120.0f, 0.0f, 1.0f, 1.0f } },
        { Color::FromArgb(0xFF, 0x00, 0x00, 0x80), { 240.0f, 1.0f, grey, 1.0f } },
        // Black has neither hue nor saturation: both stay.
        { Color::FromArgb(0xFF, 0x00, 0x00, 0x00), { 240.0f, 1.0f, 0.0f, 1.0f } },
        // A colourful colour replaces all three.
        { Color::FromArgb(0xFF, 0xFF, 0x80, 0x00), { 30.117647f, 1.0f, 1.0f, 1.0f } },
    };
    ColorPickerFixture fixture;
    for (const Step& step : steps) {
        fixture.picker->SetColor(step.color);
        const HsvColor hsv = fixture.picker->GetHsvColor();
        // Hue and value come out of divisions, so they are compared to within a few units in the
        // last place and not for exact equality.
        EXPECT_FLOAT_EQ(hsv.hue, step.expected.hue) << ColorToHexString(step.color, true);
        EXPECT_FLOAT_EQ(hsv.saturation, step.expected.saturation) << ColorToHexString(step.color, true);
        EXPECT_FLOAT_EQ(hsv.value, step.expected.value) << ColorToHexString(step.color, true);
        EXPECT_FLOAT_EQ(hsv.alpha, step.expected.alpha) << ColorToHexString(step.color, true);
        fixture.ExpectPartsInStep(ColorToHexString(step.color, true));
    }
}

// Both ways of writing from outside are refused, each with its own message, and the stored value
// stays that of white. Code that wants another HSV value has to go through Color or a part.
TEST(ColorPickerTest, HsvColorIsWrittenOnlyByThePicker)
{
    ColorPicker picker;
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
        picker.SetValue(ColorPicker::HsvColorProperty(), HsvColor { 10.0f, 1.0f, 1.0f, 1.0f });
    }),
        "Read-only properties cannot be written by the value engine.");
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] {
        picker.SetCurrentValue(ColorPicker::HsvColorProperty(), ValueBox::Box(HsvColor { 10.0f, 1.0f, 1.0f, 1.0f }));
    }),
        "Read-only properties do not support SetCurrentValue.");
    EXPECT_EQ(picker.GetHsvColor(), (HsvColor { 0.0f, 0.0f, 1.0f, 1.0f }));

    // The cast gets past the compiler's type check, so it is the property that has to reject the
    // number. The two values are checked afterwards because a refused write must leave them as
    // they were.
    for (int refused : { 2, -1 }) {
        EXPECT_THROW(picker.SetValue(ColorPicker::ColorModelProperty(), static_cast<ColorModel>(refused)),
            std::invalid_argument);
        EXPECT_THROW(picker.SetValue(ColorPicker::SpectrumComponentsProperty(),
                         static_cast<ColorSpectrumComponents>(refused)),
            std::invalid_argument);
    }
    EXPECT_EQ(picker.GetColorModel(), ColorModel::Rgb);
    EXPECT_EQ(picker.GetSpectrumComponents(), ColorSpectrumComponents::HueSaturation);
}

// ---- Part edits ----

TEST(ColorPickerTest, EveryPartEditReachesColorAndTheOtherParts)
{
    struct Case {
        const char* label;
        ColorModel model;
        ColorSpectrumComponents components;
        std::function<void(ColorPickerFixture&)> edit;
        Color expectedColor;
        // Left empty when a case checks only Color; the comparison is then skipped.
        std::optional<HsvColor> expectedHsv;
    };
    // HsvColor keeps the edited number, while Color holds its rounded bytes. The value slider at
    // 0.5 gives 0.5 * 255 = 127.5, which rounds to 128, or 0x80, yet the expected HSV value stays
    // 0.5 and not 128 / 255. Unless a case sets a colour first, it starts from white, that is hue
    // 0, saturation 0 and value 1.
    const Case cases[] = {
        { "spectrum pick", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) { f.PickInSpectrum({ 120.0f, 1.0f, 1.0f, 1.0f }); }, ColorPickerTestGreen,
            HsvColor { 120.0f, 1.0f, 1.0f, 1.0f } },
        { "value slider", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) { f.SetPartValue(f.ColorSlider(), 0.5); },
            Color::FromArgb(0xFF, 0x80, 0x80, 0x80), HsvColor { 0.0f, 0.0f, 0.5f, 1.0f } },
        { "hue slider on a colour", ColorModel::Rgb, ColorSpectrumComponents::SaturationValue,
            [](ColorPickerFixture& f) {
                // Starts from red because white has saturation 0: a new hue would then move
                // HsvColor but leave Color as it was.
                f.picker->SetColor(ColorPickerTestRed);
                f.SetPartValue(f.ColorSlider(), 240.0);
            },
            Color::FromArgb(0xFF, 0x00, 0x00, 0xFF), HsvColor { 240.0f, 1.0f, 1.0f, 1.0f } },
        { "green input, rgb", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) { f.SetPartValue(f.Input(1), 0.0); }, Color::FromArgb(0xFF, 0xFF, 0x00, 0xFF),
            HsvColor { 300.0f, 1.0f, 1.0f, 1.0f } },
        { "hue input, hsv", ColorModel::Hsv, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) {
                f.picker->SetColor(ColorPickerTestRed);
                f.SetPartValue(f.Input(0), 120.0);
            },
            ColorPickerTestGreen, HsvColor { 120.0f, 1.0f, 1.0f, 1.0f } },
        { "saturation input, hsv", ColorModel::Hsv, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) {
                f.picker->SetColor(ColorPickerTestRed);
                // Half saturation at full value leaves green and blue at 255 * 0.5 = 127.5, which
                // rounds to 0x80.
                f.SetPartValue(f.Input(1), 50.0);
            },
            Color::FromArgb(0xFF, 0xFF, 0x80, 0x80), HsvColor { 0.0f, 0.5f, 1.0f, 1.0f } },
        { "value input, hsv", ColorModel::Hsv, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) { f.SetPartValue(f.Input(2), 0.0); }, Color::FromArgb(0xFF, 0, 0, 0),
            HsvColor { 0.0f, 0.0f, 0.0f, 1.0f } },
        { "hex text and enter", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) {
                f.Hex().SetText("#ff8800");
                f.HexKey(Key::Enter);
            },
            Color::FromArgb(0xFF, 0xFF, 0x88, 0x00), std::nullopt },
        { "hex text and focus loss", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation,
            [](ColorPickerFixture& f) {
                // Has no leading hash sign, which the hex input accepts as well.
                f.Hex().SetText("0000FF");
                f.LeaveHex();
            },
            Color::FromArgb(0xFF, 0x00, 0x00, 0xFF), HsvColor { 240.0f, 1.0f, 1.0f, 1.0f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ColorPickerFixture fixture;
        // The model and the spectrum components come before the edit, because they decide what the
        // inputs and the colour slider stand for.
        fixture.picker->SetValue(ColorPicker::ColorModelProperty(), c.model);
        fixture.picker->SetValue(ColorPicker::SpectrumComponentsProperty(), c.components);
        c.edit(fixture);
        EXPECT_EQ(fixture.picker->GetColor(), c.expectedColor);
        if (c.expectedHsv) {
            EXPECT_EQ(fixture.picker->GetHsvColor(), *c.expectedHsv);
        }
        ASSERT_FALSE(fixture.changes.empty());
        // Looks at the last change only, since the cases that set a starting colour raise an event
        // for that one too.
        EXPECT_EQ(fixture.changes.back().newColor, c.expectedColor);
        fixture.ExpectPartsInStep(c.label);
    }
}

TEST(ColorPickerTest, ModelSelectorAndColorModelFollowEachOther)
{
    std::vector<CodeTemplatePart> parts = ColorPickerTestAllParts();
    // Written as a name with a factory, so that the items exist before the picker first sees the
    // selector. Their order matters: index 0 stands for RGB and index 1 for HSV.
    parts.push_back({ "PART_ColorModelSelector", [] {
                         auto selector = std::make_shared<ComboBox>();
                         selector->AddItem(ContentValue::FromData(std::string("RGB")));
                         selector->AddItem(ContentValue::FromData(std::string("HSV")));
                         return std::static_pointer_cast<Visual>(selector);
                     } });
    ColorPickerFixture fixture(std::move(parts));
    auto& selector = fixture.Part<ComboBox>("PART_ColorModelSelector");
    fixture.picker->SetColor(Color::FromArgb(0xFF, 0xFF, 0x80, 0x00));
    EXPECT_EQ(selector.GetSelectedIndex(), 0);

    fixture.picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Hsv);
    EXPECT_EQ(selector.GetSelectedIndex(), 1);
    fixture.ExpectPartsInStep("model set on the picker");

    int selectionChangesSeen = 0;
    // Listens on the picker for the selector's event as it bubbles up. Had the picker marked the
    // event as handled, the count would stay at zero. It is subscribed after the first model
    // change, so it counts only the selections made below.
    Subscription seen = fixture.picker->SubscribeHandler(
        SelectingItemsControl::SelectionChangedEvent(), [&](LogicalObject&, RoutedEventArgs&) { ++selectionChangesSeen; },
        nullptr, RoutingStrategies::Bubble, false);
    selector.SetSelectedIndex(0);
    EXPECT_EQ(fixture.picker->GetColorModel(), ColorModel::Rgb);
    EXPECT_EQ(fixture.Input(1).GetMaximum(), 255.0);
    EXPECT_EQ(selectionChangesSeen, 1) << "the selection change goes on unhandled";
    fixture.ExpectPartsInStep("index 0 selected");

    selector.SetSelectedIndex(1);
    EXPECT_EQ(fixture.picker->GetColorModel(), ColorModel::Hsv);
    EXPECT_EQ(fixture.Input(0).GetMaximum(), 360.0);
    fixture.ExpectPartsInStep("index 1 selected");

    // With the picker disabled, the selector can still change its own index, but the model must
    // not follow.
    fixture.picker->SetIsEnabled(false);
    selector.SetSelectedIndex(0);
    EXPECT_EQ(fixture.picker->GetColorModel(), ColorModel::Hsv) << "a disabled picker ignores its selector";
}

TEST(ColorPickerTest, RgbInputsRoundHalfAwayAndClampToAByte)
{
    struct Case {
        double typed;
        std::uint8_t red;
    };
    // A half rounds away from zero, so 127.5 gives 128 and 0.5 gives 1, while 127.49 gives 127.
    // Numbers beyond the range end at 0 or 255. The test sees only the result, not whether the
    // input or the picker did the clamping.
    const Case cases[] = { { 127.5, 128 }, { 127.49, 127 }, { 255.4, 255 }, { 300.0, 255 }, { -3.0, 0 }, { 0.5, 1 } };
    for (const Case& c : cases) {
        ColorPickerFixture fixture;
        fixture.picker->SetColor(Color::FromArgb(0xFF, 0x10, 0x20, 0x30));
        fixture.SetPartValue(fixture.Input(0), c.typed);
        EXPECT_EQ(fixture.picker->GetColor(), Color::FromArgb(0xFF, c.red, 0x20, 0x30)) << c.typed;
        // Requires the input to show the byte that was stored and not the number typed: after
        // 127.5 it has to read 128.
        fixture.ExpectPartsInStep("typed " + std::to_string(c.typed));
    }
}

// Changing the model gives the same three inputs new ranges and new numbers without touching the
// colour.
TEST(ColorPickerTest, SwitchingTheModelRefillsTheComponentInputs)
{
    ColorPickerFixture fixture;
    fixture.picker->SetColor(Color::FromArgb(0xFF, 0xFF, 0x80, 0x00));
    fixture.picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Hsv);
    const double maxima[3] = { 360.0, 100.0, 100.0 };
    for (int index = 0; index < 3; ++index)
        EXPECT_EQ(fixture.Input(index).GetMaximum(), maxima[index]);
    const HsvColor hsv = fixture.picker->GetHsvColor();
    EXPECT_EQ(fixture.Input(0).GetValue(), static_cast<double>(hsv.hue));
    EXPECT_EQ(fixture.Input(1).GetValue(), 100.0);
    EXPECT_EQ(fixture.Input(2).GetValue(), 100.0);
    fixture.ExpectPartsInStep("hsv");

    fixture.picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Rgb);
    EXPECT_EQ(fixture.Input(1).GetMaximum(), 255.0);
    // Green is back at 128 although this input's maximum went from 255 down to 100 and up again.
    // Had that refill been taken for a user's edit, the colour would have changed on the way.
    EXPECT_EQ(fixture.Input(1).GetValue(), 128.0);
    fixture.ExpectPartsInStep("rgb again");
}

TEST(ColorPickerTest, HueChangeOfAGreyMovesHsvButNotColor)
{
    ColorPickerFixture fixture;
    fixture.picker->SetValue(ColorPicker::SpectrumComponentsProperty(), ColorSpectrumComponents::SaturationValue);
    // White has saturation 0, so any hue gives the same white. The hue still has to be stored, or
    // the slider would jump back as soon as the parts were refreshed.
    fixture.SetPartValue(fixture.ColorSlider(), 200.0);
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestWhite);
    EXPECT_EQ(fixture.picker->GetHsvColor(), (HsvColor { 200.0f, 0.0f, 1.0f, 1.0f }));
    EXPECT_EQ(fixture.Spectrum().GetHsvColor().hue, 200.0f);
    EXPECT_TRUE(fixture.changes.empty()) << "the colour did not change";
    fixture.ExpectPartsInStep("hue of white");

    // The kept hue survives a grey written from outside, and shows on the
    // next colour the saturation input makes.
    fixture.picker->SetColor(Color::FromArgb(0xFF, 0x40, 0x40, 0x40));
    fixture.picker->SetValue(ColorPicker::ColorModelProperty(), ColorModel::Hsv);
    // Full saturation brings the stored hue of 200 back into the colour, at the grey's value of 64
    // / 255.
    fixture.SetPartValue(fixture.Input(1), 100.0);
    EXPECT_FLOAT_EQ(fixture.picker->GetHsvColor().hue, 200.0f);
    // The expected colour goes through ToColor so that its bytes are rounded in the same way as
    // the picker's.
    EXPECT_EQ(fixture.picker->GetColor(), (HsvColor { 200.0f, 1.0f, 64.0f / 255.0f, 1.0f }).ToColor());
}

TEST(ColorPickerTest, AnOutOfRangePartValueIsRefusedWithoutAWrite)
{
    ColorPickerFixture fixture;
    fixture.picker->SetValue(ColorPicker::SpectrumComponentsProperty(), ColorSpectrumComponents::SaturationValue);
    // Raises the slider's maximum so that it accepts 400 itself; with the usual 360 the number
    // would not reach the picker's own check.
    fixture.ColorSlider().SetMaximum(500.0);
    // The exception passes from the picker's handler out through the write to the slider. The
    // checks after it cover the picker's state and events only, not what the slider shows after
    // the refusal.
    EXPECT_EQ(ExceptionMessageOf<std::invalid_argument>([&] { fixture.SetPartValue(fixture.ColorSlider(), 400.0); }),
        "HSV components must be finite and within their ranges.");
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestWhite);
    EXPECT_EQ(fixture.picker->GetHsvColor(), (HsvColor { 0.0f, 0.0f, 1.0f, 1.0f }));
    EXPECT_TRUE(fixture.changes.empty());
}

// ---- Alpha ----

TEST(ColorPickerTest, AlphaSwitchedOffMakesEveryPathOpaque)
{
    ColorPickerFixture fixture;
    const Color halfRed = Color::FromArgb(0x80, 0xFF, 0x00, 0x00);

    fixture.picker->SetColor(halfRed);
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);

    // Goes back to white so that the hex commit below makes a real change and does not merely
    // repeat the red already set.
    fixture.picker->SetColor(ColorPickerTestWhite);
    fixture.Hex().SetText("#80FF0000");
    EXPECT_TRUE(fixture.picker->CommitHexInput());
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");

    // Neither alpha part may leave a trace, in HsvColor as little as in Color; otherwise the
    // leftover would appear once alpha was switched on.
    fixture.SetPartValue(fixture.AlphaSlider(), 0.25);
    fixture.SetPartValue(fixture.Input(3), 40.0);
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);
    EXPECT_EQ(fixture.picker->GetHsvColor().alpha, 1.0f);

    // A spectrum pick with alpha keeps the colour opaque too.
    fixture.PickInSpectrum({ 120.0f, 1.0f, 1.0f, 0.5f });
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
    EXPECT_EQ(fixture.picker->GetHsvColor().alpha, 1.0f);
    fixture.ExpectPartsInStep("alpha off");
}

// Each row takes the same opaque red and changes only its alpha through a different route.
TEST(ColorPickerTest, AlphaSwitchedOnTakesAlphaFromEveryPart)
{
    struct Case {
        const char* label;
        std::function<void(ColorPickerFixture&)> edit;
        std::uint8_t alpha;
    };
    // The slider's 0.5 gives 127.5, rounded to 128, or 0x80. The input's 25 percent gives 63.75,
    // rounded to 64, or 0x40. The hex text is read with alpha as its first two digits, and the row
    // commits it with the numeric keypad's Enter to show that this key works like the main one.
    const Case cases[] = {
        { "alpha slider", [](ColorPickerFixture& f) { f.SetPartValue(f.AlphaSlider(), 0.5); }, 0x80 },
        { "alpha input", [](ColorPickerFixture& f) { f.SetPartValue(f.Input(3), 25.0); }, 0x40 },
        { "hex text", [](ColorPickerFixture& f) {
             f.Hex().SetText("#20FF0000");
             f.HexKey(Key::NumpadEnter);
         }, 0x20 },
        { "setter", [](ColorPickerFixture& f) { f.picker->SetColor(Color::FromArgb(0x10, 0xFF, 0, 0)); }, 0x10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ColorPickerFixture fixture;
        fixture.picker->SetIsAlphaEnabled(true);
        fixture.picker->SetColor(ColorPickerTestRed);
        EXPECT_EQ(fixture.Hex().GetText(), "#FFFF0000");
        c.edit(fixture);
        EXPECT_EQ(fixture.picker->GetColor(), Color::FromArgb(c.alpha, 0xFF, 0x00, 0x00));
        fixture.ExpectPartsInStep(c.label);

        // Switching alpha off makes the colour opaque again.
        fixture.picker->SetIsAlphaEnabled(false);
        EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);
        EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");
    }
}

// ---- Hex input ----

TEST(ColorPickerTest, HexInputAcceptsSixOrEightDigitsOnly)
{
    struct Case {
        const char* text;
        bool accepted;
        // After an accepted text this is the picker's own form, with a hash sign and capital
        // letters; after a refused one it is the text unchanged.
        std::string textAfter;
    };
    // Surrounding white space is dropped and one hash sign is optional. Refused are the
    // three-digit short form, letters that are not hex digits, seven digits, an empty text and a
    // doubled hash sign. The accepted rows all have six digits; the alpha tests cover eight.
    const Case cases[] = {
        { "  #ff8800  ", true, "#FF8800" },
        { "ff8800", true, "#FF8800" },
        { "\t#FF8800\n", true, "#FF8800" },
        { "#F80", false, "#F80" },
        { "#GG0000", false, "#GG0000" },
        { "#1234567", false, "#1234567" },
        { "", false, "" },
        { "##FF8800", false, "##FF8800" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        ColorPickerFixture fixture;
        // Green differs from the orange in the accepted rows, so both outcomes can be told apart
        // by the colour.
        fixture.picker->SetColor(ColorPickerTestGreen);
        fixture.Hex().SetText(c.text);
        EXPECT_EQ(fixture.picker->CommitHexInput(), c.accepted);
        EXPECT_EQ(fixture.HexInvalid(), !c.accepted);
        EXPECT_EQ(fixture.Hex().GetText(), c.textAfter);
        EXPECT_EQ(fixture.picker->GetColor(), c.accepted ? Color::FromArgb(0xFF, 0xFF, 0x88, 0x00) : ColorPickerTestGreen);
    }
}

// Escape counts as handled only when it has something to undo, either a refused text or an edit
// not yet committed. Otherwise it stays unhandled, so that other handlers can still act on it.
TEST(ColorPickerTest, EscapeRevertsOnlyAnEditedOrRefusedText)
{
    ColorPickerFixture fixture;
    fixture.picker->SetColor(ColorPickerTestRed);

    fixture.Hex().SetText("nonsense");
    EXPECT_TRUE(fixture.HexKey(Key::Enter)) << "Enter is taken even when the text is refused";
    EXPECT_TRUE(fixture.HexInvalid());
    EXPECT_EQ(fixture.Hex().GetText(), "nonsense");

    EXPECT_TRUE(fixture.HexKey(Key::Escape));
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");
    EXPECT_FALSE(fixture.HexInvalid());

    EXPECT_FALSE(fixture.HexKey(Key::Escape)) << "nothing to revert";

    // Five digits would be refused, but this text is never committed, so the picker has to notice
    // the edit by comparing the text and not by the invalid mark.
    fixture.Hex().SetText("#00FF0");
    EXPECT_TRUE(fixture.HexKey(Key::Escape)) << "an edited text is reverted before it is committed";
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");
    EXPECT_FALSE(fixture.HexKey(Key::A));
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);
}

// Committing a text that means the current colour changes no property, so the tidy-up cannot
// depend on a colour change: the text has to be rewritten and the invalid mark removed all the
// same, without an event.
TEST(ColorPickerTest, TheCurrentColourInOtherLettersRewritesTheTextOnly)
{
    ColorPickerFixture fixture;
    fixture.picker->SetColor(ColorPickerTestRed);
    fixture.Hex().SetText("bad");
    fixture.picker->CommitHexInput();
    ASSERT_TRUE(fixture.HexInvalid());
    // Forgets the event from setting red, so that the list shows only what the commits below
    // raise.
    fixture.changes.clear();

    fixture.Hex().SetText(" #ff0000");
    EXPECT_TRUE(fixture.picker->CommitHexInput());
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");
    EXPECT_FALSE(fixture.HexInvalid());
    EXPECT_TRUE(fixture.changes.empty());

    // With alpha off, a translucent form of the current colour is the same colour.
    fixture.Hex().SetText("#00FF0000");
    EXPECT_TRUE(fixture.picker->CommitHexInput());
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");
    EXPECT_TRUE(fixture.changes.empty());
}

// ---- Previous colour and the enabled state ----

TEST(ColorPickerTest, PreviousColourButtonRestoresWhenThereIsOne)
{
    ColorPickerFixture fixture;
    fixture.picker->SetColor(ColorPickerTestGreen);
    EXPECT_TRUE(fixture.ClickPrevious()) << "handled even with nothing to restore";
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);

    fixture.picker->SetPreviousColor(ColorPickerTestRed);
    EXPECT_TRUE(fixture.ClickPrevious());
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestRed);
    fixture.ExpectPartsInStep("restored");

    // An empty optional takes the previous colour away again, after which a click has no effect on
    // the colour.
    fixture.picker->SetPreviousColor(std::nullopt);
    fixture.picker->SetColor(ColorPickerTestGreen);
    EXPECT_TRUE(fixture.ClickPrevious());
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
}

// The parts themselves still accept edits here; it is the picker that must not act on them. Its
// answers differ: the button's click and Enter still count as handled, whereas CommitHexInput and
// TryApplyHexText return false.
TEST(ColorPickerTest, ADisabledPickerIgnoresItsParts)
{
    ColorPickerFixture fixture;
    // Alpha is on, so an alpha edit that got through would show in the colour and could not be
    // hidden by the forced opacity.
    fixture.picker->SetIsAlphaEnabled(true);
    fixture.picker->SetPreviousColor(ColorPickerTestRed);
    fixture.picker->SetIsEnabled(false);
    const Color before = fixture.picker->GetColor();

    fixture.PickInSpectrum({ 120.0f, 1.0f, 1.0f, 1.0f });
    fixture.SetPartValue(fixture.ColorSlider(), 0.2);
    fixture.SetPartValue(fixture.AlphaSlider(), 0.2);
    fixture.SetPartValue(fixture.Input(0), 10.0);
    fixture.SetPartValue(fixture.Input(3), 10.0);
    EXPECT_TRUE(fixture.ClickPrevious());
    fixture.Hex().SetText("#123456");
    EXPECT_FALSE(fixture.picker->CommitHexInput());
    EXPECT_TRUE(fixture.HexKey(Key::Enter));
    fixture.LeaveHex();
    EXPECT_FALSE(fixture.picker->TryApplyHexText("#123456"));
    EXPECT_FALSE(fixture.HexInvalid()) << "a refused commit of a disabled picker changes nothing";

    EXPECT_EQ(fixture.picker->GetColor(), before);
    EXPECT_TRUE(fixture.changes.empty());

    // The setter is not a part: it still applies, and the parts follow.
    fixture.picker->SetColor(ColorPickerTestGreen);
    // White to green leaves alpha at 1, yet the alpha slider and alpha input were edited above.
    // Refreshing only the parts whose component changed could leave those two behind, so all of
    // them have to be brought back into step.
    fixture.ExpectPartsInStep("disabled, set from outside");
}

// ---- ColorChanged ----

TEST(ColorPickerTest, ColorChangedRunsOncePerChangeBeforeThePartsFollow)
{
    ColorPickerFixture fixture;
    fixture.picker->SetColor(ColorPickerTestRed);
    ASSERT_EQ(fixture.changes.size(), 1u);
    // This reference points into the vector and is no longer reliable once another change is
    // pushed; the later checks therefore index the vector again.
    const ColorChangedRecord& first = fixture.changes[0];
    EXPECT_EQ(first.oldColor, ColorPickerTestWhite);
    EXPECT_EQ(first.newColor, ColorPickerTestRed);
    EXPECT_EQ(first.hsvDuringEvent, (HsvColor { 0.0f, 1.0f, 1.0f, 1.0f })) << "HsvColor is stored before the event";
    EXPECT_EQ(first.hexTextDuringEvent, "#FFFFFF") << "the parts show the colour only after the handlers";
    EXPECT_EQ(fixture.Hex().GetText(), "#FF0000");

    fixture.picker->SetColor(ColorPickerTestRed);
    // With alpha off, this transparent red becomes opaque red before it is compared, so it equals
    // the current colour.
    fixture.picker->SetColor(Color::FromArgb(0x00, 0xFF, 0x00, 0x00));
    EXPECT_EQ(fixture.changes.size(), 1u) << "no change of the effective colour, no event";

    // Adds full blue to red, which makes FF00FF.
    fixture.SetPartValue(fixture.Input(2), 255.0);
    ASSERT_EQ(fixture.changes.size(), 2u);
    EXPECT_EQ(fixture.changes[1].oldColor, ColorPickerTestRed);
    EXPECT_EQ(fixture.changes[1].newColor, Color::FromArgb(0xFF, 0xFF, 0x00, 0xFF));
}

// Each handler notes the hex text at the moment it runs, which fixes where the refresh of the
// parts falls: after the ColorChanged handlers and the Color subscribers, but before the HsvColor
// subscribers. Code that reads a part from the first two therefore still sees the old colour.
TEST(ColorPickerTest, ColorChangedComesBeforeColorSubscribersAndPartSync)
{
    ColorPickerFixture fixture;
    std::vector<std::string> order;
    Subscription colorWatch = fixture.picker->SubscribePropertyChanged([&](const PropertyChangedEventArgs& change) {
        // Properties are told apart by address, since each accessor returns a reference to one
        // property object.
        if (change.property == &ColorPicker::ColorProperty())
            order.push_back("Color subscriber, hex " + fixture.Hex().GetText());
        if (change.property == &ColorPicker::HsvColorProperty())
            order.push_back("HsvColor subscriber, hex " + fixture.Hex().GetText());
    });
    Subscription eventWatch = fixture.picker->SubscribeHandler(
        ColorPicker::ColorChangedEvent(),
        [&](LogicalObject&, RoutedEventArgs&) { order.push_back("ColorChanged, hex " + fixture.Hex().GetText()); },
        nullptr, RoutingStrategies::Bubble, false);
    fixture.picker->SetColor(ColorPickerTestGreen);
    const std::vector<std::string> expected = {
        "ColorChanged, hex #FFFFFF",
        "Color subscriber, hex #FFFFFF",
        "HsvColor subscriber, hex #00FF00",
    };
    EXPECT_EQ(order, expected);
}

// ---- Re-entrancy ----

TEST(ColorPickerTest, ColorChangedHandlerThatRewritesColorLeavesThePartsOnTheLastColour)
{
    ColorPickerFixture fixture;
    // A listener that refuses pure red and asks for green instead.
    Subscription veto = fixture.picker->SubscribeHandler(
        ColorPicker::ColorChangedEvent(),
        [&](LogicalObject&, RoutedEventArgs& args) {
            if (static_cast<ColorChangedEventArgs&>(args).NewColor == ColorPickerTestRed)
                fixture.picker->SetColor(ColorPickerTestGreen);
        },
        nullptr, RoutingStrategies::Bubble, false);

    fixture.Hex().SetText("#FF0000");
    // Returns true although the colour ends up green: the text itself was valid and was applied
    // before the listener replaced it.
    EXPECT_TRUE(fixture.picker->CommitHexInput());
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
    EXPECT_EQ(fixture.picker->GetHsvColor(), (HsvColor { 120.0f, 1.0f, 1.0f, 1.0f }));
    // Red is recorded before green because the fixture's handler runs ahead of the listener; the
    // other way round, the nested green would be listed first. The second change starts from red,
    // which shows that red had really been stored.
    ASSERT_EQ(fixture.changes.size(), 2u);
    EXPECT_EQ(fixture.changes[0].newColor, ColorPickerTestRed);
    EXPECT_EQ(fixture.changes[1].oldColor, ColorPickerTestRed);
    EXPECT_EQ(fixture.changes[1].newColor, ColorPickerTestGreen);
    fixture.ExpectPartsInStep("after the listener's rewrite");

    // The same from a part: the spectrum's pick of red ends on green too.
    fixture.picker->SetColor(ColorPickerTestWhite);
    fixture.PickInSpectrum({ 0.0f, 1.0f, 1.0f, 1.0f });
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestGreen);
    fixture.ExpectPartsInStep("after the spectrum pick");
}

TEST(ColorPickerTest, PartEchoesSettleWithoutFeedback)
{
    // Values that do not survive the round trip through single precision make
    // the parts write back a slightly different number; that must settle.
    struct Case {
        const char* label;
        ColorModel model;
        ColorSpectrumComponents components;
        const char* part;
        double value;
    };
    // These doubles have no exact float, so the picker stores a neighbour and writes that back to
    // the part. For 359.99999999 the nearest float is 360 itself, the upper end of the hue range.
    const Case cases[] = {
        { "hue slider", ColorModel::Rgb, ColorSpectrumComponents::SaturationValue, "PART_ColorSlider", 123.456789012345 },
        { "value slider", ColorModel::Rgb, ColorSpectrumComponents::HueSaturation, "PART_ColorSlider", 0.1234567890123 },
        { "saturation input", ColorModel::Hsv, ColorSpectrumComponents::HueSaturation, "PART_Component2Input", 33.3333333333 },
        { "hue input", ColorModel::Hsv, ColorSpectrumComponents::HueSaturation, "PART_Component1Input", 359.99999999 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ColorPickerFixture fixture;
        fixture.picker->SetColor(ColorPickerTestRed);
        fixture.picker->SetValue(ColorPicker::ColorModelProperty(), c.model);
        fixture.picker->SetValue(ColorPicker::SpectrumComponentsProperty(), c.components);
        // Drops the event from setting red in the setup, so that the limit below applies to the
        // edit alone.
        fixture.changes.clear();
        int partChanges = 0;
        // RangeBase fits both kinds of part named in the table, the slider and the numeric input.
        auto& part = fixture.Part<RangeBase>(c.part);
        Subscription count = part.SubscribePropertyChanged(RangeBase::ValueProperty(), [&](const PropertyChangedEventArgs&) {
            ++partChanges;
        });
        fixture.SetPartValue(part, c.value);
        EXPECT_LE(partChanges, 2) << "the edit and at most one echo";
        // There may be no event at all, since a hue next to 360 can round to the same red that was
        // already set.
        EXPECT_LE(fixture.changes.size(), 1u);
        fixture.ExpectPartsInStep(c.label);
    }
}

// The alpha slider is moved while the picker is still dealing with the spectrum's change. Neither
// edit may be lost: the result has the blue of the pick and the alpha of the slider, 0.5 * 255 =
// 127.5 rounded to 0x80. The handler writes the same 0.5 whenever it runs, so running again when
// the spectrum is refreshed adds nothing new.
TEST(ColorPickerTest, APartHandlerThatEditsAnotherPartEndsConsistent)
{
    ColorPickerFixture fixture;
    fixture.picker->SetIsAlphaEnabled(true);
    // Whenever the spectrum changes, someone moves the alpha slider as well.
    Subscription meddler = fixture.Spectrum().SubscribePropertyChanged(ColorSpectrum::HsvColorProperty(),
        [&](const PropertyChangedEventArgs&) { fixture.AlphaSlider().SetCurrentValue(RangeBase::ValueProperty(), ValueBox::Box(0.5)); });
    fixture.PickInSpectrum({ 240.0f, 1.0f, 1.0f, 1.0f });
    EXPECT_EQ(fixture.picker->GetColor(), Color::FromArgb(0x80, 0x00, 0x00, 0xFF));
    fixture.ExpectPartsInStep("spectrum then alpha");
}

// ---- Threads ----

TEST(ColorPickerTest, OperationsRefuseOtherThreads)
{
    ColorPickerFixture fixture;
    std::vector<std::string> messages;
    // The messages are gathered as plain strings inside the thread, because an exception that left
    // the thread function would end the program.
    std::thread other([&] {
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { fixture.picker->CommitHexInput(); }));
        messages.push_back(ExceptionMessageOf<std::runtime_error>([&] { fixture.picker->TryApplyHexText("#000000"); }));
    });
    // Joining first makes it safe to read the vector here without a lock, as the other thread has
    // finished writing to it.
    other.join();
    for (const std::string& message : messages)
        EXPECT_EQ(message, "Tovalin UI object was accessed from a non-owner thread.");
    // Read on the thread that created the picker, where access is allowed, to show that the
    // refused calls changed nothing.
    EXPECT_EQ(fixture.picker->GetColor(), ColorPickerTestWhite);
}

} // namespace
} // namespace Tovalin
