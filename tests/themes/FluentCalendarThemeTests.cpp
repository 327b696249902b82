/*
 * Checks what the Fluent theme gives the calendar, its cells and the date picker: sizes, colours,
 * glyphs, accessibility names and shared resources. Window tests change a property, a pseudo-class
 * or the pointer, call Settle, and then read the template parts they find by name. Cells and
 * weekday labels are put into the calendar's two grids by FillCalendar, which tests of a cell have
 * to call first. Resource tests build a theme package directly and compare the objects it hands
 * out. The last part describes two picture families, registers them while globals are initialised,
 * and compares them with their reference pictures.
 */
#include "tovalin/themes/fluent/FluentCalendarTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/pickers/CalendarDatePicker.h"
#include "tovalin/library/pickers/CalendarView.h"
#include "tovalin/library/pickers/CalendarViewItem.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using CalendarWindow = Testing::FluentControlWindow<CalendarView>;
using DatePickerWindow = Testing::FluentControlWindow<CalendarDatePicker>;

// Where the pointer goes to be over a control nested anywhere in the window.
Point CalendarCentreInWindow(const Visual& control, const Visual& window)
{
    // The bounds are mapped into window coordinates first, because the pointer is moved in those.
    // A control that maps to x 100, y 50, 40 wide and 36 high gives the point 120, 68. The control
    // must be laid out by then, or the point does not show where it will stand.
    const Rect bounds = control.TransformRectToVisual(window, control.GetLocalBounds());
    return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
}

// Goes through the content presenter to the text block it shows. The result is null when the
// template has no such presenter, or when the presented child is another kind of element, so
// callers assert on it before reading the text.
std::shared_ptr<TextBlock> CalendarTextOf(const TemplatedControl& control)
{
    auto presenter = std::dynamic_pointer_cast<ContentPresenter>(control.FindTemplateElement("PART_ContentPresenter"));
    return presenter == nullptr ? nullptr : std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
}

// Seven weekday labels and a month of cells, as the calendar that fills its
// template would add them; cell i reads its day number.
struct FilledCalendar {
    // Both lists keep the order in which the children were added. With seven columns, cell 7
    // therefore stands directly under cell 0, which the spacing test relies on.
    std::vector<std::shared_ptr<TextBlock>> weekdays;
    std::vector<std::shared_ptr<CalendarViewItem>> cells;
};

// The calendar must already have its template, since both hosts are looked up by part name. The
// new children are only added here, not laid out, so a test calls Settle afterwards before it
// measures them.
FilledCalendar FillCalendar(CalendarView& calendar)
{
    FilledCalendar filled;
    auto weekdays = std::dynamic_pointer_cast<UniformGrid>(calendar.FindTemplateElement("PART_WeekdaysHost"));
    auto cells = std::dynamic_pointer_cast<UniformGrid>(calendar.FindTemplateElement("PART_ItemsHost"));
    // A gtest ASSERT cannot be used in a function that returns a value, so a missing host is
    // reported by throwing, which ends the test before a null host is used.
    if (weekdays == nullptr || cells == nullptr)
        throw std::logic_error("the calendar's hosts are missing");
    for (const char* day : { "Mo", "Tu", "We", "Th", "Fr", "Sa", "Su" }) {
        auto label = std::make_shared<TextBlock>();
        // The class is all the styling a label gets here. The font size, centring and colour
        // checked in CellsAndWeekdayLabelsTakeTheirSizes are not set by this helper.
        label->AddClass("calendar-weekday");
        label->SetText(day);
        weekdays->AddChild(label);
        filled.weekdays.push_back(label);
    }
    // 42 cells make six rows of seven. The numbers wrap after 31: index 0 reads 1, index 30 reads
    // 31, index 31 reads 1 again and index 41 reads 11.
    for (int day = 0; day < 42; ++day) {
        auto cell = std::make_shared<CalendarViewItem>();
        cell->SetContent(ContentValue::FromData(std::to_string(day % 31 + 1)));
        cells->AddChild(cell);
        filled.cells.push_back(cell);
    }
    return filled;
}

TEST(FluentCalendarTheme, CalendarIsARoundedCardWithItsHeadingAndHosts)
{
    // Each variant gets a window of its own. A failing ASSERT leaves the whole test, so a missing
    // part in Light means Dark is not tried either.
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        CalendarWindow window(dark);
        CalendarView& calendar = *window.control;
        EXPECT_EQ(calendar.GetLocalBounds().width, 320.0);
        EXPECT_GE(calendar.GetLocalBounds().height, 342.0);
        auto root = std::dynamic_pointer_cast<Border>(calendar.GetTemplateRoot());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetPadding(), (Thickness { 12, 12, 12, 12 }));
        // Brushes are compared as #AARRGGBB text, alpha first. The outline is therefore almost
        // clear: 12 in Dark is 18 of 255, about 7 percent white, and 0F in Light is 15 of 255,
        // about 6 percent black.
        EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
            dark ? "#FF2C2C2C" : "#FFFFFFFF");
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), dark ? "#12FFFFFF" : "#0F000000");
        EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), (Thickness { 1, 1, 1, 1 }));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        EXPECT_EQ(AutomationProperties::GetName(calendar), "Calendar");
        EXPECT_EQ(KeyboardNavigation::GetTabNavigation(calendar), KeyboardNavigationMode::Once);

        // The heading: a wide left-aligned semibold button, then the two arrows,
        // all transparent at rest and at least 32 by 36.
        const auto header = window.Part<Button>("PART_HeaderButton");
        const auto previous = window.Part<Button>("PART_PreviousButton");
        const auto next = window.Part<Button>("PART_NextButton");
        for (const auto& button : { header, previous, next }) {
            EXPECT_GE(button->GetLocalBounds().height, 36.0);
            EXPECT_GE(button->GetLocalBounds().width, 32.0);
            EXPECT_EQ(DescribeBrush(button->GetBackground()), "#00FFFFFF");
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(*button), AccessibilityView::Content);
        }
        EXPECT_EQ(header->GetHorizontalContentAlignment(), HorizontalContentAlignment::Left);
        EXPECT_EQ(header->GetPadding(), (Thickness { 8, 0, 8, 0 }));
        EXPECT_EQ(header->GetFontWeight(), FontWeight { 600 });
        // Both lines compare with the next button, so all three must have the same control theme.
        // The header's alignment, padding and weight cannot come from a theme of its own.
        EXPECT_EQ(previous->GetControlTheme(), next->GetControlTheme());
        EXPECT_EQ(header->GetControlTheme(), next->GetControlTheme());
        const Rect headerBounds = window.BoundsInControl(*header);
        const Rect nextBounds = window.BoundsInControl(*next);
        // 13 is the 1-pixel border plus the padding of 12. The same inset on the right ends the
        // next button at 320 - 13 = 307, so the heading row spans the full inside of the card.
        EXPECT_EQ(headerBounds.x, 13.0);
        EXPECT_EQ(nextBounds.x + nextBounds.width, 320.0 - 13.0);
        EXPECT_LT(window.BoundsInControl(*previous).x, nextBounds.x);
        EXPECT_EQ(AutomationProperties::GetName(*previous), "Previous period");
        EXPECT_EQ(AutomationProperties::GetName(*next), "Next period");
        // The glyph's text block is kept to the raw view, so a screen reader walking the content
        // view meets the named button and not a bare arrow character.
        for (const auto& arrow : { CalendarTextOf(*previous), CalendarTextOf(*next) }) {
            ASSERT_NE(arrow, nullptr);
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(*arrow), AccessibilityView::Raw);
        }

        // A 32-high row of seven weekday columns, then the cells 2 apart in a
        // grid bound to the calendar's shape.
        const auto weekdays = window.Part<UniformGrid>("PART_WeekdaysHost");
        const auto cells = window.Part<UniformGrid>("PART_ItemsHost");
        EXPECT_EQ(weekdays->GetValue<int>(UniformGrid::ColumnsProperty()), 7);
        EXPECT_EQ(weekdays->GetLocalBounds().height, 32.0);
        // The expected counts are read from the calendar and not written as numbers, so this holds
        // for whatever shape the calendar has by default.
        EXPECT_EQ(cells->GetValue<int>(UniformGrid::RowsProperty()), calendar.GetRows());
        EXPECT_EQ(cells->GetValue<int>(UniformGrid::ColumnsProperty()), calendar.GetColumns());
        EXPECT_EQ(cells->GetValue<double>(UniformGrid::RowSpacingProperty()), 2.0);
        EXPECT_EQ(cells->GetValue<double>(UniformGrid::ColumnSpacingProperty()), 2.0);
        EXPECT_LT(window.BoundsInControl(*weekdays).y, window.BoundsInControl(*cells).y);
    }
}

// The arrows are glyphs the theme's rules write; a right-to-left calendar
// swaps them, and they swap back when it turns left-to-right again.
TEST(FluentCalendarTheme, ArrowGlyphsSwapWithTheFlowDirection)
{
    CalendarWindow window(false);
    // The two text blocks are looked up once and read again after each change of direction, so the
    // glyphs have to change on the elements already shown.
    const auto previous = CalendarTextOf(*window.Part<Button>("PART_PreviousButton"));
    const auto next = CalendarTextOf(*window.Part<Button>("PART_NextButton"));
    ASSERT_NE(previous, nullptr);
    ASSERT_NE(next, nullptr);
    struct Case {
        FlowDirection direction;
        const char* previous;
        const char* next;
    };
    // The third row repeats the first in the same window. A theme that applied the swap but did
    // not take it back would pass the first two rows and fail the last.
    const Case cases[] = {
        { FlowDirection::LeftToRight, "\u2039", "\u203A" },
        { FlowDirection::RightToLeft, "\u203A", "\u2039" },
        { FlowDirection::LeftToRight, "\u2039", "\u203A" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction == FlowDirection::RightToLeft ? "right to left" : "left to right");
        window.control->SetValue(Visual::FlowDirectionProperty(), c.direction);
        window.Settle();
        EXPECT_EQ(previous->GetText(), c.previous);
        EXPECT_EQ(next->GetText(), c.next);
    }
}

// A cell in each of its states: its fill, its outline and the colour of its
// text, for Light and Dark. The selected and inactive text colours reach the
// text past the theme-wide text rules.
TEST(FluentCalendarTheme, CellsShowTheirStatesInFillOutlineAndText)
{
    // In each pair index 0 is Light and index 1 is Dark, picked by column below, and a value is
    // 0xAARRGGBB. The inactive text, for example, is the dark grey 0xFF5B5B5B in Light and the
    // light grey 0xFFC6C6C6 in Dark.
    struct Look {
        std::uint32_t background[2];
        std::uint32_t border[2];
        std::uint32_t text[2];
    };
    struct Case {
        const char* name;
        // The complete set for the case: whichever of the three known pseudo-classes is not listed
        // is switched off before the look is checked.
        std::vector<const char*> pseudoClasses;
        bool pointerOver;
        Look look;
    };
    constexpr std::uint32_t Accent = 0xFF0078D4;
    // A fill of 0x00FFFFFF and an outline of 0x00000000 are both invisible, but they are different
    // values, and the comparison covers the colour channels as well as alpha. Changing one
    // transparent colour for another in the theme therefore fails a row.
    const Case cases[] = {
        { "rest", {}, false, { { 0x00FFFFFF, 0x00FFFFFF }, { 0x00000000, 0x00000000 }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "under the pointer", {}, true, { { 0x09000000, 0x0FFFFFFF }, { 0x00000000, 0x00000000 }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "inactive", { "inactive" }, false,
            { { 0x00FFFFFF, 0x00FFFFFF }, { 0x00000000, 0x00000000 }, { 0xFF5B5B5B, 0xFFC6C6C6 } } },
        { "today", { "today" }, false, { { 0x00FFFFFF, 0x00FFFFFF }, { Accent, Accent }, { 0xFF1B1B1B, 0xFFFFFFFF } } },
        { "selected", { "selected" }, false, { { Accent, Accent }, { 0x00000000, 0x00000000 }, { 0xFFFFFFFF, 0xFFFFFFFF } } },
        // The selected rule comes after the inactive one.
        { "selected and inactive", { "inactive", "selected" }, false,
            { { Accent, Accent }, { 0x00000000, 0x00000000 }, { 0xFFFFFFFF, 0xFFFFFFFF } } },
        { "selected today", { "today", "selected" }, false, { { Accent, Accent }, { Accent, Accent }, { 0xFFFFFFFF, 0xFFFFFFFF } } },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        CalendarWindow window(dark);
        const FilledCalendar filled = FillCalendar(*window.control);
        // Lays out the added cells, so that the loop can ask for a cell's place in the window
        // whichever case comes first.
        window.Settle();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + FluentVariantName(dark));
            // Cell 10 reads 11 and is the fourth cell of the second row. The same cell serves all
            // cases of a variant, so state left by one case has to be undone before the next.
            CalendarViewItem& cell = *filled.cells[10];
            // Without this reset the "today" case would keep the pseudo-class of the "inactive"
            // case before it and show its muted text.
            for (const char* pseudoClass : { "inactive", "today", "selected" })
                cell.SetPseudoClass(pseudoClass, false);
            for (const char* pseudoClass : c.pseudoClasses)
                cell.SetPseudoClass(pseudoClass, true);
            // The pointer carries over between cases as well. If it were not moved away,
            // "inactive" would follow "under the pointer" with the hover fill, 0x09000000 in
            // Light, still showing.
            if (c.pointerOver)
                window.Move(CalendarCentreInWindow(cell, *window.window));
            else
                window.MoveAway();
            window.Settle();
            const auto root = std::dynamic_pointer_cast<Border>(cell.FindTemplateElement("PART_Root"));
            const auto text = CalendarTextOf(cell);
            ASSERT_NE(root, nullptr);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                DescribeColor(c.look.background[column]));
            EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), DescribeColor(c.look.border[column]));
            // The colour is read from the text block and not from the cell, because that is where
            // a more general text rule could win. For "selected and inactive" in Light the
            // inactive rule alone would give 0xFF5B5B5B, so the expected 0xFFFFFFFF shows that the
            // selected rule prevailed.
            EXPECT_EQ(DescribeBrush(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())),
                DescribeColor(c.look.text[column]));
        }
    }
}

// A cell is at least 36 high with round ends and a 1-pixel outline; cells
// stand 2 apart; weekday labels are small, centred and secondary.
TEST(FluentCalendarTheme, CellsAndWeekdayLabelsTakeTheirSizes)
{
    CalendarWindow window(false);
    const FilledCalendar filled = FillCalendar(*window.control);
    window.Settle();
    const CalendarViewItem& first = *filled.cells[0];
    const CalendarViewItem& second = *filled.cells[1];
    const CalendarViewItem& below = *filled.cells[7];
    EXPECT_GE(first.GetLocalBounds().height, 36.0);
    // A radius of 18 is half the minimum height of 36, so at that height the ends are full half
    // circles.
    EXPECT_EQ(first.GetCornerRadius(), CornerRadius(18));
    EXPECT_EQ(first.GetBorderThickness(), (Thickness { 1, 1, 1, 1 }));
    EXPECT_EQ(first.GetMinWidth(), 0.0);
    const Rect a = window.BoundsInControl(first);
    const Rect b = window.BoundsInControl(second);
    const Rect c = window.BoundsInControl(below);
    // Border and padding leave 320 - 26 = 294 inside the card. If the grid takes all of it, six
    // gaps of 2 leave 282 for seven columns, about 40.29 each. Cell edges can thus be fractional,
    // and the gaps are compared with a rounding tolerance.
    EXPECT_DOUBLE_EQ(b.x - (a.x + a.width), 2.0);
    EXPECT_DOUBLE_EQ(c.y - (a.y + a.height), 2.0);
    for (const auto& label : filled.weekdays) {
        EXPECT_EQ(label->GetHorizontalAlignment(), HorizontalAlignment::Center);
        EXPECT_EQ(label->GetVerticalAlignment(), VerticalAlignment::Center);
        EXPECT_EQ(TextElement::GetFontSize(*label), 12.0);
        EXPECT_EQ(DescribeBrush(label->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty())), "#FF5B5B5B");
    }
}

// The cell's theme extends a subtle button theme of its own: not the Button
// family's standard look under the Button type key, and not the icon look.
TEST(FluentCalendarTheme, TheCellThemeExtendsASubtleButtonTheme)
{
    using namespace Themes::Fluent;
    // No window is needed to look at resources: Build fills the package, and the dictionary is
    // read from it. The dictionary is held by reference, so the package has to stay alive as long
    // as it is used.
    ThemePackage package;
    FluentTheme(FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    const std::shared_ptr<ControlTheme> cell = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(CalendarViewItem)));
    ASSERT_NE(cell, nullptr);
    const std::shared_ptr<ControlTheme>& base = cell->GetExtends();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetTargetType(), &typeid(Button));
    // The base must be the end of the chain. If it extended the standard button theme, it would
    // still be a different object and pass the next two checks, yet inherit that look.
    EXPECT_EQ(base->GetExtends(), nullptr);
    EXPECT_NE(base, GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(Button))));
    EXPECT_NE(base, GetControlThemeResource(resources, ResourceKey<>("Tovalin.Button.Icon")));
    // Although the base targets Button, the cell theme is narrower: it accepts a calendar cell and
    // refuses a plain button.
    EXPECT_TRUE(cell->IsApplicableTo(CalendarViewItem()));
    EXPECT_FALSE(cell->IsApplicableTo(Button()));

    // Its template is the subtle one: a Border root around the presenter, no
    // button panel.
    CalendarWindow window(false);
    const FilledCalendar filled = FillCalendar(*window.control);
    window.Settle();
    const auto root = std::dynamic_pointer_cast<Border>(filled.cells[0]->GetTemplateRoot());
    ASSERT_NE(root, nullptr);
    // The named part and the template root must be one object, with the presenter as its direct
    // child. A panel put between the two would fail the second comparison.
    EXPECT_EQ(root, filled.cells[0]->FindTemplateElement("PART_Root"));
    EXPECT_EQ(root->GetChild(), filled.cells[0]->FindTemplateElement("PART_ContentPresenter"));
}

TEST(FluentCalendarTheme, DatePickerShowsItsDateBoxAndCalendarButton)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        DatePickerWindow window(dark);
        CalendarDatePicker& picker = *window.control;
        const auto textBox = window.Part<TextBox>("PART_TextBox");
        const auto open = window.Part<Button>("PART_OpenButton");
        EXPECT_GE(picker.GetLocalBounds().width, 180.0);
        EXPECT_EQ(picker.GetPlaceholderText(), "Choose a date");
        EXPECT_EQ(textBox->PlaceholderText(), "Choose a date");
        EXPECT_EQ(picker.GetDateFormat(), DateFormat {});
        EXPECT_EQ(textBox->GetMinWidth(), 0.0);
        // The box takes the rest, the icon-sized button sits at the right end.
        const Rect openBounds = window.BoundsInControl(*open);
        // At the minimum width of 180 the box would be 148 wide and the button would run from 148
        // to 180. The checks use the picker's actual width, so they also hold when it is wider.
        EXPECT_EQ(openBounds.width, 32.0);
        EXPECT_DOUBLE_EQ(openBounds.x + openBounds.width, picker.GetLocalBounds().width);
        EXPECT_DOUBLE_EQ(window.BoundsInControl(*textBox).width, picker.GetLocalBounds().width - 32.0);
        EXPECT_EQ(AutomationProperties::GetName(*textBox), "Date");
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*textBox), AccessibilityView::Content);
        EXPECT_EQ(AutomationProperties::GetName(*open), "Choose a date");
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*open), AccessibilityView::Content);
        const ContentValue content = open->GetContent();
        auto icon = std::dynamic_pointer_cast<PathIcon>(content.GetElement());
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*icon), AccessibilityView::Raw);

        // The text is changed after the picker is shown. A placeholder copied just once, when the
        // template was built, would still read "Choose a date" here.
        picker.SetPlaceholderText("Start date");
        window.Settle();
        EXPECT_EQ(textBox->PlaceholderText(), "Start date");
    }
}

// "invalid" on the picker turns its date box's border critical; losing it
// gives the box its own border back. A box of that class outside a picker
// never takes it.
TEST(FluentCalendarTheme, AnInvalidPickerMarksItsDateBox)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        DatePickerWindow window(dark);
        // This box has the class of the picker's date box but stands beside the picker in the
        // window's panel. A rule that matched the class alone would turn its border critical too.
        auto stray = std::make_shared<TextBox>();
        stray->AddClass("calendar-date-input");
        window.panel->AddChild(stray);
        const auto textBox = window.Part<TextBox>("PART_TextBox");
        // The colours are kept as text, so the later comparisons are with the value from before
        // the change, even if a brush object were altered in the meantime.
        const std::string own = DescribeBrush(textBox->GetBorderBrush());
        const std::string strayOwn = DescribeBrush(stray->GetBorderBrush());
        window.control->SetPseudoClass("invalid", true);
        window.Settle();
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), dark ? "#FFFF99A4" : "#FFC42B1C");
        EXPECT_EQ(DescribeBrush(stray->GetBorderBrush()), strayOwn);
        window.control->SetPseudoClass("invalid", false);
        window.Settle();
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), own);
    }
}

TEST(FluentCalendarTheme, TheGroupSharesItsThemesGlyphAndDateFormat)
{
    using namespace Themes::Fluent;
    ThemePackage package;
    FluentTheme(FluentThemeOptions { 1, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // Any "Calendar" name builds the whole group.
    EXPECT_EQ(GetThemeResourceForVariant<std::string>(resources, ResourceKey<>("CalendarOpenLabel"), ThemeVariant::Light()),
        "Choose a date");
    EXPECT_EQ(TryGetControlThemeResource(resources, ResourceKey<>::ForType(typeid(CalendarDatePicker))).status,
        ResourceLookupStatus::Found);
    // The named key and the type key must lead to the same theme object, not to two themes that
    // merely look alike.
    EXPECT_EQ(GetControlThemeResource(resources, ResourceKey<>("Tovalin.CalendarDatePicker.Calendar")),
        GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(CalendarView))));
    // One brush object for both variants.
    const ResourceKey<> today("CalendarTodayBorderBrush");
    EXPECT_EQ(GetBrushResourceForVariant(resources, today, ThemeVariant::Light()),
        GetBrushResourceForVariant(resources, today, ThemeVariant::Dark()));
    // The date format resource is the shared default record in both variants;
    // a record with equal fields is another format.
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark() }) {
        const auto format = GetThemeResourceForVariant<DateFormat>(resources, ResourceKey<>("CalendarDateFormat"), variant);
        EXPECT_EQ(format.GetOptions(), DateFormatOptions::GetDefault());
    }
    EXPECT_FALSE(DateFormat(std::make_shared<const DateFormatOptions>()) == DateFormat {});

    // Two pickers draw the one parsed glyph.
    Testing::FluentThemeWindow window(false);
    auto first = std::make_shared<CalendarDatePicker>();
    auto second = std::make_shared<CalendarDatePicker>();
    window.panel->AddChild(first);
    window.panel->AddChild(second);
    window.Settle();
    // Yields null when the picker has no open button or when the button's content is not a path
    // icon.
    const auto iconOf = [](const CalendarDatePicker& picker) {
        auto open = std::dynamic_pointer_cast<Button>(picker.FindTemplateElement("PART_OpenButton"));
        return open == nullptr ? nullptr : std::dynamic_pointer_cast<PathIcon>(open->GetContent().GetElement());
    };
    ASSERT_NE(iconOf(*first), nullptr);
    // Checked before the comparison below, because two icons without any glyph data would also
    // compare equal.
    ASSERT_NE(iconOf(*first)->GetData(), nullptr);
    EXPECT_EQ(iconOf(*first)->GetData(), iconOf(*second)->GetData());
}

// Pictures: the calendar with a month of cells (an inactive first row, a
// today, a selected day), in both directions, and the date picker.
std::shared_ptr<Control> MakeReferenceCalendar()
{
    // Left alignment lets the calendar keep its own width in the picture and not stretch across
    // the scene.
    auto calendar = std::make_shared<CalendarView>();
    calendar->SetHorizontalAlignment(HorizontalAlignment::Left);
    return calendar;
}

void FillReferenceCalendar(Testing::ReferenceScene& scene, bool rightToLeft)
{
    // The cast is valid because both entries that use this step create their control with
    // MakeReferenceCalendar. The scene must have applied the template before this runs, since
    // FillCalendar throws when the hosts are missing.
    auto& calendar = static_cast<CalendarView&>(scene.GetControl());
    if (rightToLeft)
        calendar.SetValue(Visual::FlowDirectionProperty(), FlowDirection::RightToLeft);
    const FilledCalendar filled = FillCalendar(calendar);
    if (auto header = std::dynamic_pointer_cast<Button>(calendar.FindTemplateElement("PART_HeaderButton")))
        header->SetContent(ContentValue::FromData(std::string("May 2026")));
    // Cells 0 to 3, which read 1 to 4, are made inactive, and then cells 35 to 41, the whole sixth
    // row, which read 5 to 11.
    for (int i = 0; i < 4; ++i)
        filled.cells[static_cast<std::size_t>(i)]->SetPseudoClass("inactive", true);
    for (int i = 35; i < 42; ++i)
        filled.cells[static_cast<std::size_t>(i)]->SetPseudoClass("inactive", true);
    // Cells 15 and 20 read 16 and 21. Both are in the third row and outside the inactive ranges,
    // so each of the two states is drawn on its own.
    filled.cells[15]->SetPseudoClass("today", true);
    filled.cells[20]->SetPseudoClass("selected", true);
}

Testing::ReferenceFamily CalendarReferenceFamily()
{
    // Both entries share one factory and differ only in the flag passed to the fill step. Since a
    // calendar's cells are added in that step, an entry without it would draw empty grids.
    return { "calendar",
        {
            { "month", &MakeReferenceCalendar, [](Testing::ReferenceScene& scene) { FillReferenceCalendar(scene, false); } },
            { "month-rtl", &MakeReferenceCalendar, [](Testing::ReferenceScene& scene) { FillReferenceCalendar(scene, true); } },
        } };
}

Testing::ReferenceFamily CalendarDatePickerReferenceFamily()
{
    // The cast makes the lambda return a pointer to Control, the base type that
    // MakeReferenceCalendar returns too. The "rest" entry has an empty step and draws the picker
    // as created.
    const auto make = [] { return std::static_pointer_cast<Control>(std::make_shared<CalendarDatePicker>()); };
    return { "calendardatepicker",
        {
            { "rest", make, {} },
            { "invalid", make, [](Testing::ReferenceScene& scene) { scene.GetControl().SetPseudoClass("invalid", true); } },
        } };
}

// The initialiser runs with the program's other globals, so registration does not depend on which
// tests are run. Because of the && the picker family is registered only if the calendar family
// was, and the test below asserts the combined result.
const bool kCalendarReferencesRegistered = Testing::RegisterReferenceFamily(CalendarReferenceFamily)
    && Testing::RegisterReferenceFamily(CalendarDatePickerReferenceFamily);

TEST(FluentCalendarTheme, MatchesItsReferencePictures)
{
    ASSERT_TRUE(kCalendarReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(CalendarReferenceFamily());
    Testing::ExpectFamilyMatchesReferences(CalendarDatePickerReferenceFamily());
}

} // namespace
} // namespace Tovalin
