/*
 * Gives the time picker and its drop-down presenter their look: resources, templates and state
 * rules. Registration writes the resources, then files one theme for the presenter and one for the
 * picker. Templates build the element trees and name the parts; they mark elements with style
 * classes, and rules in the themes find those classes again to colour an invalid time box or to
 * order the columns. The column table ties the two halves together, as the template builder and
 * the presenter theme both loop over it.
 */
#include "tovalin/themes/fluent/FluentTimePickerTheme.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/text/ContentPresenter.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/KeyboardNavigation.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/library/buttons/Button.h"
#include "tovalin/library/items/ListBox.h"
#include "tovalin/library/items/ListBoxItem.h"
#include "tovalin/library/items/VirtualizingStackPanel.h"
#include "tovalin/library/pickers/TimeFormat.h"
#include "tovalin/library/pickers/TimePicker.h"
#include "tovalin/library/pickers/TimePickerPresenter.h"
#include "tovalin/rendering/PathGeometry.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/styling/ControlTemplate.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/styling/Selector.h"
#include "tovalin/styling/StyleRule.h"
#include "tovalin/styling/ThemePackage.h"
#include "tovalin/styling/TrackedStyleCondition.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextBox.h"
#include "tovalin/themes/fluent/FluentSolidBrushes.h"
#include "tovalin/themes/fluent/FluentTemplateBinding.h"
#include "tovalin/themes/fluent/FluentThemeBuildContext.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

namespace Tovalin::Themes::Fluent {
namespace {

using TimePickerBrushPtr = std::shared_ptr<Brush>;

// Templates and themes below ask for these values by key string, so a key renamed here has to be
// renamed at its uses too. The compiler does not catch a mismatch.
void AddTimePickerResources(const FluentThemeBuildContext& context)
{
    ThemeResourceWriter writer(context);
    writer.Add<double>("TimePickerMinWidth", 180.0);
    writer.Add<double>("TimePickerColumnWidth", 80.0);
    writer.Add<double>("TimePickerColumnHeight", 200.0);
    writer.Add<Thickness>("TimePickerPresenterPadding", Thickness { 12, 12, 12, 12 });
    // Both the picker theme and the presenter theme read this one entry, so the two start from the
    // same format.
    writer.Add<TimeFormat>("TimePickerFormat", TimeFormat {});
    writer.Add<std::string>("TimePickerPlaceholder", "Choose a time");
    writer.Add<std::string>("TimePickerInputLabel", "Time");
    writer.Add<std::string>("TimePickerOpenLabel", "Choose a time");
    writer.Add<std::string>("TimePickerPresenterLabel", "Choose a time");
    writer.Add<std::string>("TimePickerHourLabel", "Hour");
    writer.Add<std::string>("TimePickerMinuteLabel", "Minute");
    writer.Add<std::string>("TimePickerPeriodLabel", "AM or PM");
    writer.Add<std::string>("TimePickerAcceptLabel", "Set");
    writer.Add<std::string>("TimePickerDismissLabel", "Cancel");
    // One key with two colours, the darker red first and the paler one second.
    writer.AddThemed<TimePickerBrushPtr>("TimePickerInvalidBrush", FluentSolidBrush(0xFFC42B1C), FluentSolidBrush(0xFFFF99A4));
}

// ---- The picker ----

// A ring drawn in two directions so that its inside stays empty, and the two
// hands as one polygon; parsed on the first picker's build and shared.
const std::shared_ptr<const PathGeometry>& TimePickerClockGlyph()
{
    // The outer circle, radius 7, runs anticlockwise and the inner one, radius 6, clockwise. Under
    // the non-zero rule the one-unit ring winds to -1 and is filled, while the inside winds to -1
    // + 1 = 0 and stays empty. The hands run clockwise, so they reach 0 + 1 = 1 and are filled.
    // Reversing one of the circles would fill the whole disc.
    static const std::shared_ptr<const PathGeometry> glyph = std::make_shared<const PathGeometry>(PathGeometry::ParseSvg(
        "M8 1A7 7 0 1 0 8 15A7 7 0 1 0 8 1Z M8 2A6 6 0 1 1 8 14A6 6 0 1 1 8 2Z M7.5 4H8.5V7.7L11.5 9.5L11 10.4L7.5 8.3Z",
        Rect { 0, 0, 16, 16 }, FillRule::NonZero));
    return glyph;
}

// The star column gives the text box the width that the button's automatic column leaves over. The
// picker argument is unnamed because its values arrive through template bindings and named parts.
std::shared_ptr<Visual> BuildTimePickerTemplate(TimePicker&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Grid>();
    root->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    root->AddColumnDefinition(GridDefinition(GridLength::Auto()));

    auto textBox = std::make_shared<TextBox>();
    // With no minimum of its own the box can shrink along with its star column instead of pushing
    // against the button.
    textBox->SetMinWidth(0);
    // The invalid rule in MakeTimePickerTheme selects the box by this class; the two strings must
    // stay equal.
    textBox->AddClass("time-picker-input");
    SetAutomationNameResource(*textBox, "TimePickerInputLabel");
    AutomationProperties::SetAccessibilityView(*textBox, AccessibilityView::Content);
    // The placeholder is set on the picker, by its theme or by the application, and passed on to
    // the box from there.
    context.AddTemplateBinding(TimePicker::PlaceholderTextProperty(), textBox, TextBox::PlaceholderTextProperty());

    auto openButton = std::make_shared<Button>();
    openButton->SetControlThemeKey(Button::IconThemeKey());
    SetAutomationNameResource(*openButton, "TimePickerOpenLabel");
    AutomationProperties::SetAccessibilityView(*openButton, AccessibilityView::Content);

    auto icon = std::make_shared<PathIcon>();
    icon->SetData(TimePickerClockGlyph());
    icon->SetWidth(16);
    icon->SetHeight(16);
    // The button already has an automation name, so its picture is kept out of the content view
    // that assistive tools read.
    AutomationProperties::SetAccessibilityView(*icon, AccessibilityView::Raw);
    openButton->SetContent(ContentValue(std::static_pointer_cast<Visual>(icon)));

    Grid::SetColumn(*openButton, 1);
    root->AddChild(textBox);
    root->AddChild(openButton);
    // The part names are how the control finds these elements in a tree it did not build. Changing
    // one cuts the control off from its element.
    context.RegisterPart("PART_TextBox", textBox);
    context.RegisterPart("PART_OpenButton", openButton);
    return root;
}

// Tells whether the element comes from the template of a picker that is marked invalid. An element
// with no templated parent, or with one of another type, gives a null cast and so false.
bool IsInsideInvalidTimePicker(const Control& element)
{
    const auto* picker = dynamic_cast<const TimePicker*>(element.GetTemplatedParent());
    return picker != nullptr && picker->HasPseudoClass("invalid");
}

std::shared_ptr<ControlTheme> MakeTimePickerTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TimePicker));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TimePicker*>(&control) != nullptr; });
    // Resource setters name a key instead of fixing a value, so the width, format and placeholder
    // come from the resource lookup.
    theme->AddResourceSetter<double>(Control::MinWidthProperty(), FluentThemeResource("TimePickerMinWidth"));
    theme->AddResourceSetter<TimeFormat>(TimePicker::TimeFormatProperty(), FluentThemeResource("TimePickerFormat"));
    theme->AddResourceSetter<std::string>(TimePicker::PlaceholderTextProperty(), FluentThemeResource("TimePickerPlaceholder"));
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<TimePicker>::Create(&BuildTimePickerTemplate));

    // The dependency tells the style system when to ask the predicate again. It has to name the
    // same pseudo-class and the same scope that the predicate reads, or the border would not
    // follow a change of validity.
    TrackedStyleCondition invalid = TrackedStyleCondition::Make(
        &IsInsideInvalidTimePicker, StyleDependency::PseudoClass("invalid", StyleDependencyScope::TemplatedParent));
    // The rule sits in the picker's theme but matches the text box inside the template, and
    // changes nothing but its border brush.
    theme->AddRule(std::move(StyleRule(Selector::OfType<TextBox>().Class("time-picker-input").When(std::move(invalid)))
            .AddResourceSetter<TimePickerBrushPtr>(
                TemplatedControl::BorderBrushProperty(), FluentThemeResource("TimePickerInvalidBrush"))));
    return theme;
}

// ---- The presenter and its columns ----

struct TimePickerColumn {
    // Joins a list to its placement rules: the list builder adds the class and the presenter theme
    // selects by it.
    const char* styleClass;
    // Must be one of the label keys written by AddTimePickerResources.
    const char* nameKey;
    const char* partName;
    // Grid column in the usual order, hour, minute, period.
    int column;
    // Grid column when the period comes first.
    int periodFirstColumn;
};

// Each order uses the columns 0, 1 and 2 once, so no two lists share a cell. Usual order: hour 0,
// minute 1, period 2. Period first: period 0, hour 1, minute 2. A new row needs a free number in
// both orders and one more column in the presenter's grid.
constexpr TimePickerColumn TimePickerColumns[] = {
    { "time-picker-hour", "TimePickerHourLabel", "PART_HourSelector", 0, 1 },
    { "time-picker-minute", "TimePickerMinuteLabel", "PART_MinuteSelector", 1, 2 },
    { "time-picker-period", "TimePickerPeriodLabel", "PART_PeriodSelector", 2, 0 },
};

// The border paints the cell and the presenter shows the item's content. Neither has colours of
// its own here: background and corners are bound to the item, so a rule that changes the item
// shows at once in the cell.
std::shared_ptr<Visual> BuildTimePickerColumnItemTemplate(ListBoxItem&, TemplateBuildContext& context)
{
    auto root = std::make_shared<Border>();
    auto presenter = std::make_shared<ContentPresenter>();
    // The item's state rules recolour its foreground; the presenter hands it
    // on to the text past the theme-wide text rules.
    AddPresenterForegroundRules(*presenter);
    BindPresenterToContent(context, presenter);
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    context.RegisterPart("PART_Root", root);
    context.RegisterPart("PART_ContentPresenter", presenter);
    root->SetChild(presenter);
    return root;
}

// Tall, centred cells that turn accent-coloured when selected; reaches only
// the items of the presenter's three lists.
std::shared_ptr<ControlTheme> MakeTimePickerColumnItemTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(ListBoxItem));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const ListBoxItem*>(&control) != nullptr; });
    // MakeTimePickerColumnPanel estimates the same 40 per item. With 8 of padding above and below,
    // 24 remain for the text; taller text makes the cell grow past the estimate.
    theme->AddSetter(Control::MinHeightProperty(), 40.0);
    theme->AddSetter(TemplatedControl::PaddingProperty(), Thickness { 8, 8, 8, 8 });
    theme->AddSetter(Control::HorizontalContentAlignmentProperty(), HorizontalContentAlignment::Center);
    theme->AddSetter(Control::VerticalContentAlignmentProperty(), VerticalContentAlignment::Center);
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    theme->AddResourceSetter<TimePickerBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorTransparent"));
    theme->AddResourceSetter<TimePickerBrushPtr>(TemplatedControl::ForegroundProperty(), FluentThemeResource("TextFillColorPrimary"));

    // Keep this rule before the selected one. A cell can be hovered and selected together, and
    // both rules set the background.
    theme->AddRule(std::move(StyleRule(Selector::OfType<ListBoxItem>().PseudoClass("pointerover"))
            .AddResourceSetter<TimePickerBrushPtr>(
                TemplatedControl::BackgroundProperty(), FluentThemeResource("SubtleFillColorSecondary"))));
    // Selection changes the text colour along with the fill, so that the text stays readable on
    // the accent colour.
    StyleRule selected(Selector::OfType<ListBoxItem>().PseudoClass("selected"));
    selected.AddResourceSetter<TimePickerBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("AccentFillColorDefault"));
    selected.AddResourceSetter<TimePickerBrushPtr>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("TextOnAccentFillColorPrimary"));
    theme->AddRule(std::move(selected));

    theme->AddSetter<std::shared_ptr<IControlTemplate>>(
        TemplatedControl::TemplateProperty(), ControlTemplate<ListBoxItem>::Create(&BuildTimePickerColumnItemTemplate));
    return theme;
}

// Called by a list as its panel factory. Each call returns a new panel, since the three lists
// cannot share one.
std::shared_ptr<Panel> MakeTimePickerColumnPanel()
{
    auto panel = std::make_shared<VirtualizingStackPanel>();
    // Stands in for the height of items that have not been measured yet, so it should follow the
    // minimum height in the item theme. A column 200 high shows 200 / 40 = 5 such cells.
    panel->SetEstimatedItemExtent(40);
    panel->SetCacheLength(0.5);
    return panel;
}

// A button whose label and automation name are the same text resource.
std::shared_ptr<Button> MakeLabelledButton(const char* labelKey)
{
    auto label = std::make_shared<TextBlock>();
    label->SetResourceReference<std::string>(TextBlock::TextProperty(), FluentThemeResource(labelKey), ValueSource::Local);
    // The button is named from the same resource, so a visible label in the content view would
    // make a screen reader meet the text twice.
    AutomationProperties::SetAccessibilityView(*label, AccessibilityView::Raw);
    auto button = std::make_shared<Button>();
    button->SetContent(ContentValue(std::static_pointer_cast<Visual>(label)));
    SetAutomationNameResource(*button, labelKey);
    AutomationProperties::SetAccessibilityView(*button, AccessibilityView::Content);
    return button;
}

// Builds one list from a table row and registers it under the row's part name. The item theme is
// shared by the three lists; the panel factory, in contrast, yields a panel for each.
std::shared_ptr<ListBox> MakeTimePickerColumnList(
    const TimePickerColumn& column, const std::shared_ptr<ControlTheme>& itemTheme, TemplateBuildContext& context)
{
    auto list = std::make_shared<ListBox>();
    list->AddClass(column.styleClass);
    list->SetResourceReference<double>(Control::WidthProperty(), FluentThemeResource("TimePickerColumnWidth"), ValueSource::Local);
    // The fixed height matters for more than looks. The surrounding vertical stack offers its
    // children unlimited height, and a virtualizing panel needs a bounded viewport to leave items
    // unbuilt.
    list->SetResourceReference<double>(Control::HeightProperty(), FluentThemeResource("TimePickerColumnHeight"), ValueSource::Local);
    // Found before the theme's ordinary item look: lookups start at the nearest dictionary.
    list->GetOrCreateResources().AddControlTheme(ResourceKey<>::ForType(typeid(ListBoxItem)), itemTheme);
    list->SetItemsPanelFactory(&MakeTimePickerColumnPanel);
    SetAutomationNameResource(*list, column.nameKey);
    AutomationProperties::SetAccessibilityView(*list, AccessibilityView::Content);
    context.RegisterPart(column.partName, list);
    return list;
}

// Stacks the column lists above the two buttons inside one border. The item theme comes in as an
// argument so that the presenters built from this template share it.
std::shared_ptr<Visual> BuildTimePickerPresenterTemplate(
    TimePickerPresenter&, TemplateBuildContext& context, const std::shared_ptr<ControlTheme>& itemTheme)
{
    auto root = std::make_shared<Border>();
    auto stack = std::make_shared<StackPanel>();
    stack->SetSpacing(12);
    auto columns = std::make_shared<Grid>();
    // Three columns, one for each row of TimePickerColumns.
    for (int i = 0; i < 3; ++i)
        columns->AddColumnDefinition(GridDefinition(GridLength::Auto()));
    // No column is set here: the presenter's rules place the lists.
    for (const TimePickerColumn& column : TimePickerColumns)
        columns->AddChild(MakeTimePickerColumnList(column, itemTheme, context));

    // Two star columns of equal weight keep both buttons equally wide, whatever the length of
    // their labels.
    auto buttons = std::make_shared<Grid>();
    buttons->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    buttons->AddColumnDefinition(GridDefinition(GridLength::Star(1.0)));
    std::shared_ptr<Button> accept = MakeLabelledButton("TimePickerAcceptLabel");
    std::shared_ptr<Button> dismiss = MakeLabelledButton("TimePickerDismissLabel");
    // Each button gives 4 on its inner side, which makes a gap of 8 while the outer edges stay in
    // line with the lists.
    accept->SetMargin(Thickness { 0, 0, 4, 0 });
    dismiss->SetMargin(Thickness { 4, 0, 0, 0 });
    // These references turn the accept button into the accent button; the dismiss button keeps the
    // ordinary button colours.
    accept->SetResourceReference<TimePickerBrushPtr>(
        TemplatedControl::BackgroundProperty(), FluentThemeResource("AccentFillColorDefault"), ValueSource::Local);
    accept->SetResourceReference<TimePickerBrushPtr>(
        TemplatedControl::ForegroundProperty(), FluentThemeResource("TextOnAccentFillColorPrimary"), ValueSource::Local);
    // The label takes the button's foreground past the theme-wide text rules.
    AddPresenterForegroundRules(*accept);
    // The accept button needs no such call, as column 0 is the default.
    Grid::SetColumn(*dismiss, 1);
    buttons->AddChild(accept);
    buttons->AddChild(dismiss);
    context.RegisterPart("PART_AcceptButton", accept);
    context.RegisterPart("PART_DismissButton", dismiss);

    stack->AddChild(columns);
    stack->AddChild(buttons);
    root->SetChild(stack);
    // The frame is described on the presenter and only mirrored by the border, so the presenter
    // theme can change it without touching this builder.
    context.AddTemplateBinding(TemplatedControl::PaddingProperty(), root, Border::PaddingProperty());
    context.AddTemplateBinding(TemplatedControl::BackgroundProperty(), root, Border::BackgroundProperty());
    context.AddTemplateBinding(TemplatedControl::BorderBrushProperty(), root, Border::BorderBrushProperty());
    context.AddTemplateBinding(TemplatedControl::BorderThicknessProperty(), root, Border::BorderThicknessProperty());
    context.AddTemplateBinding(TemplatedControl::CornerRadiusProperty(), root, Border::CornerRadiusProperty());
    return root;
}

// A 12-hour clock that names the period first puts the period column in front.
bool IsPeriodFirstLayout(const Control& element)
{
    const auto* presenter = dynamic_cast<const TimePickerPresenter*>(element.GetTemplatedParent());
    if (presenter == nullptr)
        return false;
    const TimeFormat format = presenter->GetTimeFormat();
    // Both tests count. A format of another clock kind keeps the usual order even when its
    // period-first flag is set.
    return format.GetClockKind() == 1 && format.GetPeriodFirst();
}

// Collects the frame, the template and the column rules of the drop-down. The rules stand here,
// not in the template, so that the columns can change places without the tree being rebuilt.
std::shared_ptr<ControlTheme> MakeTimePickerPresenterTheme()
{
    auto theme = std::make_shared<ControlTheme>();
    theme->SetTargetType(&typeid(TimePickerPresenter));
    theme->SetTargetTest([](const Control& control) { return dynamic_cast<const TimePickerPresenter*>(&control) != nullptr; });
    theme->AddResourceSetter<Thickness>(TemplatedControl::PaddingProperty(), FluentThemeResource("TimePickerPresenterPadding"));
    theme->AddResourceSetter<TimePickerBrushPtr>(TemplatedControl::BackgroundProperty(), FluentThemeResource("LayerFillColorDefault"));
    theme->AddResourceSetter<TimePickerBrushPtr>(
        TemplatedControl::BorderBrushProperty(), FluentThemeResource("CardStrokeColorDefault"));
    theme->AddSetter(TemplatedControl::BorderThicknessProperty(), Thickness { 1, 1, 1, 1 });
    theme->AddResourceSetter<CornerRadius>(TemplatedControl::CornerRadiusProperty(), FluentThemeResource("ControlCornerRadius"));
    // Tab moves from the last stop back to the first, so keyboard focus stays within the
    // drop-down.
    theme->AddSetter(KeyboardNavigation::TabNavigationProperty(), KeyboardNavigationMode::Cycle);
    // The presenter takes the picker's own format property. That is why the column condition below
    // can watch TimePicker::TimeFormatProperty on a presenter.
    theme->AddResourceSetter<TimeFormat>(TimePicker::TimeFormatProperty(), FluentThemeResource("TimePickerFormat"));
    theme->AddResourceSetter<std::string>(AutomationProperties::NameProperty(), FluentThemeResource("TimePickerPresenterLabel"));
    // Made once and then held by the template's closure, which keeps the item theme alive as long
    // as the template and spares building one per drop-down.
    std::shared_ptr<ControlTheme> itemTheme = MakeTimePickerColumnItemTheme();
    theme->AddSetter<std::shared_ptr<IControlTemplate>>(TemplatedControl::TemplateProperty(),
        ControlTemplate<TimePickerPresenter>::Create(
            [itemTheme = std::move(itemTheme)](TimePickerPresenter& presenter, TemplateBuildContext& context) {
                return BuildTimePickerPresenterTemplate(presenter, context, itemTheme);
            }));

    // Two rules for each list: a plain one for the usual order and a conditional one, added after
    // it, for period first. The hour list, for example, gets column 0 from the first and column 1
    // from the second when the condition holds.
    for (const TimePickerColumn& column : TimePickerColumns) {
        theme->AddRule(StyleRule(Selector::OfType<ListBox>().Class(column.styleClass)).AddSetter(Grid::ColumnProperty(), column.column));
        // Watches the format on the templated parent, the same object the predicate reads, so a
        // new format moves the columns.
        TrackedStyleCondition periodFirst = TrackedStyleCondition::Make(&IsPeriodFirstLayout,
            StyleDependency::PropertyWithFlag(&TimePicker::TimeFormatProperty(), StyleDependencyScope::TemplatedParent));
        theme->AddRule(StyleRule(Selector::OfType<ListBox>().Class(column.styleClass).When(std::move(periodFirst)))
                           .AddSetter(Grid::ColumnProperty(), column.periodFirstColumn));
    }
    return theme;
}

} // namespace

void RegisterTimePickerThemes(const FluentThemeBuildContext& context)
{
    AddTimePickerResources(context);
    ResourceDictionary& resources = context.target.GetResources();
    std::shared_ptr<ControlTheme> presenter = MakeTimePickerPresenterTheme();
    // The same theme object is filed under the type and, next, under a name. This call has to come
    // first, because the second one moves the pointer away.
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TimePickerPresenter)), presenter);
    resources.AddControlTheme(ResourceKey<>("Tovalin.TimePicker.Presenter"), std::move(presenter));
    resources.AddControlTheme(ResourceKey<>::ForType(typeid(TimePicker)), MakeTimePickerTheme());
}

} // namespace Tovalin::Themes::Fluent
