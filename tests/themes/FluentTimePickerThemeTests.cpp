/*
 * Tests the Fluent look of the time picker and of the presenter with its hour, minute and period
 * columns. Small window classes show one control and find its template parts by name; the tests
 * then change state, let the window settle and compare bounds, brushes, themes and accessibility
 * values. The presenter's lists are empty until they are filled, which PresenterWindow does in its
 * constructor and FillReferencePresenter does for pictures. The final test compares two families
 * of reference pictures, which are also registered when the program starts.
 */
#include "tests/support/PlainListTemplate.h"
#include "tovalin/themes/fluent/FluentTimePickerTheme.h"

#include "tests/support/FluentThemeWindow.h"
#include "tests/support/ReferenceScene.h"
#include "tests/support/ReferenceSheet.h"
#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ItemsPresenter.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/library/pickers/TimePicker.h"
#include "tovalin/library/pickers/TimePickerPresenter.h"
#include "tovalin/library/scrolling/ScrollContentPresenter.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/TemplateBuildContext.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentResourceLookup.h"
#include "tovalin/themes/fluent/FluentTheme.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tovalin {
namespace {

using Testing::DescribeBrush;
using Testing::DescribeColor;
using Testing::FluentVariantName;
using TimePickerWindow = Testing::FluentControlWindow<TimePicker>;

// Makes the texts "0" to count - 1 as data items. With twoDigits a single digit gets a leading
// zero, so 5 becomes "05" while 12 stays as it is; a count of 0 gives an empty list.
std::vector<ContentValue> TimePickerItems(int count, bool twoDigits)
{
    std::vector<ContentValue> items;
    for (int i = 0; i < count; ++i) {
        std::string text = std::to_string(i);
        if (twoDigits && text.size() < 2)
            text = "0" + text;
        items.push_back(ContentValue::FromData(text));
    }
    return items;
}

// A presenter alone in its window with the columns holding 24 hours, 60
// minutes and the two periods.
class PresenterWindow : public Testing::FluentControlWindow<TimePickerPresenter> {
public:
    explicit PresenterWindow(bool dark)
        : FluentControlWindow(dark,
              [](TimePickerPresenter& presenter) {
                  // The plain list theme goes into the presenter's own resources, so it reaches
                  // the lists inside this presenter without changing lists elsewhere in the
                  // window.
                  presenter.GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBox)), Testing::PlainListTheme());
              })
    {
        // The parts exist once the base class has shown the control and its template is applied,
        // so they are looked up here and not in member initializers.
        hour = Part<ListBox>("PART_HourSelector");
        minute = Part<ListBox>("PART_MinuteSelector");
        period = Part<ListBox>("PART_PeriodSelector");
        hour->SetItems(TimePickerItems(24, false));
        minute->SetItems(TimePickerItems(60, true));
        period->SetItems({ ContentValue::FromData(std::string("AM")), ContentValue::FromData(std::string("PM")) });
        // Item containers are made during layout; without this the tests would ask for rows that
        // do not exist yet.
        Settle();
    }

    // The order is hour, minute, period. The tests use the index into this array to pick the
    // expected column and name, so it must not change on its own.
    std::array<std::shared_ptr<ListBox>, 3> Lists() const { return { hour, minute, period }; }

    // Looked up once and kept. This works across changes of the time format because the template
    // is not rebuilt for them, which a test below checks.
    std::shared_ptr<ListBox> hour;
    std::shared_ptr<ListBox> minute;
    std::shared_ptr<ListBox> period;
};

// Where the pointer goes to be over a control nested anywhere in the window.
Point TimePickerCentreInWindow(const Visual& control, const Visual& window)
{
    // The local bounds are moved into window coordinates first, so nesting does not matter: bounds
    // at (20, 30) of 80 x 40 give the point (60, 50).
    const Rect bounds = control.TransformRectToVisual(window, control.GetLocalBounds());
    return Point { bounds.x + bounds.width / 2, bounds.y + bounds.height / 2 };
}

std::shared_ptr<TextBlock> TimePickerTextOf(const TemplatedControl& control)
{
    // Null when the part is missing or when it shows something other than a text block.
    // TimePickerTextColour accepts that null; other callers have to check for it.
    auto presenter = std::dynamic_pointer_cast<ContentPresenter>(control.FindTemplateElement("PART_ContentPresenter"));
    return presenter == nullptr ? nullptr : std::dynamic_pointer_cast<TextBlock>(presenter->GetPresentedChild());
}

std::string TimePickerTextColour(const std::shared_ptr<TextBlock>& text)
{
    // A missing text gives a string that matches no colour, so the comparison fails with a
    // readable message instead of following a null pointer.
    return text == nullptr ? "no text" : DescribeBrush(text->GetValue<std::shared_ptr<Brush>>(TextElement::ForegroundProperty()));
}

TEST(FluentTimePickerTheme, PresenterIsACardOfThreeColumnsAndTwoButtons)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        // Each variant gets a window of its own, so the second pass does not start from a theme
        // switch.
        PresenterWindow window(dark);
        TimePickerPresenter& presenter = *window.control;
        auto root = std::dynamic_pointer_cast<Border>(presenter.GetTemplateRoot());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->GetPadding(), (Thickness { 12, 12, 12, 12 }));
        EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
            dark ? "#FF2C2C2C" : "#FFFFFFFF");
        EXPECT_EQ(DescribeBrush(root->GetBorderBrush()), dark ? "#12FFFFFF" : "#0F000000");
        EXPECT_EQ(root->GetValue<Thickness>(Border::BorderThicknessProperty()), (Thickness { 1, 1, 1, 1 }));
        EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
        // Tab goes round inside the presenter instead of leaving it after the last stop.
        EXPECT_EQ(KeyboardNavigation::GetTabNavigation(presenter), KeyboardNavigationMode::Cycle);
        EXPECT_EQ(AutomationProperties::GetName(presenter), "Choose a time");
        EXPECT_EQ(presenter.GetTimeFormat(), TimeFormat {});

        // Hour, minute, period from the left, each 80 by 200, inside the padding.
        const char* const names[] = { "Hour", "Minute", "AM or PM" };
        // The left edge is the border of 1 plus the padding of 12. The columns therefore start at
        // 13, 93 and 173, and the last one ends at 253.
        double left = 13.0;
        for (std::size_t i = 0; i < 3; ++i) {
            const ListBox& list = *window.Lists()[i];
            EXPECT_EQ(list.GetValue<int>(Grid::ColumnProperty()), static_cast<int>(i));
            // The bounds are relative to the presenter, so the position of the card in the window
            // plays no part.
            EXPECT_EQ(window.BoundsInControl(list), (Rect { left, 13, 80, 200 }));
            left += 80;
            EXPECT_EQ(AutomationProperties::GetName(list), names[i]);
            EXPECT_EQ(AutomationProperties::GetAccessibilityView(list), AccessibilityView::Content);
            // Virtualised rows estimated at the item height.
            auto panel = std::dynamic_pointer_cast<VirtualizingStackPanel>(list.GetItemsPanel());
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->GetEstimatedItemExtent(), 40.0);
            EXPECT_EQ(panel->GetValue<double>(VirtualizingStackPanel::CacheLengthProperty()), 0.5);
        }
        // Only the rows in view and the cache exist.
        EXPECT_LT(window.minute->GetRealizedContainers().size(), 60u);

        // "Set" in the accent colour at the left, "Cancel" at the right, of one
        // width, 8 apart, below the columns.
        const auto accept = window.Part<Button>("PART_AcceptButton");
        const auto dismiss = window.Part<Button>("PART_DismissButton");
        const Rect acceptBounds = window.BoundsInControl(*accept);
        const Rect dismissBounds = window.BoundsInControl(*dismiss);
        // The top is the column top at 13, the column height of 200 and a gap of 12, which makes
        // 225.
        EXPECT_EQ(acceptBounds.y, 13.0 + 200.0 + 12.0);
        EXPECT_EQ(acceptBounds.x, 13.0);
        // The buttons share the 240 of the three columns: less the gap of 8, each is (240 - 8) / 2
        // = 116 wide, and the second ends where the last column ends.
        EXPECT_DOUBLE_EQ(acceptBounds.width, dismissBounds.width);
        EXPECT_DOUBLE_EQ(dismissBounds.x - (acceptBounds.x + acceptBounds.width), 8.0);
        EXPECT_DOUBLE_EQ(dismissBounds.x + dismissBounds.width, 13.0 + 240.0);
        EXPECT_EQ(DescribeBrush(accept->GetBackground()), "#FF0078D4");
        EXPECT_EQ(DescribeBrush(dismiss->GetBackground()), dark ? "#0FFFFFFF" : "#B3FFFFFF");
        EXPECT_EQ(AutomationProperties::GetName(*accept), "Set");
        EXPECT_EQ(AutomationProperties::GetName(*dismiss), "Cancel");
        const auto acceptText = TimePickerTextOf(*accept);
        const auto dismissText = TimePickerTextOf(*dismiss);
        ASSERT_NE(acceptText, nullptr);
        ASSERT_NE(dismissText, nullptr);
        EXPECT_EQ(acceptText->GetText(), "Set");
        EXPECT_EQ(dismissText->GetText(), "Cancel");
        // The button already carries the name "Set". In the raw view its label is kept out of what
        // a screen reader normally walks through, so the word is not met twice.
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*acceptText), AccessibilityView::Raw);
        // The accept label is white on the accent in both variants.
        EXPECT_EQ(TimePickerTextColour(acceptText), "#FFFFFFFF");
        EXPECT_EQ(TimePickerTextColour(dismissText), dark ? "#FFFFFFFF" : "#FF1B1B1B");
    }
}

TimeFormat MakeTimePickerFormat(std::int32_t clockKind, bool periodFirst)
{
    // A clock kind of 1 is the 12-hour clock and 0 the 24-hour one, as the cases below use them.
    // The options are copied into a shared constant object, so the local variable can go out of
    // scope.
    TimeFormatOptions options;
    options.ClockKind = clockKind;
    options.PeriodFirst = periodFirst;
    return TimeFormat(std::make_shared<const TimeFormatOptions>(options));
}

// The period column moves to the front for a 12-hour clock that names the
// period first, and back again, on the same lists: no template is rebuilt.
TEST(FluentTimePickerTheme, ThePeriodColumnMovesFirstAndBackWithoutARebuild)
{
    PresenterWindow window(false);
    // Holding the first root keeps it alive, so a rebuilt template could not turn up at the same
    // address and pass the comparison by chance.
    const std::shared_ptr<Visual> root = window.control->GetTemplateRoot();
    struct Case {
        const char* name;
        TimeFormat format;
        std::array<int, 3> columns;
    };
    // The rows run in order on one window, each starting from the columns the row before left
    // behind. The fourth moves the period forward again so that the default format has something
    // to undo. Columns are given for hour, minute and period: { 1, 2, 0 } puts the period at 13,
    // the hour at 93 and the minute at 173.
    const Case cases[] = {
        { "12-hour, period first", MakeTimePickerFormat(1, true), { 1, 2, 0 } },
        { "12-hour, period last", MakeTimePickerFormat(1, false), { 0, 1, 2 } },
        { "24-hour with the flag", MakeTimePickerFormat(0, true), { 0, 1, 2 } },
        { "12-hour, period first again", MakeTimePickerFormat(1, true), { 1, 2, 0 } },
        { "the default", TimeFormat {}, { 0, 1, 2 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.control->SetTimeFormat(c.format);
        window.Settle();
        EXPECT_EQ(window.control->GetTemplateRoot(), root);
        for (std::size_t i = 0; i < 3; ++i) {
            const ListBox& list = *window.Lists()[i];
            EXPECT_EQ(list.GetValue<int>(Grid::ColumnProperty()), c.columns[i]);
            // The grid column alone could be right while the layout is stale, so the position on
            // screen is checked as well.
            EXPECT_EQ(window.BoundsInControl(list).x, 13.0 + 80.0 * c.columns[i]);
        }
    }
}

// A column item in each state: fill and text colour, Light and Dark. The
// selected text is white past the theme-wide text rules.
TEST(FluentTimePickerTheme, ColumnItemsShowHoverAndSelection)
{
    struct Case {
        const char* name;
        bool selected;
        bool pointerOver;
        std::uint32_t background[2];
        std::uint32_t text[2];
    };
    // Index 0 of each colour pair is light and index 1 dark. The rows share one window, so the
    // last one checks that the look of the selected rows is really undone and not merely absent at
    // the start.
    const Case cases[] = {
        { "rest", false, false, { 0x00FFFFFF, 0x00FFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } },
        { "under the pointer", false, true, { 0x09000000, 0x0FFFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } },
        { "selected", true, false, { 0xFF0078D4, 0xFF0078D4 }, { 0xFFFFFFFF, 0xFFFFFFFF } },
        // The selected rule follows the pointer rule, so the accent stays.
        { "selected under the pointer", true, true, { 0xFF0078D4, 0xFF0078D4 }, { 0xFFFFFFFF, 0xFFFFFFFF } },
        { "no longer selected", false, false, { 0x00FFFFFF, 0x00FFFFFF }, { 0xFF1B1B1B, 0xFFFFFFFF } },
    };
    for (const bool dark : { false, true }) {
        const int column = dark ? 1 : 0;
        PresenterWindow window(dark);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " in " + FluentVariantName(dark));
            // Row 1 is the item under test; -1 clears the selection.
            window.hour->SetSelectedIndex(c.selected ? 1 : -1);
            window.Settle();
            // Asked for again in each pass, after settling, because the list may hand out another
            // container for the same index.
            const auto item = std::dynamic_pointer_cast<ListBoxItem>(window.hour->ContainerFromIndex(1));
            ASSERT_NE(item, nullptr);
            // The pointer stays where the previous row left it, so it has to be moved away
            // explicitly when this row does not want it over the item.
            if (c.pointerOver)
                window.Move(TimePickerCentreInWindow(*item, *window.window));
            else
                window.MoveAway();
            // The fill is read from the item's root border, since that is the element which paints
            // it; the text colour below comes from the text block in the content presenter.
            const auto root = std::dynamic_pointer_cast<Border>(item->FindTemplateElement("PART_Root"));
            ASSERT_NE(root, nullptr);
            EXPECT_EQ(DescribeBrush(root->GetValue<std::shared_ptr<Brush>>(Border::BackgroundProperty())),
                DescribeColor(c.background[column]));
            EXPECT_EQ(TimePickerTextColour(TimePickerTextOf(*item)), DescribeColor(c.text[column]));
            // Tall centred cells with round corners and no outline.
            EXPECT_GE(item->GetLocalBounds().height, 40.0);
            EXPECT_EQ(item->GetPadding(), (Thickness { 8, 8, 8, 8 }));
            EXPECT_EQ(item->GetHorizontalContentAlignment(), HorizontalContentAlignment::Center);
            EXPECT_EQ(root->GetValue<CornerRadius>(Border::CornerRadiusProperty()), CornerRadius(4));
            EXPECT_EQ(root->GetBorderBrush(), nullptr);
        }
    }
}

// The column item look reaches the items of the three lists only: one theme
// object shared by every list, and none for a list elsewhere.
TEST(FluentTimePickerTheme, TheColumnItemLookStaysInsideTheColumns)
{
    PresenterWindow window(false);
    auto elsewhere = std::make_shared<ListBox>();
    // The other list gets the same plain theme as the columns, so the two differ only in where
    // they stand and any difference between their items comes from that.
    elsewhere->GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBox)), Testing::PlainListTheme());
    elsewhere->SetItems(TimePickerItems(3, false));
    elsewhere->SetHeight(100);
    // With the panel as the window's content, the presenter and the other list stand in one tree
    // under the same theme.
    window.window->SetContent(ContentValue(std::static_pointer_cast<Visual>(window.panel)));
    window.panel->AddChild(window.control);
    window.panel->AddChild(elsewhere);
    window.Settle();

    const auto columnItem = std::dynamic_pointer_cast<Control>(window.hour->ContainerFromIndex(0));
    ASSERT_NE(columnItem, nullptr);
    // ResolveControlTheme gives the theme object an item really uses. Comparing pointers shows
    // that one object is shared, which equal colours could not show.
    const std::shared_ptr<ControlTheme> columnTheme = ResolveControlTheme(*columnItem);
    ASSERT_NE(columnTheme, nullptr);
    for (const auto& list : window.Lists()) {
        const auto item = std::dynamic_pointer_cast<Control>(list->ContainerFromIndex(0));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(ResolveControlTheme(*item), columnTheme);
    }
    // Being different is the point here: if the column theme were registered for list box items in
    // general, this item would resolve to it too.
    const auto other = std::dynamic_pointer_cast<Control>(elsewhere->ContainerFromIndex(0));
    ASSERT_NE(other, nullptr);
    EXPECT_NE(ResolveControlTheme(*other), columnTheme);

    // A second presenter of the package puts the same item theme object into its lists.
    auto second = std::make_shared<TimePickerPresenter>();
    second->GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBox)), Testing::PlainListTheme());
    window.panel->AddChild(second);
    // Settling is needed twice: here so that the new presenter has a template in which to find the
    // minute list, and again after filling it so that the first item has a container.
    window.Settle();
    auto secondMinutes = std::dynamic_pointer_cast<ListBox>(second->FindTemplateElement("PART_MinuteSelector"));
    ASSERT_NE(secondMinutes, nullptr);
    secondMinutes->SetItems(TimePickerItems(3, false));
    window.Settle();
    const auto secondItem = std::dynamic_pointer_cast<Control>(secondMinutes->ContainerFromIndex(0));
    ASSERT_NE(secondItem, nullptr);
    EXPECT_EQ(ResolveControlTheme(*secondItem), columnTheme);
}

TEST(FluentTimePickerTheme, PickerShowsItsTimeBoxAndClockButton)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        TimePickerWindow window(dark);
        TimePicker& picker = *window.control;
        const auto textBox = window.Part<TextBox>("PART_TextBox");
        const auto open = window.Part<Button>("PART_OpenButton");
        // The width is a lower bound because the window may give the picker more room than its
        // minimum of 180.
        EXPECT_GE(picker.GetLocalBounds().width, 180.0);
        EXPECT_EQ(picker.GetPlaceholderText(), "Choose a time");
        EXPECT_EQ(textBox->PlaceholderText(), "Choose a time");
        EXPECT_EQ(picker.GetTimeFormat(), TimeFormat {});
        EXPECT_EQ(textBox->GetMinWidth(), 0.0);
        const Rect openBounds = window.BoundsInControl(*open);
        EXPECT_EQ(openBounds.width, 32.0);
        // The button fills the right end of the picker. At a width of 180 it would reach from 148
        // to 180.
        EXPECT_DOUBLE_EQ(openBounds.x + openBounds.width, picker.GetLocalBounds().width);
        EXPECT_EQ(AutomationProperties::GetName(*textBox), "Time");
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*textBox), AccessibilityView::Content);
        EXPECT_EQ(AutomationProperties::GetName(*open), "Choose a time");
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*open), AccessibilityView::Content);
        // The cast gives null when the button's content is not a path icon, so the check below
        // also covers plain text used as content.
        auto icon = std::dynamic_pointer_cast<PathIcon>(open->GetContent().GetElement());
        ASSERT_NE(icon, nullptr);
        // The icon is decoration inside a button that has its own name, so it is left to the raw
        // view.
        EXPECT_EQ(AutomationProperties::GetAccessibilityView(*icon), AccessibilityView::Raw);
        EXPECT_EQ(icon->GetLocalBounds().width, 16.0);
    }
}

// "invalid" on the picker turns its time box's border critical and back; a
// box of that class outside a picker never takes it.
TEST(FluentTimePickerTheme, AnInvalidPickerMarksItsTimeBox)
{
    for (const bool dark : { false, true }) {
        SCOPED_TRACE(FluentVariantName(dark));
        TimePickerWindow window(dark);
        auto stray = std::make_shared<TextBox>();
        // The same class as the picker's own box, so a rule that matched the class alone would
        // colour this one too. The rule has to ask for an invalid picker around it.
        stray->AddClass("time-picker-input");
        window.panel->AddChild(stray);
        const auto textBox = window.Part<TextBox>("PART_TextBox");
        // Both colours are noted before the change, so the test does not need to know the ordinary
        // border colour of a text box in either variant.
        const std::string own = DescribeBrush(textBox->GetBorderBrush());
        const std::string strayOwn = DescribeBrush(stray->GetBorderBrush());
        // The pseudo-class is set directly, so this covers the styling alone and not how a picker
        // finds its time to be invalid.
        window.control->SetPseudoClass("invalid", true);
        window.Settle();
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), dark ? "#FFFF99A4" : "#FFC42B1C");
        EXPECT_EQ(DescribeBrush(stray->GetBorderBrush()), strayOwn);
        window.control->SetPseudoClass("invalid", false);
        window.Settle();
        EXPECT_EQ(DescribeBrush(textBox->GetBorderBrush()), own);
    }
}

TEST(FluentTimePickerTheme, TheGroupSharesItsPresenterThemeFormatAndGlyph)
{
    using namespace Themes::Fluent;
    ThemePackage package;
    // Builds the package without an application or window, and without platform colours, so the
    // resources can be examined directly.
    FluentTheme(FluentThemeOptions { 2, {}, false }).Build(std::nullopt, package);
    ResourceDictionary& resources = package.GetResources();
    // Taken before any time picker entry is looked up. The same lookup is repeated further down,
    // and equal pointers then show that those entries did not replace the general item theme.
    const std::shared_ptr<ControlTheme> listItemTheme
        = GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ListBoxItem)));
    EXPECT_EQ(GetThemeResourceForVariant<std::string>(resources, ResourceKey<>("TimePickerAcceptLabel"), ThemeVariant::Dark()), "Set");
    // The named key and the type key must lead to the same object, so that a presenter found by
    // either way looks the same.
    EXPECT_EQ(GetControlThemeResource(resources, ResourceKey<>("Tovalin.TimePicker.Presenter")),
        GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TimePickerPresenter))));
    EXPECT_NE(GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(TimePicker))), nullptr);
    for (const ThemeVariant variant : { ThemeVariant::Light(), ThemeVariant::Dark() })
        EXPECT_EQ(GetThemeResourceForVariant<TimeFormat>(resources, ResourceKey<>("TimePickerFormat"), variant), TimeFormat {});
    // The column item look stays inside the columns: every other list item keeps the list box item look.
    EXPECT_EQ(GetControlThemeResource(resources, ResourceKey<>::ForType(typeid(ListBoxItem))), listItemTheme);

    Testing::FluentThemeWindow window(false);
    auto first = std::make_shared<TimePicker>();
    auto second = std::make_shared<TimePicker>();
    window.panel->AddChild(first);
    window.panel->AddChild(second);
    window.Settle();
    // Gives null when the button is missing or its content is not a path icon; the assertions
    // below catch that before the icon is used.
    const auto iconOf = [](const TimePicker& picker) {
        auto open = std::dynamic_pointer_cast<Button>(picker.FindTemplateElement("PART_OpenButton"));
        return open == nullptr ? nullptr : std::dynamic_pointer_cast<PathIcon>(open->GetContent().GetElement());
    };
    ASSERT_NE(iconOf(*first), nullptr);
    // Two missing shapes would compare equal, so the first must exist before the comparison below
    // says anything.
    ASSERT_NE(iconOf(*first)->GetData(), nullptr);
    // The same pointer means that both pickers use one shape and no copy is made for each.
    EXPECT_EQ(iconOf(*first)->GetData(), iconOf(*second)->GetData());
}

// Pictures: the picker at rest and invalid; the presenter with a selected
// time, and with the period first.
std::shared_ptr<Control> MakeReferencePresenter()
{
    auto presenter = std::make_shared<TimePickerPresenter>();
    presenter->GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBox)), Testing::PlainListTheme());
    return presenter;
}

void FillReferencePresenter(Testing::ReferenceScene& scene, bool periodFirst)
{
    // The cast is not checked, so this step belongs only with scenes whose control comes from
    // MakeReferencePresenter, as in the family below.
    auto& presenter = static_cast<TimePickerPresenter&>(scene.GetControl());
    if (periodFirst)
        presenter.SetTimeFormat(MakeTimePickerFormat(1, true));
    const auto list = [&](const char* name) { return std::dynamic_pointer_cast<ListBox>(presenter.FindTemplateElement(name)); };
    // Twelve unpadded hours here, unlike the 24 in PresenterWindow. Items go in before the
    // selection, because an index needs an item to point at.
    list("PART_HourSelector")->SetItems(TimePickerItems(12, false));
    list("PART_MinuteSelector")->SetItems(TimePickerItems(60, true));
    list("PART_PeriodSelector")->SetItems({ ContentValue::FromData(std::string("AM")), ContentValue::FromData(std::string("PM")) });
    // Index 2 is hour "2", index 1 is minute "01" and index 1 of the periods is "PM", so the
    // picture shows 2 01 PM.
    list("PART_HourSelector")->SetSelectedIndex(2);
    list("PART_MinuteSelector")->SetSelectedIndex(1);
    list("PART_PeriodSelector")->SetSelectedIndex(1);
}

Testing::ReferenceFamily TimePickerPresenterReferenceFamily()
{
    // Each entry has a picture name, a function that makes the control and a step that prepares
    // it. The lists can be filled in that last step only, because it finds them as parts of an
    // applied template.
    return { "timepickerpresenter",
        {
            { "selected", &MakeReferencePresenter,
                [](Testing::ReferenceScene& scene) { FillReferencePresenter(scene, false); } },
            { "period-first", &MakeReferencePresenter,
                [](Testing::ReferenceScene& scene) { FillReferencePresenter(scene, true); } },
        } };
}

Testing::ReferenceFamily TimePickerReferenceFamily()
{
    // The cast makes the lambda return a pointer to Control, the same type MakeReferencePresenter
    // returns, so it fits the same kind of entry.
    const auto make = [] { return std::static_pointer_cast<Control>(std::make_shared<TimePicker>()); };
    return { "timepicker",
        {
            { "rest", make, {} },
            { "invalid", make, [](Testing::ReferenceScene& scene) { scene.GetControl().SetPseudoClass("invalid", true); } },
        } };
}

// Registration runs as this constant is initialized, before the tests start. The second family is
// tried only if the first was accepted, so true means that both are registered.
const bool kTimePickerReferencesRegistered = Testing::RegisterReferenceFamily(TimePickerReferenceFamily)
    && Testing::RegisterReferenceFamily(TimePickerPresenterReferenceFamily);

TEST(FluentTimePickerTheme, MatchesItsReferencePictures)
{
    // A failed registration would otherwise go unnoticed, since the comparisons below build the
    // families themselves and do not need it.
    ASSERT_TRUE(kTimePickerReferencesRegistered);
    Testing::ExpectFamilyMatchesReferences(TimePickerReferenceFamily());
    Testing::ExpectFamilyMatchesReferences(TimePickerPresenterReferenceFamily());
}

} // namespace
} // namespace Tovalin
