/*
 * Covers the Fluent look and behaviour of TextBox, PasswordBox and PlainTextEditor, from the raw
 * theme resources up to scrolling in a live window. The resource and template tests build a
 * ThemePackage and read it directly; the others open a FluentControlWindow, change the control or
 * send input, and call Settle before reading layout. Expected colours come in pairs, light first
 * and dark second. The scrolling tests share MakeScrollingBox and CaretInView, and rest on the
 * scroll viewer, not the text presenter, holding the offset. The file ends with a reference family
 * registered at start-up and compared with its pictures.
 */
#include "tests/support/ExceptionMessage.h"
#include "tests/support/FluentThemeWindow.h"
#include "tests/support/RecordingDrawingContext.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/content/Viewbox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/presentation/Window.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/Shape.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/PasswordBox.h"
#include "tovalin/text/PlainTextDocument.h"
#include "tovalin/text/PlainTextEditor.h"
#include "tovalin/text/PlainTextPresenter.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/text/TextPresenter.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/TextBoxChrome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentControlWindow;
using Testing::FluentTestArgb;
using Testing::FluentVariantName;
using Testing::SolidColorOf;
using Themes::Fluent::TextBoxChrome;
using TextBoxWindow = FluentControlWindow<TextBox>;

// The accent expected from windows built without one of their own. The brush table below uses a
// different accent, so a value fixed to this one would show up there.
constexpr std::uint32_t DefaultAccent = 0xFF0078D4;

// ---- Resources ----

// Every brush of the family in both variants, from a build whose accent is
// not the default one: the focused border and the selection take it.
TEST(FluentTextBoxTheme, WritesTheTextControlBrushesForBothVariants)
{
    constexpr std::uint32_t accent = 0xFF8A2BE2;
    struct Row {
        const char* name;
        std::uint32_t light;
        std::uint32_t dark;
    };
    // Just three rows depend on the accent: the focused border takes it whole, in both variants,
    // and the selection takes its colour with another alpha. 0x6E8A2BE2 is 8A2BE2 at alpha 110 of
    // 255 for light, and 0x828A2BE2 the same at 130 for dark.
    const Row rows[] = {
        { "TextControlBackground", 0xB3FFFFFF, 0x0FFFFFFF },
        { "TextControlBackgroundPointerOver", 0xDEFFFFFF, 0x15FFFFFF },
        { "TextControlBackgroundFocused", 0xFFFFFFFF, 0xFF1E1E1E },
        { "TextControlBackgroundDisabled", 0x4DF9F9F9, 0x0BFFFFFF },
        { "TextControlBorderBrush", 0x0F000000, 0x12FFFFFF },
        { "TextControlBorderBrushPointerOver", 0x29000000, 0x1AFFFFFF },
        { "TextControlBorderBrushFocused", accent, accent },
        { "TextControlBorderBrushDisabled", 0x0F000000, 0x0DFFFFFF },
        { "TextControlForeground", 0xFF1B1B1B, 0xFFFFFFFF },
        { "TextControlForegroundPointerOver", 0xFF1B1B1B, 0xFFFFFFFF },
        { "TextControlForegroundFocused", 0xFF1B1B1B, 0xFFFFFFFF },
        { "TextControlForegroundDisabled", 0x5C000000, 0x5CFFFFFF },
        { "TextControlSelectionHighlightColor", 0x6E8A2BE2, 0x828A2BE2 },
        { "TextControlButtonBackground", 0x00FFFFFF, 0x00FFFFFF },
        { "TextControlButtonBackgroundPointerOver", 0x09000000, 0x0FFFFFFF },
        { "TextControlButtonBackgroundPressed", 0x06000000, 0x0AFFFFFF },
        { "TextControlButtonBorderBrush", 0x00FFFFFF, 0x00FFFFFF },
        { "TextControlButtonBorderBrushPointerOver", 0x00FFFFFF, 0x00FFFFFF },
        { "TextControlButtonBorderBrushPressed", 0x00FFFFFF, 0x00FFFFFF },
        { "TextControlButtonForeground", 0xFF5B5B5B, 0xFFC6C6C6 },
        { "TextControlButtonForegroundPointerOver", 0xFF5B5B5B, 0xFFC6C6C6 },
        { "TextControlButtonForegroundPressed", 0xFF606060, 0xFFB4B4B4 },
    };
    ThemePackage package;
    // No window is opened: Build writes into the package and the lookups read its dictionary, so a
    // wrong colour here lies in the resources and not in a style or template. The package has to
    // outlive the reference taken on the next line.
    Themes::Fluent::FluentTheme({ 1, FluentTestArgb(accent), true }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const ResourceKey<> key(row.name);
        const auto light = Themes::Fluent::GetBrushResourceForVariant(resources, key, ThemeVariant::Light());
        const auto dark = Themes::Fluent::GetBrushResourceForVariant(resources, key, ThemeVariant::Dark());
        EXPECT_EQ(DescribeBrush(light), DescribeColor(row.light));
        EXPECT_EQ(DescribeBrush(dark), DescribeColor(row.dark));
    }
    // Rows of one colour share one brush between the variants.
    for (const char* shared : { "TextControlBorderBrushFocused", "TextControlButtonBackground", "TextControlButtonBorderBrush" }) {
        // Compares the brush objects, not their colours. Two separate brushes of one colour would
        // pass the table above and fail here.
        const ResourceKey<> key(shared);
        EXPECT_EQ(Themes::Fluent::GetBrushResourceForVariant(resources, key, ThemeVariant::Light()),
            Themes::Fluent::GetBrushResourceForVariant(resources, key, ThemeVariant::Dark()))
            << shared;
    }
    // Sizes, margins and the label do not differ between the variants, but each variant must still
    // resolve them by key.
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark() }) {
        using Themes::Fluent::GetThemeResourceForVariant;
        EXPECT_EQ(GetThemeResourceForVariant<double>(resources, ResourceKey<>("TextControlThemeMinHeight"), variant), 32.0);
        EXPECT_EQ(GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>("TextControlPadding"), variant),
            (Thickness { 8, 5, 8, 6 }));
        EXPECT_EQ(GetThemeResourceForVariant<Thickness>(resources, ResourceKey<>("TextControlInnerRightContentMargin"), variant),
            (Thickness { 0, 0, 4, 0 }));
        EXPECT_EQ(GetThemeResourceForVariant<std::string>(resources, ResourceKey<>("PasswordBoxRevealButtonLabel"), variant),
            "Show password");
    }
}

// ---- States ----

enum class TextBoxState { Rest, PointerOver, Focused, FocusedUnderPointer, Disabled, DisabledUnderPointer };

// The colours one state gives the box, each as a light and dark pair indexed by the variant.
struct TextBoxLook {
    std::uint32_t background[2];
    std::uint32_t border[2];
    std::uint32_t text[2];
};

// Inside a box 160 wide and 32 high that starts at the window's origin, at half its height.
constexpr Point OnBox { 20, 16 };

// Keyboard focus as a press gives it, in the active window.
template <class T>
void FocusControl(FluentControlWindow<T>& view)
{
    // The focus manager is made active before it is asked for focus, as it would be in the window
    // the user works in.
    view.window->GetFocusManager()->SetIsActive(true);
    // A failed ASSERT leaves only this helper, and the calling test goes on. The tests that depend
    // on focus therefore check GetIsFocused again themselves.
    ASSERT_TRUE(view.window->GetFocusManager()->Focus(view.control.get(), 2, KeyModifiers { 0 }));
    view.Settle();
}

// Expects a freshly built box, since no branch undoes an earlier state. A branch that ends in Move
// calls no Settle after it, so the caller reads the state that Move leaves behind.
void Reach(TextBoxWindow& view, TextBoxState state)
{
    switch (state) {
    case TextBoxState::Rest:
        break;
    case TextBoxState::PointerOver:
        view.Move(OnBox);
        break;
    case TextBoxState::Focused:
        FocusControl(view);
        break;
    case TextBoxState::FocusedUnderPointer:
        FocusControl(view);
        view.Move(OnBox);
        break;
    case TextBoxState::Disabled:
        view.control->SetIsEnabled(false);
        view.Settle();
        break;
    case TextBoxState::DisabledUnderPointer:
        // Disabled before the pointer arrives, so the box meets the pointer already disabled and
        // must not take the pointer-over colours.
        view.control->SetIsEnabled(false);
        view.Move(OnBox);
        break;
    }
}

// Each state reached by input, in both variants: the box's own brushes and,
// through the template bindings, its frame.
TEST(FluentTextBoxTheme, EachStateColoursTheBoxAndItsFrame)
{
    const TextBoxLook rest { { 0xB3FFFFFF, 0x0FFFFFFF }, { 0x0F000000, 0x12FFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } };
    const TextBoxLook over { { 0xDEFFFFFF, 0x15FFFFFF }, { 0x29000000, 0x1AFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } };
    const TextBoxLook focused { { 0xFFFFFFFF, 0xFF1E1E1E }, { DefaultAccent, DefaultAccent }, { 0xFF1B1B1B, 0xFFFFFFFF } };
    const TextBoxLook disabled { { 0x4DF9F9F9, 0x0BFFFFFF }, { 0x0F000000, 0x0DFFFFFF }, { 0x5C000000, 0x5CFFFFFF } };
    struct Case {
        const char* name;
        TextBoxState state;
        // Refers to one of the four looks above, which live as long as the table. Six states share
        // them: the pointer changes nothing once a box is focused or disabled.
        const TextBoxLook& look;
        bool focusLine;
    };
    const Case cases[] = {
        { "rest", TextBoxState::Rest, rest, false },
        { "under the pointer", TextBoxState::PointerOver, over, false },
        { "focused", TextBoxState::Focused, focused, true },
        { "focused under the pointer", TextBoxState::FocusedUnderPointer, focused, true },
        { "disabled", TextBoxState::Disabled, disabled, false },
        { "disabled under the pointer", TextBoxState::DisabledUnderPointer, disabled, false },
    };
    for (const bool dark : { false, true }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + FluentVariantName(dark));
            TextBoxWindow view(dark, [](TextBox& box) {
                box.SetWidth(160);
                box.SetText("note");
            });
            Reach(view, c.state);
            const int v = dark ? 1 : 0;
            const auto chrome = view.Part<TextBoxChrome>("PART_Root");
            // The control's own brush shows that the theme's rule has set the property; the
            // chrome's brush on the next line shows that the template binding has passed it on. If
            // only the second fails, the binding is the place to look.
            EXPECT_EQ(DescribeBrush(view.control->GetBackground()), DescribeColor(c.look.background[v]));
            EXPECT_EQ(DescribeBrush(chrome->GetBackground()), DescribeColor(c.look.background[v]));
            EXPECT_EQ(DescribeBrush(chrome->GetBorderBrush()), DescribeColor(c.look.border[v]));
            EXPECT_EQ(DescribeBrush(TextElement::GetForeground(*view.control)), DescribeColor(c.look.text[v]));
            // The caret brush is the same in all six states. In a disabled light box the text
            // turns to 0x5C000000 while the caret brush stays 0xFF1B1B1B.
            EXPECT_EQ(DescribeBrush(view.control->GetTextPresenter()->GetValue<std::shared_ptr<Brush>>(
                          TextPresenter::CaretBrushProperty())),
                DescribeColor(dark ? 0xFFFFFFFF : 0xFF1B1B1B));
            EXPECT_EQ(chrome->GetBorderThickness(), Thickness(1));
            EXPECT_EQ(view.control->GetCornerRadius(), CornerRadius(4));
            // Here the flag is compared only with the focus the line depends on. Whether the line
            // is drawn, and where, is measured by the next test.
            EXPECT_EQ(view.control->GetIsFocused(), c.focusLine);
        }
    }
}

// ---- The focus line ----

struct FocusLineCase {
    const char* name;
    // The size given straight to the chrome, whatever size the box itself has in its window.
    Size chrome;
    bool focused;
    bool borderBrush;
    // Empty when nothing may be drawn.
    std::optional<Rect> line;
};

// The fills of the chrome's border brush that are not the border itself.
std::vector<Rect> FocusLines(TextBoxChrome& chrome)
{
    // Renders into a recorder and picks rectangle fills by the address of their brush, so a fill
    // in the same colour from another brush is not counted. With no border brush the result is
    // always empty.
    Testing::RecordingDrawingContext context;
    chrome.Render(context);
    std::vector<Rect> lines;
    const std::shared_ptr<Brush> brush = chrome.GetBorderBrush();
    for (const auto& operation : context.operations) {
        if (operation.Name == "FillRectangle" && brush != nullptr && operation.Paint == brush.get())
            lines.push_back(operation.Area);
    }
    return lines;
}

TEST(FluentTextBoxTheme, TheFocusLineLiesJustAboveTheBottomEdgeOfAFocusedBox)
{
    // The line lies inside a border 1 thick and is 1 high itself. At 100 x 32 that gives x 1, y 32
    // - 1 - 1 = 30 and width 100 - 2 = 98. At 3 x 2 it shrinks to 1 wide at y 0; at 2 wide no
    // width is left, and at 1 high it would start above the box.
    const FocusLineCase cases[] = {
        { "focused, 100 x 32", { 100, 32 }, true, true, Rect { 1, 30, 98, 1 } },
        { "focused, 3 x 2: the least that draws", { 3, 2 }, true, true, Rect { 1, 0, 1, 1 } },
        { "focused, 2 wide", { 2, 32 }, true, true, std::nullopt },
        { "focused, 1 high", { 100, 1 }, true, true, std::nullopt },
        { "focused without a border brush", { 100, 32 }, true, false, std::nullopt },
        { "not focused", { 100, 32 }, false, true, std::nullopt },
    };
    for (const FocusLineCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextBoxWindow view(false, [](TextBox& box) { box.SetWidth(100); });
        if (c.focused)
            FocusControl(view);
        if (!c.borderBrush)
            view.control->SetBorderBrush(std::shared_ptr<Brush>());
        view.Settle();
        // Without this, a box that failed to take focus would draw no line and pass the rows that
        // expect none.
        ASSERT_EQ(view.control->GetIsFocused(), c.focused);
        const auto chrome = view.Part<TextBoxChrome>("PART_Root");
        // Laid out by hand after the last Settle. Another layout pass of the window could give the
        // chrome the box's own size again and spoil the expected rectangle.
        chrome->Measure(c.chrome);
        chrome->Arrange(Rect { 0, 0, c.chrome.width, c.chrome.height });
        const std::vector<Rect> lines = FocusLines(*chrome);
        if (c.line.has_value()) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], *c.line);
            EXPECT_EQ(SolidColorOf(chrome->GetBorderBrush()), FluentTestArgb(DefaultAccent));
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }

    // Focus is the templated parent's alone: a chrome of no template draws none.
    auto loose = std::make_shared<TextBoxChrome>();
    // Brush, thickness and size match the first row of the table, which does draw a line, so the
    // missing templated parent is the only thing left to prevent it.
    loose->SetBorderBrush(SolidColorBrush::Create(FluentTestArgb(DefaultAccent)));
    loose->SetBorderThickness(Thickness(1));
    loose->Measure(Size { 100, 32 });
    loose->Arrange(Rect { 0, 0, 100, 32 });
    EXPECT_TRUE(FocusLines(*loose).empty());
}

// ---- Sizes, alignment and the inner right content ----

TEST(FluentTextBoxTheme, SizesAndTextPlacementFollowTheControlAndItsLineBreaks)
{
    {
        // Only the width is set in these blocks, so the heights come from the theme. Each block
        // closes its window before the next one opens.
        TextBoxWindow single(false, [](TextBox& box) { box.SetWidth(160); });
        EXPECT_EQ(single.control->GetLocalBounds().height, 32.0);
        const auto presenter = single.control->GetTextPresenter();
        EXPECT_EQ(presenter->GetPadding(), (Thickness { 8, 5, 8, 6 }));
        EXPECT_EQ(presenter->GetValue<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty()),
            VerticalContentAlignment::Center);
        const auto viewer = single.Part<ScrollViewer>("PART_ScrollViewer");
        EXPECT_EQ(viewer->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Hidden);
        EXPECT_EQ(viewer->GetVerticalScrollBarVisibility(), ScrollBarVisibility::Auto);
        EXPECT_EQ(single.BoundsInControl(*presenter).height, 32.0) << "the text is centred in the whole box";
    }
    {
        TextBoxWindow multi(false, [](TextBox& box) {
            box.SetWidth(160);
            box.SetAcceptsReturn(true);
        });
        // Accepting returns changes two things together: the text moves from the centre to the
        // top, and the horizontal scroll bar goes from Hidden to Auto.
        EXPECT_EQ(
            multi.control->GetTextPresenter()->GetValue<VerticalContentAlignment>(Control::VerticalContentAlignmentProperty()),
            VerticalContentAlignment::Top);
        EXPECT_EQ(multi.Part<ScrollViewer>("PART_ScrollViewer")->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Auto);
    }
    {
        FluentControlWindow<PlainTextEditor> editor(false, [](PlainTextEditor& e) { e.SetWidth(160); });
        EXPECT_EQ(editor.control->GetLocalBounds().height, 96.0);
        EXPECT_EQ(editor.control->GetPadding(), (Thickness { 8, 5, 8, 6 }));
        // The plain editor uses the same part names and the same chrome as the text box, but its
        // presenter is of another type, which the typed lookup checks.
        EXPECT_NE(editor.Part<PlainTextPresenter>("PART_TextPresenter"), nullptr);
        EXPECT_NE(editor.Part<TextBoxChrome>("PART_Root"), nullptr);
    }
    {
        FluentControlWindow<PasswordBox> password(false, [](PasswordBox& box) { box.SetWidth(160); });
        EXPECT_EQ(password.control->GetLocalBounds().height, 32.0);
        EXPECT_EQ(password.Part<TextPresenter>("PART_TextPresenter")->GetPadding(), (Thickness { 8, 5, 8, 6 }));
    }
}

TEST(FluentTextBoxTheme, InnerRightContentSitsAtTheRightOnlyWhileThereIsSome)
{
    TextBoxWindow view(false, [](TextBox& box) {
        box.SetWidth(160);
        box.SetHeight(40);
    });
    const auto inner = view.Part<ContentPresenter>("PART_InnerRightContentPresenter");
    const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
    EXPECT_FALSE(inner->GetIsVisible());
    EXPECT_EQ(view.BoundsInControl(*viewer).width, 160.0) << "hidden, it takes no room";
    EXPECT_EQ(view.BoundsInControl(*view.Part<TextBoxChrome>("PART_Root")), (Rect { 0, 0, 160, 40 }));

    auto glyph = std::make_shared<Border>();
    glyph->SetWidth(20);
    view.control->SetInnerRightContent(ContentValue(std::static_pointer_cast<Visual>(glyph)));
    view.Settle();
    EXPECT_TRUE(inner->GetIsVisible());
    EXPECT_EQ(inner->GetMargin(), (Thickness { 0, 0, 4, 0 }));
    // From the right edge: 160 less the margin of 4 and the width of 20 is 136, where the content
    // starts. The scroll viewer keeps those 136, that is 160 less 20 + 4.
    EXPECT_EQ(view.BoundsInControl(*inner), (Rect { 136, 0, 20, 40 })) << "stretched to the box's height";
    EXPECT_EQ(view.BoundsInControl(*viewer).width, 136.0);
    EXPECT_EQ(view.BoundsInControl(*view.Part<TextBoxChrome>("PART_Root")), (Rect { 0, 0, 160, 40 }))
        << "the frame spans both columns";

    // An empty value hides the presenter again, so its visibility follows the content and is not
    // merely switched on once.
    view.control->SetInnerRightContent(ContentValue());
    view.Settle();
    EXPECT_FALSE(inner->GetIsVisible());
}

// ---- The password box's reveal button ----

TEST(FluentTextBoxTheme, RevealButtonIsHiddenUnfocusableAndNamedInBothVariants)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        FluentControlWindow<PasswordBox> view(dark, [](PasswordBox& box) { box.SetWidth(160); });
        const auto reveal = view.Part<Button>("PART_RevealButton");
        // Hidden as long as nothing asks for it, and out of reach of focus and the tab order even
        // when it is shown. The size and margin read below are set values, which need no layout.
        EXPECT_FALSE(reveal->GetIsVisible());
        EXPECT_FALSE(reveal->GetIsFocusable());
        EXPECT_FALSE(reveal->GetValue<bool>(Control::IsTabStopProperty()));
        EXPECT_EQ(reveal->GetWidth(), 32.0);
        EXPECT_EQ(reveal->GetMinHeight(), 24.0);
        EXPECT_EQ(reveal->GetMargin(), (Thickness { 0, 3, 3, 3 }));
        EXPECT_EQ(reveal->GetPadding(), Thickness(0));
        EXPECT_EQ(AutomationProperties::GetName(*reveal), "Show password");
        EXPECT_EQ(reveal->GetValue<int>(Grid::ColumnProperty()), 1);

        // Shown, it lies 3 from the right, top and bottom of the 32-high box.
        reveal->SetIsVisible(true);
        view.Settle();
        // 160 less the right margin of 3 and the width of 32 gives x 125. The height is 32 - 3 - 3
        // = 26, more than the minimum of 24, so the button is stretched.
        EXPECT_EQ(view.BoundsInControl(*reveal), (Rect { 125, 3, 32, 26 }));

        const auto viewbox = std::dynamic_pointer_cast<Viewbox>(reveal->GetContent().GetElement());
        ASSERT_NE(viewbox, nullptr);
        EXPECT_EQ(viewbox->GetWidth(), 16.0);
        EXPECT_EQ(viewbox->GetHeight(), 16.0);
        const auto glyph = std::dynamic_pointer_cast<Path>(viewbox->GetChild());
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetStrokeThickness(), 1.25);
        EXPECT_EQ(glyph->GetFill(), nullptr);
        EXPECT_EQ(DescribeBrush(glyph->GetStroke()), DescribeColor(dark ? 0xFFC6C6C6 : 0xFF5B5B5B));
        const auto* geometry = dynamic_cast<const PathGeometry*>(glyph->GetData().get());
        ASSERT_NE(geometry, nullptr);
        // The geometry states its own 16 x 16 viewport, the same size as the Viewbox around it,
        // rather than leaving the size to the extent of its strokes.
        EXPECT_EQ(geometry->Viewport(), std::optional<Rect>(Rect { 0, 0, 16, 16 }));
        EXPECT_FALSE(geometry->IsEmpty());
    }
    // Each application parses a geometry of its own.
    Testing::FluentThemeWindow window(false);
    // Walks from the button through the Viewbox to the path without checks, so both boxes must be
    // in the window and settled, with their templates applied, before it is called.
    const auto glyphOf = [](PasswordBox& box) {
        const auto reveal = std::dynamic_pointer_cast<Button>(box.FindTemplateElement("PART_RevealButton"));
        const auto viewbox = std::dynamic_pointer_cast<Viewbox>(reveal->GetContent().GetElement());
        return std::dynamic_pointer_cast<Path>(viewbox->GetChild())->GetData();
    };
    auto first = std::make_shared<PasswordBox>();
    auto second = std::make_shared<PasswordBox>();
    window.panel->AddChild(first);
    window.panel->AddChild(second);
    window.Settle();
    // Compares the geometry objects. Two boxes holding the same one would fail even though they
    // look alike.
    EXPECT_NE(glyphOf(*first), glyphOf(*second));
}

// The Fluent theme's template of a type, as its control theme holds it.
template <class T>
std::shared_ptr<IControlTemplate> FluentTemplateOf()
{
    // Builds a whole theme for each call and returns the template by shared pointer, so it
    // outlives the local package. The result is null when the control theme sets no template, and
    // the callers below use it unchecked.
    ThemePackage package;
    Themes::Fluent::FluentTheme().Build(std::nullopt, package);
    const std::shared_ptr<ControlTheme> theme
        = Themes::Fluent::GetControlThemeResource(package.GetResources(), ResourceKey<>::ForType(typeid(T)));
    for (const StyleSetter& setter : theme->GetEffectiveSetters()) {
        // A property is recognised by its address, as there is one object for each property.
        if (&setter.GetProperty() == &TemplatedControl::TemplateProperty())
            return setter.GetConstantValue().Unbox<std::shared_ptr<IControlTemplate>>();
    }
    return nullptr;
}

TEST(FluentTextBoxTheme, EachTemplateRefusesAnotherOwner)
{
    const std::string message = "ControlTemplate target type is incompatible with the owner.";
    PasswordBox password;
    TextBox box;
    // Instantiate is called directly on controls that are in no window, so nothing but the
    // template's own check of its owner can raise the exception.
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { FluentTemplateOf<TextBox>()->Instantiate(password); }),
        message);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { FluentTemplateOf<PasswordBox>()->Instantiate(box); }),
        message);
    EXPECT_EQ(Testing::ExceptionMessageOf<std::invalid_argument>([&] { FluentTemplateOf<PlainTextEditor>()->Instantiate(box); }),
        message);
}

// ---- Scrolling through the scroll viewer ----

std::string NumberedLines(int count)
{
    std::string text;
    for (int line = 0; line < count; ++line)
        text += (line == 0 ? "" : "\n") + std::string("line ") + std::to_string(line);
    return text;
}

// A multi-line box of 40 lines, 200 x 120, in a window.
TextBoxWindow MakeScrollingBox(bool wrap = false)
{
    // The window is constructed directly in the caller's variable, so returning it needs neither a
    // copy nor a move.
    return TextBoxWindow(false, [wrap](TextBox& box) {
        box.SetWidth(200);
        box.SetHeight(120);
        box.SetAcceptsReturn(true);
        if (wrap)
            box.SetTextWrapping(TextWrapping::Wrap);
        box.SetText(NumberedLines(40));
    });
}

// Whether the caret lies wholly inside what the scroll viewer shows.
bool CaretInView(TextBox& box, ScrollViewer& viewer)
{
    // Compares the caret, in the presenter's coordinates, with the part of the presenter the
    // viewer shows; that holds because the presenter has no offset of its own. With an offset of
    // 500 and a viewport 120 high, a caret 16 high at 600 is in view, as 616 is within 620, but at
    // 610 it is not.
    const Rect caret = box.GetTextPresenter()->GetCaretBounds();
    const Point offset = viewer.GetOffset();
    const Size viewport = viewer.GetViewport();
    return caret.y >= offset.y && caret.y + caret.height <= offset.y + viewport.height && caret.x >= offset.x
        && caret.x + caret.width <= offset.x + viewport.width;
}

TEST(FluentTextBoxTheme, TheCaretIsScrolledIntoViewThroughTheScrollViewer)
{
    TextBoxWindow view = MakeScrollingBox();
    const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
    const auto presenter = view.control->GetTextPresenter();
    // A precondition: if the text fitted, the offset would stay at zero and the checks below would
    // say nothing about scrolling.
    EXPECT_GT(viewer->GetExtent().height, viewer->GetViewport().height) << "the text overflows";
    EXPECT_EQ(viewer->GetOffset(), (Point { 0, 0 }));

    int caretReports = 0;
    // The counter is declared before the subscription whose callback refers to it, so it is
    // destroyed after it.
    Subscription caret = view.control->SubscribeCaretBoundsChanged([&](TextInputClient&) { ++caretReports; });
    // The end of 40 lines lies well below a box 120 high, so the viewer has to move down to show
    // the caret.
    view.control->MoveCaretTo(static_cast<std::int32_t>(view.control->Text().size()), false);
    view.Settle();
    EXPECT_GT(viewer->GetOffset().y, 0.0);
    EXPECT_TRUE(CaretInView(*view.control, *viewer));
    EXPECT_EQ(presenter->TextViewOffset(), (Point { 0, 0 })) << "the presenter no longer scrolls itself";
    EXPECT_GE(caretReports, 1);

    // The page keys move by the viewer's viewport and keep the caret in view.
    view.control->MoveCaretTo(0, false);
    view.Settle();
    EXPECT_EQ(viewer->GetOffset().y, 0.0);
    EXPECT_TRUE(CaretInView(*view.control, *viewer));

    // Typing at the end of a long line scrolls sideways.
    view.control->SetText(std::string(200, 'w'));
    // The box does not wrap, so 200 wide letters make one line far beyond its width of 200, and
    // position 200 is the place after the last one.
    view.control->MoveCaretTo(200, false);
    view.Settle();
    EXPECT_GT(viewer->GetOffset().x, 0.0);
    EXPECT_TRUE(CaretInView(*view.control, *viewer));
}

// A box that grows with its text, as a note does: an input method that asks
// for the caret as it is told of a paste would lay the paste out at the box's
// old width, a line per character. It is told once the new layout is made.
TEST(FluentTextBoxTheme, AnInputMethodIsToldTheCaretOfAnEditOnceTheEditIsLaidOut)
{
    TextBoxWindow view(false, [](TextBox& box) {
        box.SetWidth(40);
        box.SetAcceptsReturn(true);
        box.SetTextWrapping(TextWrapping::Wrap);
    });
    TextBox& box = *view.control;
    // Stands in for the note that grows: the edit itself widens the box from 40 to 600, while
    // InsertText is still running and before any layout.
    box.AddHandler(TextBox::TextChangedEvent(), [&box](LogicalObject&, RoutedEventArgs&) { box.SetWidth(600); });
    std::vector<double> askedAtWidths;
    // Behaves like an eager input method. It asks for the caret at once, which needs a layout, and
    // notes how wide the presenter was at that moment.
    Subscription caret = box.SubscribeCaretBoundsChanged([&](TextInputClient& client) {
        client.GetCaretBounds();
        askedAtWidths.push_back(box.GetTextPresenter()->GetLocalBounds().width);
    });
    box.InsertText(NumberedLines(40), false);
    // The message reads front() only when the check fails, and then the list has an entry.
    EXPECT_TRUE(askedAtWidths.empty()) << "told at a width of " << askedAtWidths.front();
    view.Settle();
    ASSERT_FALSE(askedAtWidths.empty()) << "never told";
    // 500 leaves room for whatever the template takes from the 600 and is still far from the old
    // width of 40. The last report counts, as that is what the input method is left with.
    EXPECT_GT(askedAtWidths.back(), 500.0);
    const TextLayout& shown = box.GetTextPresenter()->GetTextLayout();
    EXPECT_EQ(shown.GetLines().size(), 40u) << "one line a paragraph at the new width";

    // Moving the caret in a laid-out text tells it at once.
    askedAtWidths.clear();
    // No Settle follows: the text is already laid out, so the report has to arrive within the call
    // itself.
    box.MoveCaretTo(0, false);
    EXPECT_FALSE(askedAtWidths.empty());
}

// The presenter is as tall as its text; it draws the lines the viewer shows.
TEST(FluentTextBoxTheme, AScrolledBoxDrawsOnlyTheLinesInView)
{
    TextBoxWindow view = MakeScrollingBox();
    const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
    // The middle of the text leaves lines hidden both above and below the view, so a presenter
    // that skipped only one side would still draw too many.
    view.control->MoveCaretTo(static_cast<std::int32_t>(view.control->Text().size() / 2), false);
    view.Settle();
    ASSERT_GT(viewer->GetOffset().y, 0.0);
    Testing::RecordingDrawingContext context;
    view.control->GetTextPresenter()->Render(context);
    std::size_t runs = 0;
    // Only glyph runs count as drawn text; other drawing operations add nothing.
    for (const auto& operation : context.operations)
        runs += operation.Name == "DrawGlyphRun" ? 1 : 0;
    // 120 high less the frame shows six or seven of the 40 lines, a run or
    // two each; all of them would be forty or more.
    EXPECT_GE(runs, 5u);
    EXPECT_LE(runs, 16u);
}

// A paste into a box that then widens, as a note grows to fit its text: the
// edit itself lays nothing out, nor does the scroll viewer's report before
// the box is arranged (asking for the caret then would lay the whole text out
// at the width about to change); the frame lays it out once and brings the
// caret into view from that layout.
TEST(FluentTextBoxTheme, APasteIsLaidOutByTheFrameAndScrolledIntoViewFromThere)
{
    std::string pasted;
    for (int line = 0; line < 300; ++line)
        pasted += "\npasted line " + std::to_string(line) + " with words enough to wrap in a narrow box";
    // Settling after the caret move keeps that layout out of the count. The returned number of
    // cache misses was read just before the insertion, and nothing is settled afterwards, so the
    // caller can look at the edit alone and then at the frame.
    const auto pasteAtTheEnd = [&pasted](TextBoxWindow& view) {
        TextBox& box = *view.control;
        box.MoveCaretTo(static_cast<std::int32_t>(box.Text().size()), false);
        view.Settle();
        const std::uint64_t misses = box.GetTextPresenter()->GetLineCache().GetMisses();
        box.InsertText(pasted, false);
        return misses;
    };
    // The lines a box already 400 wide formats for the paste.
    std::uint64_t wideLines = 0;
    {
        TextBoxWindow wide = MakeScrollingBox(true);
        // The width needs no Settle of its own, since pasteAtTheEnd settles before it reads the
        // counter.
        wide.control->SetWidth(400);
        const std::uint64_t before = pasteAtTheEnd(wide);
        wide.Settle();
        // Each miss stands for a line the cache had to format. The difference is the cost of one
        // layout of the paste at 400 wide and serves as the limit for the box that widens midway.
        wideLines = wide.control->GetTextPresenter()->GetLineCache().GetMisses() - before;
    }

    TextBoxWindow view = MakeScrollingBox(true);
    const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
    const auto presenter = view.control->GetTextPresenter();
    TextBox& box = *view.control;
    // The handler widens the box from 200 to 400 during InsertText, so any layout made before it,
    // or before the box is arranged again, would use a width about to be dropped.
    box.AddHandler(
        TextBox::TextChangedEvent(), [&box](LogicalObject&, RoutedEventArgs&) { box.SetWidth(400); }, &box,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
    const std::uint64_t misses = pasteAtTheEnd(view);
    EXPECT_EQ(presenter->GetLineCache().GetMisses(), misses) << "the edit laid the text out";

    view.Settle();
    // Makes sure the frame did lay out the new text. A presenter still holding the old layout
    // would have few misses and pass the last check for the wrong reason.
    EXPECT_EQ(presenter->GetTextLayout().GetText(), box.Text());
    EXPECT_GT(viewer->GetOffset().y, 0.0);
    EXPECT_TRUE(CaretInView(box, *viewer));
    // Formatting the paste at 200 as well as at 400 would add its misses to those of the wide
    // layout and go over the limit.
    EXPECT_LE(presenter->GetLineCache().GetMisses() - misses, wideLines) << "lines were laid out at 200 wide";
}

TEST(FluentTextBoxTheme, DraggingASelectionBelowTheViewScrollsItALineAtATime)
{
    TextBoxWindow view = MakeScrollingBox();
    const auto viewer = view.Part<ScrollViewer>("PART_ScrollViewer");
    view.Move(Point { 2, 10 });
    view.Press(Point { 2, 10 });
    // The press has to start a selection, as the scrolling below belongs to a selecting drag and
    // not to plain pointer movement.
    ASSERT_TRUE(view.control->IsPointerSelecting());
    // 150 is 30 below the lower edge of the 120-high box. One move scrolls by one step, however
    // far outside the pointer is.
    view.Move(Point { 20, 150 });
    EXPECT_EQ(viewer->GetOffset().y, TextBox::AutoScrollStep);
    // The anchor stays at the start of the text while only the end follows the pointer.
    EXPECT_EQ(view.control->SelectionStart(), 0);
    EXPECT_GT(view.control->SelectionEnd(), 0);

    // Back inside the view: no further scrolling; released, none either.
    view.Move(Point { 20, 60 });
    EXPECT_EQ(viewer->GetOffset().y, TextBox::AutoScrollStep);
    view.Release(Point { 20, 60 });
    EXPECT_FALSE(view.control->IsPointerSelecting());
    // The same move that scrolled during the drag must do nothing now that the button is up.
    view.Move(Point { 20, 150 });
    EXPECT_EQ(viewer->GetOffset().y, TextBox::AutoScrollStep);
}

// One wheel notch at the given position; a negative deltaY moves the view further down the text.
ScrollInputEvent WheelNotchDown(Point at)
{
    ScrollInputEvent wheel;
    wheel.position = at;
    wheel.deltaY = -1.0;
    return wheel;
}

TEST(FluentTextBoxTheme, TheWheelScrollsTheTextThroughTheScrollViewer)
{
    TextBoxWindow box = MakeScrollingBox();
    const auto viewer = box.Part<ScrollViewer>("PART_ScrollViewer");
    const double before = viewer->GetOffset().y;
    // The pointer is brought over the box before the notch is sent to the same point.
    box.Move(Point { 50, 50 });
    box.Backend().SendScroll(WheelNotchDown(Point { 50, 50 }));
    box.Settle();
    // The expected distance comes from the viewer's own conversion, not from a fixed number of
    // pixels. The sign is turned because a negative wheel delta makes the offset grow.
    EXPECT_EQ(viewer->GetOffset().y - before, -ScrollViewer::WheelDeltaToPixels(-1.0, false, viewer->GetViewport().height));
    EXPECT_EQ(box.control->GetTextPresenter()->TextViewOffset(), (Point { 0, 0 }));
}

// The editor hands its presenter the part the scroll viewer shows, so that
// it draws the lines in view.
TEST(FluentTextBoxTheme, ThePlainEditorsPresenterFollowsItsScrollViewer)
{
    FluentControlWindow<PlainTextEditor> editor(false, [](PlainTextEditor& e) {
        e.SetWidth(200);
        e.SetHeight(120);
    });
    const auto presenter = editor.Part<PlainTextPresenter>("PART_TextPresenter");
    // The document is given to the presenter itself after the window is built, so a Settle is
    // needed before the viewer's extent covers the 60 lines.
    presenter->SetDocument(std::make_shared<PlainTextDocument>(NumberedLines(60)));
    editor.Settle();
    const auto viewer = editor.Part<ScrollViewer>("PART_ScrollViewer");
    EXPECT_EQ(editor.control->GetTextPresenter(), presenter);
    const Size shown = viewer->GetViewport();
    ASSERT_GT(shown.height, 0.0);
    ASSERT_GT(viewer->GetExtent().height, shown.height);
    // Unscrolled, the presenter's viewport starts at the origin and has the viewer's size. After
    // the notch only its y may change, to the viewer's offset.
    EXPECT_EQ(presenter->GetViewport(), (Rect { 0, 0, shown.width, shown.height }));

    editor.Move(Point { 50, 50 });
    editor.Backend().SendScroll(WheelNotchDown(Point { 50, 50 }));
    editor.Settle();
    ASSERT_GT(viewer->GetOffset().y, 0.0);
    EXPECT_EQ(presenter->GetViewport(), (Rect { 0, viewer->GetOffset().y, shown.width, shown.height }));
}

// Closing the window takes the theme's rules away, the multi-line rule with
// them, which changes the scroll viewer's bars while they are being detached.
TEST(FluentTextBoxTheme, AWindowWithAMultiLineBoxClosesQuietly)
{
    // A weak pointer, so the test does not itself keep the box alive after its window has gone.
    std::weak_ptr<TextBox> watched;
    {
        TextBoxWindow view = MakeScrollingBox();
        watched = view.control;
        // Shows that the multi-line rule is in force before the block ends; otherwise closing the
        // window would have no such rule to take away.
        ASSERT_EQ(view.Part<ScrollViewer>("PART_ScrollViewer")->GetHorizontalScrollBarVisibility(), ScrollBarVisibility::Auto);
    }
    // Anything still holding the box after the window is destroyed, such as a handler or a style
    // left attached, would make this fail.
    EXPECT_TRUE(watched.expired());
}

// ---- Pictures ----

Testing::ReferenceFamily TextBoxReferenceFamily()
{
    // Each call builds a new box, so the scene that focuses one or disables it leaves the others
    // as they were. The width is fixed, and only the theme decides the height.
    const auto make = [] {
        auto box = std::make_shared<TextBox>();
        box->SetWidth(160);
        box->SetText("Annotation");
        return std::static_pointer_cast<Control>(box);
    };
    const auto placeholder = [] {
        auto box = std::make_shared<TextBox>();
        box->SetWidth(160);
        box->SetPlaceholderText("Name");
        return std::static_pointer_cast<Control>(box);
    };
    return { "textbox",
        {
            { "rest", make, {} },
            { "placeholder", placeholder, {} },
            { "pointerover", make, [](Testing::ReferenceScene& scene) { scene.MovePointer(); } },
            { "focused", make,
                [](Testing::ReferenceScene& scene) {
                    // The same two steps in the same order as in FocusControl, but on the scene's
                    // window, and without a Settle of its own.
                    scene.GetWindow().GetFocusManager()->SetIsActive(true);
                    scene.GetWindow().GetFocusManager()->Focus(&scene.GetControl(), 2, KeyModifiers { 0 });
                } },
            { "disabled", make, [](Testing::ReferenceScene& scene) { scene.GetControl().SetIsEnabled(false); } },
        } };
}

// Initialised before any test runs. It passes the function, so the controls are built when a
// family is asked for and not by this line itself.
const bool kTextBoxReferencesRegistered = Testing::RegisterReferenceFamily(TextBoxReferenceFamily);

TEST(FluentTextBoxTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kTextBoxReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TextBoxReferenceFamily());
}

} // namespace
} // namespace Tovalin
