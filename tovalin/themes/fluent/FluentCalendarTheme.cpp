/*
 * Registers the resources and control themes of the date picker, the month calendar and its cells
 * in the package being built. RegisterCalendarThemes writes the named values first and then files
 * the themes by control type; the themes refer to those values by key. Each template builder
 * creates the visual tree, registers the pieces the control works with under part names, and binds
 * control properties to elements of the tree. State looks are style rules: cells are matched by
 * their own pseudo-classes, while the date box and the arrows are matched by class and by a
 * condition on the control whose template they belong to.
 */
#include "tovalin/themes/fluent/FluentCalendarTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/controls/UniformGrid.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/pickers/CalendarDatePicker.h"
#include "tovalin/library/pickers/CalendarView.h"
#include "tovalin/library/pickers/CalendarViewItem.h"
#include "tovalin/library/pickers/DateFormat.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/StyleSheet.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentSubtleButtonTheme.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentTheme.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using CalendarBrushPtr = std::shared_ptr<Brush>;

// Both characters have the Unicode mirrored property, so a text engine may flip them in
// right-to-left text; MakeCalendarArrow pins the direction for that reason. They are arrays, not
// single chars, because each takes three bytes in UTF-8.
constexpr char CalendarPreviousGlyph[] = "\u2039";
constexpr char CalendarNextGlyph[] = "\u203A";

// The keys are plain strings that the themes below repeat in FluentThemeResource and
// SetAutomationNameResource, so a key has to be renamed in both places. Add stores one value for
// both variants, AddThemed one for each.
void AddCalendarResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    // At this width the padding takes 24 and the border 2, leaving 294. Seven columns with six
    // gaps of 2 then get (294 - 12) / 7, about 40 each, which is why the cells must accept a width
    // that small.
    writer.Add<double>("CalendarWidth", 320.0);
    // With six rows the parts add up to 320: 26 for border and padding, 36 for the heading, 32 for
    // the weekdays, and 6 * 36 + 5 * 2 = 226 for the cells. The remaining 22 go to the star row
    // and so to the cells.
    writer.Add<double>("CalendarMinHeight", 342.0);
    writer.Add<Thickness>("CalendarPadding", Thickness { 12, 12, 12, 12 });
    writer.Add<double>("CalendarItemMinHeight", 36.0);
    // Half of CalendarItemMinHeight, which gives a cell of minimum height fully rounded ends.
    // Change the two together.
    writer.Add<CornerRadius>("CalendarItemCornerRadius", CornerRadius { 18, 18, 18, 18 });
    writer.Add<double>("CalendarDatePickerMinWidth", 180.0);
    // The picker's theme and the calendar's theme both read this key, so a date is formatted alike
    // in the box and in the calendar unless one of them is given its own format.
    writer.Add<DateFormat>("CalendarDateFormat", DateFormat {});
    writer.Add<std::string>("CalendarAutomationName", "Calendar");
    writer.Add<std::string>("CalendarPreviousLabel", "Previous period");
    writer.Add<std::string>("CalendarNextLabel", "Next period");
    writer.Add<std::string>("CalendarOpenLabel", "Choose a date");
    writer.Add<std::string>("CalendarDateInputLabel", "Date");
    writer.Add<std::string>("CalendarDatePickerPlaceholder", "Choose a date");
    // One brush object for both variants: the build's accent.
    writer.Add<CalendarBrushPtr>("CalendarTodayBorderBrush", SolidColorBrush::Create(context.palette.Accent));
    writer.AddThemed<CalendarBrushPtr>("CalendarInvalidBrush", FluentSolidBrush(0xFFC42B1C), FluentSolidBrush(0xFFFF99A4));
}

// The heading buttons' and the cells' look: transparent at rest, with no
// disabled fill of its own.
SubtleButtonThemeOptions CalendarButtonOptions()
{
    // Returned by value, so each caller builds its theme from a fresh set. The zero padding and
    // the corner radius are only starting points: the header button sets its own padding and the
    // cells their own radius.
    SubtleButtonThemeOptions options;
    options.background = "SubtleFillColorTransparent";
    options.pointerOverBackground = "SubtleFillColorSecondary";
    options.pressedBackground = "SubtleFillColorTertiary";
    options.cornerRadiusKey = "ControlCornerRadius";
    options.padding = Thickness {};
    options.disabledOpacity = 0.4;
    return options;
}

// Parsed on the first picker's build and shared by every picker's icon.
const std::shared_ptr<const PathGeometry>& CalendarGlyph()
{
    // The fill depends on winding. The outer outline runs clockwise and the two inner frames run
    // counter-clockwise, so under NonZero they cancel to 0 and become holes; the three day squares
    // run clockwise again, count 1 inside the hole and are filled. Reversing a subpath would fill
    // or empty the wrong area.
    static const std::shared_ptr<const PathGeometry> glyph = std::make_shared<const PathGeometry>(PathGeometry::ParseSvg(
        "M3 1H4V3H12V1H13V3H15V15H1V3H3V1Z M2 6V14H14V6H2Z M2 4V5H14V4H2Z M4 8H6V10H4Z M7 8H9V10H7Z M10 8H12V10H10Z",
        Rect { 0, 0, 16, 16 }, FillRule::NonZero));
    return glyph;
}

// ---- The date picker ----

std::shared_ptr<Visual> BuildCalendarDatePickerTemplate(CalendarDatePicker&, TemplateBuildContext& context)
{
    // The button takes its natural width in the Auto column and the text box gets the rest, so a
    // wider picker widens only the box.
    auto root = std::make_shared<Grid>();
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    auto textBox = std::make_shared<TextBox>();
    // Zero lets the box shrink with its star column, leaving the picker's own minimum width to set
    // the lower limit.
    textBox->SetMinWidth(0);
    // The invalid rule in MakeCalendarDatePickerTheme finds the box by this class.
    textBox->AddClass("calendar-date-input");
    AutomationProperties::SetAccessibilityView(*textBox, AccessibilityView::Content);
    SetAutomationNameResource(*textBox, "CalendarDateInputLabel");
    // The placeholder is set on the picker, by the theme or by its user, and reaches the inner box
    // through this binding.
    context.AddTemplateBinding(CalendarDatePicker::PlaceholderTextProperty(), textBox, TextBox::PlaceholderTextProperty());

    auto openButton = std::make_shared<Button>();
    // The icon look is found by key, unlike the calendar's heading buttons, which are handed a
    // theme object.
    openButton->SetControlThemeKey(Button::IconThemeKey());
    SetAutomationNameResource(*openButton, "CalendarOpenLabel");
    AutomationProperties::SetAccessibilityView(*openButton, AccessibilityView::Content);

    auto icon = std::make_shared<PathIcon>();
    icon->SetData(CalendarGlyph());
    icon->SetWidth(16);
    icon->SetHeight(16);
    // The button already carries a name, so the picture stays out of the content view and is not
    // announced as a second element.
    AutomationProperties::SetAccessibilityView(*icon, AccessibilityView::Raw);
    openButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(icon)));

    // No handlers are attached here; the box and the button are only made available under these
    // names.
    context.RegisterPart("PART_TextBox", textBox);
    context.RegisterPart("PART_OpenButton", openButton);
    Grid::SetColumn(*openButton, 1);
    root->AddChild(textBox);
    root->AddChild(openButton);
    return root;
}

// The pointer cast gives null both when the element has no templated parent and when that parent
// is some other control, so a text box outside a date picker never matches.
bool IsInsideInvalidDatePicker(const Control& element)
{
    const auto* picker = dynamic_cast<const CalendarDatePicker*>(element.GetTemplatedParent());
    return picker != nullptr && picker->HasPseudoClass("invalid");
}

std::shared_ptr<ControlTheme> MakeCalendarDatePickerTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CalendarDatePicker));
    // The test also accepts classes derived from CalendarDatePicker, whereas the type above names
    // exactly one class.
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CalendarDatePicker*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("CalendarDatePickerMinWidth"));
    theme->AddResourceSetter<DateFormat>(
        DateSelectionControl::DateFormatProperty(), FluentThemeResource("CalendarDateFormat"));
    theme->AddResourceSetter<std::string>(
        CalendarDatePicker::PlaceholderTextProperty(), FluentThemeResource("CalendarDatePickerPlaceholder"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<CalendarDatePicker>::Create(&BuildCalendarDatePickerTemplate));

    // The answer depends on a pseudo-class of the picker, not of the text box. The dependency
    // names that state and its owner, so that the rule can be evaluated again when the picker
    // turns valid or invalid; it has to stay in step with what the function reads.
    TrackedStyleCondition invalid = TrackedStyleCondition::Make(
        &IsInsideInvalidDatePicker, StyleDependency::PseudoClass("invalid", StyleDependencyScope::TemplatedParent));
    // The chained setter hands back the temporary rule, and the move passes it on as an rvalue.
    // The temporary lives until the end of this statement, which is long enough.
    theme->AddRule(std::move(StyleRule(Selector::OfType<TextBox>().Class("calendar-date-input").When(std::move(invalid)))
            .AddResourceSetter<CalendarBrushPtr>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("CalendarInvalidBrush"))));
    return theme;
}

// ---- The month calendar ----

void PrepareCalendarHeadingButton(Button& button, const std::shared_ptr<ControlTheme>& theme)
{
    // The minimum height sets the height of the Auto heading row. The minimum width matters for
    // the two arrow buttons, whose theme has no padding and whose glyphs are narrow.
    button.SetControlTheme(theme);
    button.SetMinHeight(36);
    button.SetMinWidth(32);
    AutomationProperties::SetAccessibilityView(button, AccessibilityView::Content);
}

// The block is returned without text. CalendarArrowRule supplies the glyph by class, so the class
// must be one for which MakeCalendarViewTheme adds rules; any other would leave the arrow blank.
std::shared_ptr<TextBlock> MakeCalendarArrow(const char* styleClass)
{
    auto arrow = std::make_shared<TextBlock>();
    arrow->AddClass(styleClass);
    // The glyphs are mirrored by the calendar's rules; drawn right to left,
    // the text engine would mirror them back.
    arrow->SetValue(Visual::FlowDirectionProperty(), FlowDirection::LeftToRight);
    // The arrow's button is named from a resource, so the glyph itself is kept out of the content
    // view.
    AutomationProperties::SetAccessibilityView(*arrow, AccessibilityView::Raw);
    return arrow;
}

// The weekday labels' look lives in their host's own sheet: a rule in the
// calendar's theme ranks after the theme-wide text rule, whose primary text
// colour would win over the secondary one.
void AddCalendarWeekdayRule(UniformGrid& host)
{
    // The template creates no weekday labels itself. Whatever fills the host gets this look only
    // for text blocks that carry the class.
    StyleRule weekday(Selector::OfType<TextBlock>().Class("calendar-weekday"));
    weekday.AddSetter(Control::HorizontalAlignmentProperty(), HorizontalAlignment::Center);
    weekday.AddSetter(Control::VerticalAlignmentProperty(), VerticalAlignment::Center);
    weekday.AddSetter(TextElement::FontSizeProperty(), 12.0);
    weekday.AddResourceSetter<CalendarBrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorSecondary"));
    host.GetOrCreateStyles().AddRule(std::move(weekday));
}

// Stacks heading, weekday row and cells in a grid inside one border. The first two rows take their
// natural height and the star row gives the cells the rest, so a taller calendar grows its cells
// and not its heading.
std::shared_ptr<Visual> BuildCalendarViewTemplate(CalendarView&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto layout = std::make_shared<Grid>();
    layout->AddRowDefinition(GridDefinition(GridLength::Auto()));
    layout->AddRowDefinition(GridDefinition(GridLength::Auto()));
    layout->AddRowDefinition(GridDefinition(GridLength::Star(1.0)));
    auto heading = std::make_shared<Grid>();
    heading->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    heading->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    heading->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    auto headerButton = std::make_shared<Button>();
    auto previousButton = std::make_shared<Button>();
    auto nextButton = std::make_shared<Button>();
    // One theme per template build, shared by the three heading buttons.
    const std::shared_ptr<ControlTheme> subtle = FluentTheme::MakeSubtleButtonTheme(CalendarButtonOptions());
    for (Button* button : { headerButton.get(), previousButton.get(), nextButton.get() })
        PrepareCalendarHeadingButton(*button, subtle);

    // The header fills the star column, so its text is aligned left, and this padding replaces the
    // zero from CalendarButtonOptions.
    headerButton->SetHorizontalContentAlignment(HorizontalContentAlignment::Left);
    headerButton->SetPadding(Thickness { 8, 0, 8, 0 });
    headerButton->SetFontWeight(FontWeight { 600 });

    // The class names passed here decide which glyph each button shows in which direction.
    previousButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(MakeCalendarArrow("calendar-previous"))));
    nextButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(MakeCalendarArrow("calendar-next"))));
    SetAutomationNameResource(*previousButton, "CalendarPreviousLabel");
    SetAutomationNameResource(*nextButton, "CalendarNextLabel");

    context.RegisterPart("PART_HeaderButton", headerButton);
    context.RegisterPart("PART_PreviousButton", previousButton);
    context.RegisterPart("PART_NextButton", nextButton);
    Grid::SetColumn(*previousButton, 1);
    Grid::SetColumn(*nextButton, 2);
    heading->AddChild(headerButton);
    heading->AddChild(previousButton);
    heading->AddChild(nextButton);

    // This row has no column gaps, while the cells have gaps of 2. At the default width its
    // columns are 42 wide and the cells repeat every 42.29, so centred labels stay within one unit
    // of the middle of their column.
    auto weekdays = std::make_shared<UniformGrid>();
    weekdays->SetColumns(7);
    weekdays->SetHeight(32);
    AddCalendarWeekdayRule(*weekdays);
    auto cells = std::make_shared<UniformGrid>();
    cells->SetRowSpacing(2);
    cells->SetColumnSpacing(2);
    // The calendar decides the shape of the cell grid and may change it while shown. The weekday
    // row keeps its seven columns regardless.
    context.AddTemplateBinding(CalendarView::RowsProperty(), cells, UniformGrid::RowsProperty());
    context.AddTemplateBinding(CalendarView::ColumnsProperty(), cells, UniformGrid::ColumnsProperty());
    context.RegisterPart("PART_ItemsHost", cells);
    context.RegisterPart("PART_WeekdaysHost", weekdays);

    Grid::SetRow(*weekdays, 1);
    Grid::SetRow(*cells, 2);
    layout->AddChild(heading);
    layout->AddChild(weekdays);
    layout->AddChild(cells);

    // The theme sets these properties on the calendar, which paints nothing by itself here.
    // Without the bindings the background, border and padding would not reach the border element.
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), root, Border::BorderBrushProperty());
    context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), root, Border::BorderThicknessProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    root->SetChild(layout);
    return root;
}

// The arrows swap in a right-to-left calendar: the condition follows the
// calendar's direction, since the arrows themselves are drawn left to right.
TrackedStyleCondition CalendarIsRightToLeft()
{
    return TrackedStyleCondition::Make(
        [](const Control& element) {
            // An arrow without a calendar as templated parent counts as left to right.
            const auto* calendar = dynamic_cast<const CalendarView*>(element.GetTemplatedParent());
            return calendar != nullptr && calendar->GetFlowDirection() == FlowDirection::RightToLeft;
        },
        StyleDependency::PropertyWithFlag(&Visual::FlowDirectionProperty(), StyleDependencyScope::TemplatedParent));
}

// With rightToLeft false the rule has no condition at all and matches in both directions, so the
// right-to-left rule for the same class must be added after it to win.
StyleRule CalendarArrowRule(const char* styleClass, bool rightToLeft, const char* glyph)
{
    Selector selector = Selector::OfType<TextBlock>().Class(styleClass);
    if (rightToLeft)
        selector.When(CalendarIsRightToLeft());
    // The rule is moved out of the temporary into the return value before the temporary ends with
    // the statement.
    return std::move(StyleRule(std::move(selector)).AddSetter(TextBlock::TextProperty(), std::string(glyph)));
}

std::shared_ptr<ControlTheme> MakeCalendarViewTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CalendarView));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CalendarView*>(&control) != nullptr; });
    theme->AddResourceSetter<double>(Control::WidthProperty(), FluentThemeResource("CalendarWidth"));
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("CalendarMinHeight"));
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("CalendarPadding"));
    theme->AddResourceSetter<CalendarBrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("LayerFillColorDefault"));
    theme->AddResourceSetter<CalendarBrushPtr>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource("CardStrokeColorDefault"));
    theme->AddSetter(TemplatedControl::BorderThicknessProperty(), Thickness { 1, 1, 1, 1 });
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    theme->AddResourceSetter<DateFormat>(DateSelectionControl::DateFormatProperty(), FluentThemeResource("CalendarDateFormat"));
    theme->AddResourceSetter<std::string>(AutomationProperties::NameProperty(), FluentThemeResource("CalendarAutomationName"));
    // Tab stops once in the calendar instead of visiting every button and cell in turn.
    theme->AddSetter(KeyboardNavigation::TabNavigationProperty(), KeyboardNavigationMode::Once);
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<CalendarView>::Create(&BuildCalendarViewTemplate));

    // In a right-to-left calendar both rules of a class match and the later one wins: the next
    // arrow first gets the right-pointing glyph, then the left-pointing one. Swapping a pair would
    // leave the arrow unmirrored.
    theme->AddRule(CalendarArrowRule("calendar-next", false, CalendarNextGlyph));
    theme->AddRule(CalendarArrowRule("calendar-next", true, CalendarPreviousGlyph));
    theme->AddRule(CalendarArrowRule("calendar-previous", false, CalendarPreviousGlyph));
    theme->AddRule(CalendarArrowRule("calendar-previous", true, CalendarNextGlyph));
    return theme;
}

StyleRule CalendarCellRule(const char* pseudoClass)
{
    return StyleRule(Selector::OfType<CalendarViewItem>().PseudoClass(pseudoClass));
}

// A cell extends a subtle button theme of its own, not the Button family's
// standard look. Its template is the subtle one with text that follows the
// presenter, so that the inactive and selected foregrounds reach the cell's
// text past the theme-wide text rules.
std::shared_ptr<ControlTheme> MakeCalendarViewItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(CalendarViewItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const CalendarViewItem*>(&control) != nullptr; });
    theme->SetExtends(FluentTheme::MakeSubtleButtonTheme(CalendarButtonOptions()));
    // Seven cells of about 40 have to fit side by side, so no minimum width may come from the
    // extended theme.
    theme->AddSetter(Control::MinWidthProperty(), 0.0);
    theme->AddResourceSetter<double>(Control::MinHeightProperty(), FluentThemeResource("CalendarItemMinHeight"));
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("CalendarItemCornerRadius"));
    // The border takes its space on every cell, so the today rule only has to colour it and the
    // day's text does not shift.
    theme->AddSetter(TemplatedControl::BorderThicknessProperty(), Thickness { 1, 1, 1, 1 });
    theme->AddResourceSetter<CalendarBrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorPrimary"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(), MakeSubtleButtonTemplate("", true));

    // The order matters for cells in several states. An inactive cell that is also selected gets
    // the selected foreground, since that rule comes last. Today and selected set different
    // properties, so a selected today keeps its ring on top of the accent fill.
    theme->AddRule(std::move(CalendarCellRule("inactive")
            .AddResourceSetter<CalendarBrushPtr>(TextElement::ForegroundProperty(), FluentThemeResource("TextFillColorSecondary"))));
    theme->AddRule(std::move(CalendarCellRule("today")
            .AddResourceSetter<CalendarBrushPtr>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("CalendarTodayBorderBrush"))));
    StyleRule selected = CalendarCellRule("selected");
    selected.AddResourceSetter<CalendarBrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("AccentFillColorDefault"));
    selected.AddResourceSetter<CalendarBrushPtr>(
        TextElement::ForegroundProperty(), FluentThemeResource("TextOnAccentFillColorPrimary"));
    theme->AddRule(std::move(selected));
    return theme;
}

} // namespace

// Adds to the package held by the context, which must outlive the call. The themes hold keys
// rather than values, so the brushes and sizes can still differ by variant.
void RegisterCalendarThemes(const FluentThemeBuildContext& context)
{
    AddCalendarResources(context);
    ResourceDictionary& resources = context.target.GetResources();
    std::shared_ptr<ControlTheme> calendar = MakeCalendarViewTheme();
    // Both keys name the same theme object. The copy has to come first, because the move in the
    // second call leaves the local pointer empty.
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(CalendarView)), calendar);
    resources.AddControlTheme(ResourceKey<>("Tovalin.CalendarDatePicker.Calendar"), std::move(calendar));
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(CalendarViewItem)), MakeCalendarViewItemTheme());
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(CalendarDatePicker)), MakeCalendarDatePickerTheme());
}

} // namespace Tovalin::Themes::Fluent
