/*
 * Exercises the Fluent look of the colour picker: the resources it offers, the parts its template
 * makes, and how those parts react when the picker changes. Most tests open a PickerWindow in one
 * theme, change the control or one of its parts, call Settle, and then read named parts back.
 * Settle has to come between a change and the checks on what the template shows for it. The
 * resource test works on a bare theme package with no window, and the last test compares whole
 * rendered pictures. The texts, sizes and colours expected of the parts repeat those in the
 * resource test, so a changed resource needs both places updated.
 */
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceImage.h"
#include "tests/support/ReferenceScene.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/library/pickers/ColorSpectrum.h"
#include "tovalin/library/pickers/NumericUpDown.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/ColorSlider.h"
#include "tovalin/themes/fluent/ColorSurface.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace Tovalin {
namespace {

using Themes::Fluent::ColorSlider;
using Themes::Fluent::ColorSurface;

// The index is the channel number used throughout these tests: 0 to 2 are the colour components in
// the order of the current model, and 3 is alpha. The label arrays further down rely on the same
// order.
constexpr std::array<const char*, 4> ChannelParts {
    "PART_Component1Input", "PART_Component2Input", "PART_Component3Input", "PART_AlphaInput"
};

// Adds lookups by channel to the shared window. A channel must be 0 to 3, because indexing the
// array of part names is unchecked.
struct PickerWindow : Testing::FluentControlWindow<ColorPicker> {
    explicit PickerWindow(bool dark)
        : FluentControlWindow<ColorPicker>(dark)
    {
    }

    std::shared_ptr<NumericUpDown> Input(std::size_t channel) const { return Part<NumericUpDown>(ChannelParts[channel]); }

    // The channel's label sits before its input in the channel's column.
    std::shared_ptr<TextBlock> Label(std::size_t channel) const
    {
        // The cast gives null when the input is not a direct child of a StackPanel. Throwing then
        // ends the test with a message instead of dereferencing null on the next line.
        const auto* column = dynamic_cast<const StackPanel*>(Input(channel)->GetVisualParent());
        if (column == nullptr)
            throw std::logic_error("channel input outside its column");
        // Depends on the label being child 0 of the column; an element of another type there gives
        // a null pointer.
        return std::dynamic_pointer_cast<TextBlock>(column->GetVisualChildren()[0]);
    }

    // The numeric input has a template of its own, so its text box is searched for through the
    // input and not through the picker. A missing box gives a placeholder string, which makes the
    // comparison fail with readable text.
    std::string InnerTextName(std::size_t channel) const
    {
        auto text = std::dynamic_pointer_cast<TextBox>(Input(channel)->FindTemplateElement("PART_TextBox"));
        return text == nullptr ? "<none>" : AutomationProperties::GetName(*text);
    }
};

// Either type's first lookup builds the family once: the colour plane's theme
// stays the same object after the picker's is looked up.
TEST(FluentColorPickerTheme, FamilyBuildsOnceForBothTypesWithItsResources)
{
    using namespace Themes::Fluent;
    // The theme is built straight into a package, so lookups here go to its dictionary without any
    // control or window.
    ThemePackage package;
    FluentTheme(FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    const auto spectrum = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ColorSpectrum)));
    const auto picker = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ColorPicker)));
    ASSERT_NE(spectrum, nullptr);
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->GetTargetType(), &typeid(ColorPicker));
    // Compares the theme objects themselves, not their content: a second build of the family
    // during the picker's lookup would put a new object here.
    EXPECT_EQ(GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ColorSpectrum))), spectrum);

    // Colours are written alpha first, so #40000000 is black at 0x40 of 0xFF, about a quarter
    // opaque, and its dark counterpart is white at the same strength.
    struct BrushCase {
        const char* key;
        const char* light;
        const char* dark;
    };
    const BrushCase brushes[] = {
        { "ColorPickerBorderBrush", "#40000000", "#40FFFFFF" },
        { "ColorPickerInvalidBrush", "#FFC42B1C", "#FFFF99A4" },
    };
    // There is one text for both variants, because names and labels must not depend on light or
    // dark.
    struct TextCase {
        const char* key;
        const char* text;
    };
    const TextCase texts[] = {
        { "ColorPickerSpectrumLabel", "Color spectrum" },
        { "ColorPickerPreviousLabel", "Restore previous color" },
        { "ColorPickerModelLabel", "Color model" },
        { "ColorPickerHexLabel", "Hex" },
        { "ColorPickerRedLabel", "Red" },
        { "ColorPickerGreenLabel", "Green" },
        { "ColorPickerBlueLabel", "Blue" },
        { "ColorPickerHueLabel", "Hue" },
        { "ColorPickerSaturationLabel", "Saturation" },
        { "ColorPickerValueLabel", "Value" },
        { "ColorPickerAlphaLabel", "Alpha" },
    };
    struct SizeCase {
        const char* key;
        double value;
    };
    // These are whole numbers, which a double holds exactly, so the plain equality below needs no
    // tolerance.
    const SizeCase sizes[] = {
        { "ColorPickerWidth", 320 },
        { "ColorPickerSpectrumHeight", 180 },
        { "ColorPickerSliderTrackHeight", 12 },
        { "ColorPickerSpacing", 8 },
    };
    // Every key is looked up in both variants. The brushes must differ between them, while texts,
    // sizes and padding must stay the same.
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark() }) {
        const bool dark = variant == ThemeVariant::Dark();
        SCOPED_TRACE(dark ? "dark" : "light");
        for (const BrushCase& c : brushes)
            EXPECT_EQ(Testing::DescribeBrush(GetBrushResourceForVariant(resources, ResourceKey<>(c.key), variant)),
                dark ? c.dark : c.light)
                << c.key;
        for (const TextCase& c : texts)
            EXPECT_EQ(GetThemeResourceForVariant<std::string>(resources, ResourceKey<>(c.key), variant), c.text) << c.key;
        for (const SizeCase& c : sizes)
            EXPECT_EQ(GetThemeResourceForVariant<double>(resources, ResourceKey<>(c.key), variant), c.value) << c.key;
        // The parentheses around the Thickness are needed: braces do not protect commas from the
        // preprocessor, which would otherwise split the value into several macro arguments.
        EXPECT_EQ(GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>("ColorPickerChannelPadding"), variant),
            (Thickness { 8, 5, 8, 6 }));
    }
}

TEST(FluentColorPickerTheme, TemplateNamesItsPartsAndTakesTheFamilysSizes)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(dark ? "dark" : "light");
        PickerWindow window(dark);
        ColorPicker& picker = *window.control;
        // The test sets no width itself; 320 is the ColorPickerWidth resource.
        EXPECT_DOUBLE_EQ(picker.GetValue<double>(Control::WidthProperty()), 320.0);

        struct NameCase {
            const char* part;
            const char* name;
            AccessibilityView view;
        };
        // These are the names of a picker in its starting state. "Value" and "Red" are not fixed:
        // the slider's name changes with the spectrum components and the channel names with the
        // colour model, as later tests check.
        const NameCase names[] = {
            { "PART_Spectrum", "Color spectrum", AccessibilityView::Content },
            { "PART_PreviousColorButton", "Restore previous color", AccessibilityView::Content },
            { "PART_ColorSlider", "Value", AccessibilityView::Content },
            { "PART_AlphaSlider", "Alpha", AccessibilityView::Content },
            { "PART_ColorModelSelector", "Color model", AccessibilityView::Content },
            { "PART_HexInput", "Hex", AccessibilityView::Content },
            { "PART_Component1Input", "Red", AccessibilityView::Content },
            { "PART_AlphaInput", "Alpha", AccessibilityView::Content },
        };
        for (const NameCase& c : names) {
            SCOPED_TRACE(c.part);
            const auto part = window.Part<Control>(c.part);
            EXPECT_EQ(AutomationProperties::GetName(*part), c.name);
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(*part), c.view);
        }
        EXPECT_EQ(window.Part<ColorSurface>("PART_Preview")->GetMode(), Themes::Fluent::ColorSurfaceMode::Swatch);
        EXPECT_DOUBLE_EQ(window.Part<ColorSpectrum>("PART_Spectrum")->GetValue<double>(Visual::OpacityProperty()), 1.0);

        // The channel input is one text box with the family's padding and
        // its input's accessible name, and no spin buttons.
        const auto input = window.Input(0);
        auto text = std::dynamic_pointer_cast<TextBox>(input->FindTemplateElement("PART_TextBox"));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetValue<Thickness>(TemplatedControl::PaddingProperty()), (Thickness { 8, 5, 8, 6 }));
        // The input itself is in the Content view, while its inner text box is held to the Control
        // view. Both carry the name "Red", but someone moving through content elements meets it
        // once.
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*text), AccessibilityView::Control);
        EXPECT_EQ(AutomationProperties::GetName(*text), "Red");
        EXPECT_EQ(input->GetVisualChildren().size(), 1U);
        EXPECT_EQ(window.Label(0)->GetText(), "Red");
        // A press on the label must pass through to what lies beneath it. The Raw view below keeps
        // the label out of the accessible tree, since the input already carries the same text as
        // its name.
        EXPECT_FALSE(window.Label(0)->GetIsHitTestVisible());
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*window.Label(0)), AccessibilityView::Raw);
    }
}

// One change of model has to reach three places for each channel: the visible label, the
// accessible name of the input, and the name of the text box inside it.
TEST(FluentColorPickerTheme, ChannelLabelsAndNamesFollowTheColourModel)
{
    struct Case {
        int model;
        std::array<const char*, 4> labels;
    };
    // A new picker starts with red, green and blue, so model 1 comes first to make a real change,
    // and model 0 then proves the way back.
    const Case cases[] = {
        { 1, { "Hue", "Saturation", "Value", "Alpha" } },
        { 0, { "Red", "Green", "Blue", "Alpha" } },
    };
    PickerWindow window(false);
    // Without alpha the fourth column hides, so it is turned on to have channel 3 showing while
    // its label and names are read.
    window.control->SetIsAlphaEnabled(true);
    // The first switch goes through the model selector, as a user makes it.
    window.Part<ComboBox>("PART_ColorModelSelector")->SetSelectedIndex(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // Model 1 was already chosen through the selector. Setting it again here would let the
        // test pass even if the selector did nothing.
        if (c.model != 1)
            window.control->SetValue<ColorModel>(ColorPicker::ColorModelProperty(), static_cast<ColorModel>(c.model));
        window.Settle();
        for (std::size_t channel = 0; channel < 4; ++channel) {
            EXPECT_EQ(window.Label(channel)->GetText(), c.labels[channel]) << channel;
            EXPECT_EQ(AutomationProperties::GetName(*window.Input(channel)), c.labels[channel]) << channel;
            EXPECT_EQ(window.InnerTextName(channel), c.labels[channel]) << channel;
        }
    }
}

TEST(FluentColorPickerTheme, ColourSliderIsNamedForTheChannelItEdits)
{
    struct Case {
        int components;
        const char* name;
    };
    // The slider edits the channel that the plane leaves out. A new picker already says "Value",
    // so the "Hue" case runs first and the second case has to change the name back.
    const Case cases[] = { { 1, "Hue" }, { 0, "Value" } };
    PickerWindow window(false);
    for (const Case& c : cases) {
        window.control->SetValue<ColorSpectrumComponents>(
            ColorPicker::SpectrumComponentsProperty(), static_cast<ColorSpectrumComponents>(c.components));
        window.Settle();
        EXPECT_EQ(AutomationProperties::GetName(*window.Part<ColorSlider>("PART_ColorSlider")), c.name) << c.components;
    }
}

TEST(FluentColorPickerTheme, PreviousColourButtonShowsOnlyWithAPreviousColour)
{
    PickerWindow window(false);
    const auto button = window.Part<Button>("PART_PreviousColorButton");
    // The swatch is the button's content, not a named part of the template, so it is reached
    // through the button. The pointer is kept for the whole test, which makes the later checks
    // follow one and the same element.
    const auto swatch = std::dynamic_pointer_cast<ColorSurface>(button->GetContent().GetElement());
    ASSERT_NE(swatch, nullptr);
    EXPECT_FALSE(button->GetIsVisible());
    EXPECT_TRUE(window.Part<ColorSurface>("PART_Preview")->GetIsVisible());

    const Color previous = Color::FromArgb(0xFF, 0x12, 0x34, 0x56);
    window.control->SetPreviousColor(previous);
    window.Settle();
    EXPECT_TRUE(button->GetIsVisible());
    EXPECT_EQ(swatch->GetValue<Color>(ColorSurface::SwatchProperty()), previous);

    window.control->SetPreviousColor(std::nullopt);
    window.Settle();
    EXPECT_FALSE(button->GetIsVisible());
    // Clearing the previous colour hides the button but leaves the swatch as it was: it keeps the
    // last colour and is not reset.
    EXPECT_EQ(swatch->GetValue<Color>(ColorSurface::SwatchProperty()), previous);
}

TEST(FluentColorPickerTheme, WithoutAlphaTheAlphaSliderAndColumnHide)
{
    PickerWindow window(false);
    window.control->SetIsAlphaEnabled(false);
    window.Settle();
    EXPECT_FALSE(window.Part<ColorSlider>("PART_AlphaSlider")->GetIsVisible());
    // Visibility is checked on the column, the input's visual parent, because the label lives
    // there too and must go with the input.
    EXPECT_FALSE(window.Input(3)->GetVisualParent()->GetIsVisible());
    EXPECT_TRUE(window.Part<ColorSlider>("PART_ColorSlider")->GetIsVisible());
    for (std::size_t channel = 0; channel < 3; ++channel)
        EXPECT_TRUE(window.Input(channel)->GetVisualParent()->GetIsVisible()) << channel;
    EXPECT_TRUE(window.Part<TextBox>("PART_HexInput")->GetIsVisible());
}

TEST(FluentColorPickerTheme, InvalidHexTextColoursOnlyThePickersHexBorder)
{
    // The expected colours are those of ColorPickerInvalidBrush in each variant, here as numbers
    // with alpha in the top byte.
    struct Case {
        bool dark;
        std::uint32_t invalid;
    };
    for (const Case c : { Case { false, 0xFFC42B1C }, Case { true, 0xFFFF99A4 } }) {
        SCOPED_TRACE(c.dark ? "dark" : "light");
        PickerWindow window(c.dark);
        // A text box with the class but outside any picker keeps its border.
        auto stray = std::make_shared<TextBox>();
        stray->AddClass("fluent-colorpicker-hex");
        window.panel->AddChild(stray);
        const auto hex = window.Part<TextBox>("PART_HexInput");
        // A second text box inside the same picker. It must keep its border although the picker as
        // a whole carries the hexinvalid state.
        const auto channelText = std::dynamic_pointer_cast<TextBox>(window.Input(0)->FindTemplateElement("PART_TextBox"));
        const std::string invalid = Testing::DescribeColor(c.invalid);
        // The normal border is recorded before the bad input, for the check that it returns. It
        // must differ from the invalid colour, or the later comparisons would prove nothing.
        const std::string validBorder = Testing::DescribeBrush(hex->GetBorderBrush());
        EXPECT_NE(validBorder, invalid);

        // The letter z is no hex digit, so the commit is refused and returns false. Setting the
        // text alone is not enough; the state changes on commit.
        hex->SetText("#12zz56");
        EXPECT_FALSE(window.control->CommitHexInput());
        window.Settle();
        EXPECT_TRUE(window.control->HasPseudoClass("hexinvalid"));
        EXPECT_EQ(Testing::DescribeBrush(hex->GetBorderBrush()), invalid);
        EXPECT_NE(Testing::DescribeBrush(channelText->GetBorderBrush()), invalid);
        EXPECT_NE(Testing::DescribeBrush(stray->GetBorderBrush()), invalid);

        // Eight digits are read alpha first: FF is alpha, then 12, 34 and 56 are red, green and
        // blue.
        hex->SetText("#FF123456");
        EXPECT_TRUE(window.control->CommitHexInput());
        window.Settle();
        EXPECT_EQ(Testing::DescribeBrush(hex->GetBorderBrush()), validBorder);
        // The picker drives the Fluent parts as it drives its own: the
        // colour and the channel inputs follow the committed text.
        const Color applied = window.control->GetColor();
        EXPECT_EQ((std::array<int, 3> { applied.r, applied.g, applied.b }), (std::array<int, 3> { 0x12, 0x34, 0x56 }));
        // The inputs hold plain numbers, so red shows 18 (0x12) and blue shows 86 (0x56).
        EXPECT_DOUBLE_EQ(window.Input(0)->GetValue(), 0x12);
        EXPECT_DOUBLE_EQ(window.Input(2)->GetValue(), 0x56);
    }
}

TEST(FluentColorPickerTheme, DisabledPickerDimsOnceAndTheSpectrumKeepsFullOpacity)
{
    PickerWindow window(false);
    window.control->SetIsEnabled(false);
    window.Settle();
    EXPECT_DOUBLE_EQ(window.control->GetValue<double>(Visual::OpacityProperty()), 0.4);
    EXPECT_DOUBLE_EQ(window.Part<ColorSpectrum>("PART_Spectrum")->GetValue<double>(Visual::OpacityProperty()), 1.0);
}

// The live updates are held by the picker's template; a picker let go by
// its window (as a flyout lets go of it on closing) must be freed with its
// parts, not kept alive by its own handlers.
TEST(FluentColorPickerTheme, ReleasedPickerIsFreedWithItsParts)
{
    // Weak pointers watch the objects without keeping them alive. The pointer returned by Part
    // further down is a temporary that ends with its statement, so the test holds no strong
    // reference to the button.
    std::weak_ptr<ColorPicker> picker;
    std::weak_ptr<Button> previousButton;
    {
        PickerWindow window(false);
        picker = window.control;
        previousButton = window.Part<Button>("PART_PreviousColorButton");
        // Gives the live updates something to do before the release, so that handlers which have
        // already run are covered as well.
        window.control->SetPreviousColor(Color::FromArgb(0xFF, 1, 2, 3));
        window.Settle();
        // Showing another control takes the picker out of the window, and the reset after it drops
        // the fixture's own reference. Both are needed before the picker can be freed.
        window.Show(std::make_shared<Control>());
        window.control.reset();
        window.Settle();
        // Checked while the window still exists. After the block the window's own destruction
        // could free the picker and hide a reference that had lingered until then.
        EXPECT_TRUE(picker.expired());
        EXPECT_TRUE(previousButton.expired());
    }
    EXPECT_TRUE(picker.expired());
}

TEST(FluentColorPickerTheme, ReferencePictures)
{
    for (const Testing::ReferenceTheme theme : { Testing::ReferenceTheme::Light, Testing::ReferenceTheme::Dark }) {
        auto picker = std::make_shared<ColorPicker>();
        picker->SetColor(Color::FromArgb(0xFF, 0x33, 0x88, 0xCC));
        // A previous colour makes its button appear in the picture, and the alpha of 0x80, about
        // half, shows a translucent swatch beside the opaque current colour.
        picker->SetPreviousColor(Color::FromArgb(0x80, 0xE0, 0x40, 0x20));
        Testing::ReferenceScene scene(picker, Testing::ReferenceVariant { theme, 1.0 });
        scene.GetWindow().FitToContent();
        Testing::ExpectMatchesReference(scene, "colorpicker", "normal");
    }
}

} // namespace
} // namespace Tovalin
