#include "app/toolbar/InkToolbarWindow.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/session/InkSettings.h"

#include "tests/app/session/InkSessionWithFakeServices.h"
#include "tests/app/toolbar/InkToolbarFixture.h"
#include "tests/support/FakeMouse.h"
#include "tests/support/WindowCpuFrames.h"
#include "tests/support/WindowTestApplication.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/pickers/ColorPicker.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/presentation/PresentationServices.h"
#include "tovalin/runtime/ApplicationLifetime.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/services/assets/AssetUri.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/TextBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Scrivlet {
namespace {

using Tovalin::Color;
using Tovalin::Point;
using Tovalin::PointerAction;

constexpr Color Argb(std::uint32_t argb)
{
    return Color::FromArgb(static_cast<std::uint8_t>(argb >> 24), static_cast<std::uint8_t>(argb >> 16),
        static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb));
}

// The session over the fake platform with its toolbar shown and the catalogs
// loaded; options flyouts open by hovering their tool buttons, and the close
// delay runs on the session's manual clock.
class InkToolbarOptionsTest : public Testing::InkToolbarFixture {
protected:
    void Move(Point at)
    {
        mouse.Send(Tovalin::Testing::WindowTestApplication::BackendOf(Toolbar()), PointerAction::Move, at,
            Tovalin::PointerButton::None);
        Settle();
    }

    // Hovers the tool's button, which opens its options flyout, and returns the flyout's option panel.
    Tovalin::StackPanel& Open(InkTool tool)
    {
        // Away first, long enough for an open flyout to close: every opening builds afresh.
        Move(Point { 2, 2 });
        session.AdvanceMilliseconds(400);
        Settle();
        Move(Centre(*Toolbar().ToolButton(static_cast<std::size_t>(tool))));
        Tovalin::Flyout* flyout = Toolbar().ToolFlyout(static_cast<std::uint8_t>(tool));
        if (flyout == nullptr || !flyout->IsOpen())
            throw std::logic_error("The options flyout did not open.");
        return Panel(*flyout);
    }

    static Tovalin::StackPanel& Panel(Tovalin::Flyout& flyout)
    {
        auto surface = std::dynamic_pointer_cast<Tovalin::Border>(flyout.GetContent());
        auto panel = surface ? std::dynamic_pointer_cast<Tovalin::StackPanel>(surface->GetChild()) : nullptr;
        if (panel == nullptr)
            throw std::logic_error("The flyout shows no option panel.");
        return *panel;
    }

    // The options in order: "|" for a separator, "note" for the text, the automation name otherwise.
    static std::string Layout(const Tovalin::StackPanel& panel)
    {
        std::string layout;
        for (const std::shared_ptr<Tovalin::Visual>& child : panel.GetChildren()) {
            if (!layout.empty())
                layout += ", ";
            if (dynamic_cast<Tovalin::TextBlock*>(child.get()) != nullptr)
                layout += "note";
            else if (auto* control = dynamic_cast<Tovalin::Control*>(child.get());
                     control != nullptr && dynamic_cast<Tovalin::Border*>(child.get()) == nullptr)
                layout += Tovalin::AutomationProperties::GetName(*control);
            else
                layout += "|";
        }
        return layout;
    }

    template <class T>
    static T& Option(const Tovalin::StackPanel& panel, const std::string& name)
    {
        for (const std::shared_ptr<Tovalin::Visual>& child : panel.GetChildren()) {
            auto* control = dynamic_cast<T*>(child.get());
            if (control != nullptr && Tovalin::AutomationProperties::GetName(*control) == name)
                return *control;
        }
        throw std::logic_error("No option named " + name);
    }

    // The names of the checked toggles and radio options.
    static std::string Checked(const Tovalin::StackPanel& panel)
    {
        std::string checked;
        for (const std::shared_ptr<Tovalin::Visual>& child : panel.GetChildren()) {
            auto* toggle = dynamic_cast<Tovalin::ToggleButton*>(child.get());
            if (toggle == nullptr || toggle->GetIsChecked() != std::optional<bool>(true))
                continue;
            if (!checked.empty())
                checked += ", ";
            checked += Tovalin::AutomationProperties::GetName(*toggle);
        }
        return checked;
    }

    // Straight into the session's styles, as a loaded settings file may put them (an eraser of 100).
    void SetStyles(const std::function<void(InkToolStyles&)>& change)
    {
        change(Controller().ToolStyles());
        Controller().RefreshToolbar();
        Settle();
    }

    void Click(Tovalin::ButtonBase& button)
    {
        button.PerformClick();
        Settle();
    }

};

constexpr const char* Palette = "Red, Yellow, Green, Blue, White, Black, |, Custom color";

TEST_F(InkToolbarOptionsTest, EachToolOffersItsGroupsInOrder)
{
    struct Case {
        InkTool tool;
        std::string layout;
    };
    const std::string thickness = "Thin, Medium, Thick";
    const Case cases[] = {
        { InkTool::None,
            "Toggle pointer highlight, Toggle click feedback, |, Small pointer effect, Medium pointer effect, Large "
            "pointer effect, |, Pointer highlight color, Left-click color (single ring), Right-click color (double "
            "ring), note" },
        { InkTool::Pen, thickness + ", |, " + Palette },
        { InkTool::Highlighter, thickness + ", |, " + Palette },
        { InkTool::Line, thickness + ", |, " + Palette },
        { InkTool::Arrow, thickness + ", |, " + Palette + ", |, Open, Filled, |, Start, End, Both" },
        { InkTool::Rectangle, "Thin line, Medium line, Thick line, |, Solid fill, |, " + std::string(Palette) },
        { InkTool::Ellipse, "Thin line, Medium line, Thick line, |, Solid fill, |, " + std::string(Palette) },
        { InkTool::Text, std::string(Palette) + ", |, Bold, Italic, |, Font size, |, Font family" },
        { InkTool::Eraser, thickness },
        { InkTool::Mosaic, thickness },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(static_cast<int>(row.tool));
        EXPECT_EQ(Layout(Open(row.tool)), row.layout);
    }
}

// Exactly the choice that matches the stored styles is checked, sizes compared exactly, beside the
// swatch of the tool's colour (the highlighter's default yellow is no palette colour).
TEST_F(InkToolbarOptionsTest, TheSizeChoicesCheckWhatTheStylesHold)
{
    struct Case {
        const char* what;
        InkTool tool;
        std::function<void(InkToolStyles&)> styles;
        const char* checked;
    };
    const Case cases[] = {
        { "pen at 2", InkTool::Pen, [](InkToolStyles& s) { s.penThickness = 2; }, "Thin, Red" },
        { "pen at 3, set elsewhere", InkTool::Pen, [](InkToolStyles& s) { s.penThickness = 3; }, "Red" },
        { "highlighter at 14", InkTool::Highlighter, [](InkToolStyles& s) { s.highlighterThickness = 14; },
            "Medium, Custom color" },
        { "filled rectangle", InkTool::Rectangle,
            [](InkToolStyles& s) {
                s.rectangleThickness = 4;
                s.rectangleMode = InkShapeMode::Fill;
            },
            "Solid fill, Red" },
        { "outlined ellipse at 8", InkTool::Ellipse, [](InkToolStyles& s) { s.ellipseThickness = 8; }, "Thick line, Red" },
        { "eraser at 100 counts as 24", InkTool::Eraser, [](InkToolStyles& s) { s.eraserDiameter = 100; }, "Medium" },
        { "mosaic at 44", InkTool::Mosaic, [](InkToolStyles& s) { s.mosaicWidth = 44; }, "Thick" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetStyles(row.styles);
        EXPECT_EQ(Checked(Open(row.tool)), row.checked);
    }
}

// A choice applies at once to its own tool, which becomes current with drawing on; the refresh leaves
// exactly the matching choice checked.
TEST_F(InkToolbarOptionsTest, AChoiceAppliesToItsToolAndMakesItCurrent)
{
    SetStyles([](InkToolStyles& s) {
        s.rectangleMode = InkShapeMode::Fill;
        s.rectangleColor = Argb(0xFFFF4848);
    });
    Controller().SelectTool(InkTool::Pen);
    Controller().SetDrawingActive(false);
    Settle();
    Tovalin::StackPanel& rectangle = Open(InkTool::Rectangle);
    Click(Option<Tovalin::RadioButton>(rectangle, "Medium line"));
    EXPECT_EQ(Controller().ToolStyles().rectangleMode, InkShapeMode::Outline);
    EXPECT_EQ(Controller().ToolStyles().rectangleThickness, 4);
    EXPECT_EQ(Controller().CurrentTool(), InkTool::Rectangle);
    EXPECT_TRUE(Controller().IsDrawingActive());
    EXPECT_EQ(Checked(rectangle), "Medium line, Red");

    Controller().SelectTool(InkTool::Pen);
    Settle();
    Tovalin::StackPanel& arrow = Open(InkTool::Arrow);
    auto& both = Option<Tovalin::CommandBarToggleButton>(arrow, "Both");
    Click(both);
    EXPECT_EQ(Controller().ToolStyles().arrowHeadPlacement, InkArrowHeadPlacement::Both);
    EXPECT_EQ(Controller().CurrentTool(), InkTool::Arrow);
    // Clicking a checked choice again leaves it checked.
    Click(both);
    EXPECT_EQ(both.GetIsChecked(), std::optional<bool>(true));
    EXPECT_EQ(Option<Tovalin::CommandBarToggleButton>(arrow, "End").GetIsChecked(), std::optional<bool>(false));
}

// Colours compare on all four bytes: only an exact palette colour checks its swatch, anything else
// checks the custom button and shows its bar in that colour.
TEST_F(InkToolbarOptionsTest, ThePaletteChecksOnlyAnExactColour)
{
    struct Case {
        std::uint32_t color;
        const char* checked;
    };
    const Case cases[] = {
        { 0xFFFF4848, "Thin, Red" },
        { 0xFFFF4849, "Thin, Custom color" },
        { 0x80FF4848, "Thin, Custom color" },
        { 0xFF1C1C1E, "Thin, Black" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.checked);
        SetStyles([&row](InkToolStyles& s) {
            s.penThickness = 2;
            s.penColor = Argb(row.color);
        });
        Tovalin::StackPanel& pen = Open(InkTool::Pen);
        EXPECT_EQ(Checked(pen), row.checked);
        auto& custom = Option<Tovalin::CommandBarToggleButton>(pen, "Custom color");
        EXPECT_EQ(custom.GetIsChecked() == std::optional<bool>(true),
            std::string(row.checked).find("Custom") != std::string::npos);
    }

    Tovalin::StackPanel& pen = Open(InkTool::Pen);
    Click(Option<Tovalin::CommandBarToggleButton>(pen, "Blue"));
    EXPECT_EQ(Controller().ToolStyles().penColor, Argb(0xFF0A84FF));
    EXPECT_EQ(Checked(pen), "Thin, Blue");
}

// Opening the text options applies nothing: the boxes select the stored size and family before their
// handlers listen. A choice then sets the text style and makes the text tool current.
TEST_F(InkToolbarOptionsTest, TheTextBoxesSelectTheStoredStyleWithoutApplyingIt)
{
    struct Case {
        double size;
        std::int64_t index;
    };
    for (const Case row : { Case { 28, 5 }, Case { 22, -1 }, Case { 12, 0 }, Case { 72, 12 } }) {
        SCOPED_TRACE(row.size);
        SetStyles([&row](InkToolStyles& s) { s.textFontSize = row.size; });
        Controller().SelectTool(InkTool::Pen);
        Settle();
        const InkToolStyles before = Controller().ToolStyles();
        Tovalin::StackPanel& text = Open(InkTool::Text);
        auto& sizes = Option<Tovalin::ComboBox>(text, "Font size");
        EXPECT_EQ(sizes.GetItemCount(), 13u);
        EXPECT_EQ(sizes.GetSelectedIndex(), row.index);
        EXPECT_TRUE(Controller().ToolStyles() == before);
        EXPECT_EQ(Controller().CurrentTool(), InkTool::Pen);
    }

    Tovalin::StackPanel& text = Open(InkTool::Text);
    Option<Tovalin::ComboBox>(text, "Font size").SetSelectedIndex(9);
    Settle();
    EXPECT_EQ(Controller().ToolStyles().textFontSize, 48);
    EXPECT_EQ(Controller().CurrentTool(), InkTool::Text);
}

// The family list starts with the default family (the only reordering of the sorted list); a stored
// family that is not installed is added in front and selected.
TEST_F(InkToolbarOptionsTest, TheFamilyBoxSelectsTheDefaultOrAnUnknownStoredFamily)
{
    const std::string defaultFamily = Tovalin::FontManager::Instance().GetDefaultFamilyName();
    struct Case {
        const char* what;
        std::string stored;
        std::string shownFirst;
    };
    const Case cases[] = {
        { "empty is the default", "", defaultFamily },
        { "not installed", "No Such Family 7", "No Such Family 7" },
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        SetStyles([&row](InkToolStyles& s) { s.textFontFamily = row.stored; });
        auto& family = Option<Tovalin::ComboBox>(Open(InkTool::Text), "Font family");
        ASSERT_GE(family.GetItemCount(), 1u);
        EXPECT_EQ(family.GetSelectedIndex(), 0);
        const auto first = std::dynamic_pointer_cast<Tovalin::ComboBoxItem>(family.GetSelectedItem().GetElement());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->GetContent().GetData().Unbox<std::string>(), row.shownFirst);
        EXPECT_EQ(Controller().ToolStyles().textFontFamily, row.stored);
    }
}

// While a drop-down of the text options is open, the flyout stays open with the pointer away; closing
// the drop-down with the pointer away closes the flyout after the delay.
TEST_F(InkToolbarOptionsTest, AnOpenDropDownPinsTheOptionsFlyout)
{
    Tovalin::Flyout& flyout = *Toolbar().ToolFlyout(8);
    auto& family = Option<Tovalin::ComboBox>(Open(InkTool::Text), "Font family");
    family.SetIsDropDownOpen(true);
    Settle();
    EXPECT_EQ(Toolbar().PinnedFlyout(), &flyout);
    Move(Point { 2, 2 });
    session.AdvanceMilliseconds(400);
    Settle();
    EXPECT_TRUE(flyout.IsOpen());

    family.SetIsDropDownOpen(false);
    Settle();
    EXPECT_EQ(Toolbar().PinnedFlyout(), nullptr);
    session.AdvanceMilliseconds(179);
    Settle();
    EXPECT_TRUE(flyout.IsOpen());
    session.AdvanceMilliseconds(1);
    Settle();
    EXPECT_FALSE(flyout.IsOpen());
    EXPECT_EQ(flyout.GetContent(), nullptr);
}

Tovalin::ColorPicker& PickerOf(InkToolbarWindow& toolbar)
{
    Tovalin::Flyout* flyout = toolbar.CustomColorFlyout();
    auto surface = flyout ? std::dynamic_pointer_cast<Tovalin::Border>(flyout->GetContent()) : nullptr;
    auto picker = surface ? std::dynamic_pointer_cast<Tovalin::ColorPicker>(surface->GetChild()) : nullptr;
    if (picker == nullptr)
        throw std::logic_error("No colour picker is shown.");
    return *picker;
}

// The custom colour button opens the picker beside the options, which stay open, pinned, while every
// change of colour applies at once; closing the picker ends colour editing.
TEST_F(InkToolbarOptionsTest, ThePickerEditsTheToolColourLiveAndKeepsTheOptionsOpen)
{
    SetStyles([](InkToolStyles& s) { s.penColor = Argb(0xFF123456); });
    Tovalin::Flyout& options = *Toolbar().ToolFlyout(2);
    Tovalin::StackPanel& pen = Open(InkTool::Pen);
    auto& custom = Option<Tovalin::CommandBarToggleButton>(pen, "Custom color");
    Click(custom);
    // The refresh undoes the toggle's own change: a custom colour stays checked.
    EXPECT_EQ(custom.GetIsChecked(), std::optional<bool>(true));
    ASSERT_NE(Toolbar().CustomColorFlyout(), nullptr);
    EXPECT_TRUE(Toolbar().CustomColorFlyout()->IsOpen());
    EXPECT_EQ(Toolbar().CustomColorOwner(), &options);
    EXPECT_EQ(Toolbar().PinnedFlyout(), &options);
    EXPECT_TRUE(Application().IsToolbarFlyoutOpen());
    Tovalin::ColorPicker& picker = PickerOf(Toolbar());
    EXPECT_EQ(picker.GetColor(), Argb(0xFF123456));
    EXPECT_EQ(picker.GetValue<std::optional<Color>>(Tovalin::ColorPicker::PreviousColorProperty()),
        std::optional<Color>(Argb(0xFF123456)));
    EXPECT_FALSE(picker.GetValue<bool>(Tovalin::ColorPicker::IsAlphaEnabledProperty()));

    for (const std::uint32_t color : { 0xFF204060u, 0xFFFF4848u, 0xFF336699u }) {
        picker.SetColor(Argb(color));
        Settle();
        EXPECT_EQ(Controller().ToolStyles().penColor, Argb(color));
        EXPECT_TRUE(options.IsOpen());
    }
    EXPECT_EQ(custom.GetIsChecked(), std::optional<bool>(true));

    Move(Point { 2, 2 });
    session.AdvanceMilliseconds(400);
    Settle();
    EXPECT_TRUE(options.IsOpen());
    Toolbar().CustomColorFlyout()->Hide(false);
    Settle();
    EXPECT_FALSE(Application().IsToolbarFlyoutOpen());
    EXPECT_EQ(Toolbar().CustomColorOwner(), nullptr);
    session.AdvanceMilliseconds(180);
    Settle();
    EXPECT_FALSE(options.IsOpen());
}

// The mouse tool's options edit the pointer effects; a change made elsewhere (a hot key) reaches the
// open flyout through the toolbar's state refresh.
TEST_F(InkToolbarOptionsTest, ThePointerOptionsFollowTheEffectsRecord)
{
    PointerHighlightSettings effects = Application().Settings().pointer;
    effects.highlight = false;
    effects.diameter = 40;
    Application().SetPointerHighlight(effects);
    Settle();
    Tovalin::StackPanel& mouse = Open(InkTool::None);
    auto& highlight = Option<Tovalin::CommandBarToggleButton>(mouse, "Toggle pointer highlight");
    EXPECT_EQ(Checked(mouse), "Medium pointer effect");
    Click(Option<Tovalin::CommandBarToggleButton>(mouse, "Large pointer effect"));
    EXPECT_EQ(Application().Settings().pointer.diameter, 60);
    EXPECT_EQ(Checked(mouse), "Large pointer effect");

    effects = Application().Settings().pointer;
    effects.highlight = true;
    Application().SetPointerHighlight(effects);
    Controller().RefreshToolbar();
    Settle();
    EXPECT_EQ(highlight.GetIsChecked(), std::optional<bool>(true));

    Click(Option<Tovalin::CommandBarButton>(mouse, "Pointer highlight color"));
    PickerOf(Toolbar()).SetColor(Argb(0xFF00A0FF));
    Settle();
    EXPECT_EQ(Application().Settings().pointer.highlightColor, Argb(0xFF00A0FF));
}

// Without a desktop pointer service the effect toggles are disabled and the note shows.
TEST_F(InkToolbarOptionsTest, WithoutAPointerServiceTheTogglesAreOffAndTheNoteShows)
{
    for (const bool available : { true, false }) {
        SCOPED_TRACE(available);
        session.pointer->availability = available ? 0 : 1;
        Tovalin::StackPanel& mouse = Open(InkTool::None);
        EXPECT_EQ(Option<Tovalin::CommandBarToggleButton>(mouse, "Toggle pointer highlight").GetIsEnabled(), available);
        EXPECT_EQ(Option<Tovalin::CommandBarToggleButton>(mouse, "Toggle click feedback").GetIsEnabled(), available);
        const auto note = std::dynamic_pointer_cast<Tovalin::TextBlock>(mouse.GetChildren().back());
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->GetIsVisible(), !available);
        EXPECT_EQ(note->GetText(), "Pointer effects unavailable");
        Move(Point { 2, 2 });
        session.AdvanceMilliseconds(400);
        Settle();
    }
}

} // namespace
} // namespace Scrivlet
