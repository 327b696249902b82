/*
 * Builds the option panel shown in a drawing tool's flyout and opens that flyout. OpenToolOptions
 * asks CreateToolOptions for fresh content on each opening, and a short-lived ToolOptionsBuilder
 * fills a horizontal row with the groups the tool needs. A click runs its action against the
 * controller or the application settings, then runs the shared refresh list, whose callbacks set
 * the controls again from the current values. The builder is gone by the time the user clicks, so
 * the stored callbacks hold the controller, the application or the list itself and not the
 * builder. The combo boxes also pin the flyout while their drop-down is open.
 */
#include "app/toolbar/InkToolbarOptionsBuilder.h"

#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/toolbar/InkToolbarIcons.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/library/buttons/ButtonBase.h"
#include "tovalin/library/buttons/CommandBarButton.h"
#include "tovalin/library/buttons/CommandBarToggleButton.h"
#include "tovalin/library/buttons/RadioButton.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/text/FontManager.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/themes/fluent/ThemeResourceWriter.h"

#include <algorithm>
#include <array>
#include <utility>

namespace Scrivlet {

using Tovalin::LogicalObject;
using Tovalin::RoutedEventArgs;

namespace {

constexpr std::string_view CirclePath = "M12 2C6.47715 2 2 6.47715 2 12C2 17.5228 6.47715 22 12 22C17.5228 22 22 17.5228 "
                                        "22 12C22 6.47715 17.5228 2 12 2Z";

// The three sizes of a size choice, as dots of 6, 12 and 18.
std::shared_ptr<Tovalin::PathIcon> MakeSizeDot(std::size_t index)
{
    std::shared_ptr<Tovalin::PathIcon> icon = MakePathIcon(CirclePath, 24, 16);
    const double size = 6.0 * static_cast<double>(index + 1);
    icon->SetWidth(size);
    icon->SetHeight(size);
    return icon;
}

// An option's automation name and tooltip, from text already translated.
void SetCaptionText(Tovalin::Control& control, const std::string& text)
{
    Tovalin::AutomationProperties::SetName(control, text);
    Tovalin::ToolTip::SetTip(control, Tovalin::ContentValue::FromData(text));
}

// Both shape helpers treat whatever is not Rectangle as the ellipse, so a pen passed here would
// read or change ellipseMode. Callers must know beforehand that the tool is one of the two shapes,
// as AddThicknessOptions does with its shape flag.
bool IsFilled(const InkToolStyles& styles, std::uint8_t tool)
{
    const InkShapeMode mode = tool == static_cast<std::uint8_t>(InkTool::Rectangle) ? styles.rectangleMode : styles.ellipseMode;
    return mode == InkShapeMode::Fill;
}

void SetFilled(InkToolStyles& styles, std::uint8_t tool, bool filled)
{
    InkShapeMode& mode = tool == static_cast<std::uint8_t>(InkTool::Rectangle) ? styles.rectangleMode : styles.ellipseMode;
    mode = filled ? InkShapeMode::Fill : InkShapeMode::Outline;
}

// The size a thickness choice compares with: the stroke width, the eraser's
// usable diameter or the mosaic cell.
double CurrentSize(const InkToolStyles& styles, std::uint8_t tool)
{
    // The eraser and the mosaic keep their size in fields of their own, and the other tools go
    // through StrokeStyleFor. A style without a thickness yields 0, which stands for no size, and
    // SetSize leaves such a style unchanged.
    switch (static_cast<InkTool>(tool)) {
    case InkTool::Eraser:
        return styles.UsableEraserDiameter();
    case InkTool::Mosaic:
        return styles.mosaicWidth;
    default: {
        const InkConstStrokeStyleRef ref = styles.StrokeStyleFor(static_cast<InkTool>(tool));
        return ref.thickness != nullptr ? *ref.thickness : 0.0;
    }
    }
}

// Writes to the styles object it is given and applies nothing. The caller passes a copy and hands
// it to SetToolAndStyles afterwards.
void SetSize(InkToolStyles& styles, std::uint8_t tool, double size)
{
    switch (static_cast<InkTool>(tool)) {
    case InkTool::Eraser:
        styles.eraserDiameter = size;
        break;
    case InkTool::Mosaic:
        styles.mosaicWidth = size;
        break;
    default: {
        const InkStrokeStyleRef ref = styles.StrokeStyleFor(static_cast<InkTool>(tool));
        if (ref.thickness != nullptr)
            *ref.thickness = size;
        break;
    }
    }
}

// The position in this array is also the item index in the size box: 24 is item 4, and choosing
// item 4 stores 24. Entries must be whole numbers because the item text is made by a cast to int.
constexpr std::array<double, 13> FontSizeChoices { 12, 16, 18, 20, 24, 28, 32, 36, 40, 48, 56, 64, 72 };

} // namespace

// The flyout may be null for a tool, so code using it has to check. The snapshot gives the combo
// boxes their starting selection, while the click actions read the controller's styles again. The
// surface owns the panel, so returning the surface keeps the whole row alive.
InkToolbarWindow::ToolOptionsBuilder::ToolOptionsBuilder(InkToolbarWindow& owner, std::uint8_t toolNumber)
    : toolbar(owner)
    , tool(toolNumber)
    , flyout(owner.ToolFlyout(toolNumber))
    , snapshot(owner.m_controller.ToolStyles())
    , refreshList(std::make_shared<ToolStyleRefreshList>())
    , surface(MakePointerOverAwareBorder())
    , panel(std::make_shared<Tovalin::StackPanel>())
{
    surface->SetPadding(Tovalin::Thickness { 6, 4, 6, 4 });
    surface->SetCornerRadius(Tovalin::CornerRadius { 10 });
    surface->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("AcrylicBackgroundFillColorDefaultBrush"),
        Tovalin::ValueSource::Local);
    panel->SetOrientation(Tovalin::Orientation::Horizontal);
    panel->SetSpacing(2);
    surface->SetChild(panel);
}

std::function<void()> InkToolbarWindow::ToolOptionsBuilder::RefreshAll() const
{
    // The list is captured by shared pointer and read only when the function runs. A button added
    // early therefore also refreshes the controls appended after it, and the function stays usable
    // once the builder is destroyed.
    return [list = refreshList] {
        // A copy: a refresh may not add to the list, but the list outlives no reentrant change this way.
        const ToolStyleRefreshList callbacks = *list;
        for (const std::function<void()>& refresh : callbacks)
            refresh();
    };
}

void InkToolbarWindow::ToolOptionsBuilder::Append(const std::shared_ptr<Tovalin::Control>& control)
{
    panel->AddChild(control);
}

// The action runs before the refresh because the getters must see the new values. The refresh then
// sets each check mark from its getter, whatever the click did to it: clicking the size already in
// use leaves that size checked.
void InkToolbarWindow::ToolOptionsBuilder::OnClick(Tovalin::Control& control, std::function<void()> action)
{
    control.AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [refresh = RefreshAll(), action = std::move(action)](LogicalObject&, RoutedEventArgs& args) {
            // Copies: applying a style can close the flyout and drop this handler with its control.
            const std::function<void()> refreshCopy = refresh;
            const std::function<void()> actionCopy = action;
            actionCopy();
            refreshCopy();
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
}

std::function<void()> InkToolbarWindow::ToolOptionsBuilder::StyleAction(
    std::function<void(InkToolStyles&)> change) const
{
    // The styles are fetched at click time, changed in a copy and handed back whole. Starting from
    // the builder's snapshot instead would undo changes made by other controls since the panel was
    // built. The tool number is copied and the controller captured by reference because the
    // builder no longer exists when this runs.
    return [&controller = toolbar.m_controller, toolNumber = tool, change = std::move(change)] {
        InkToolStyles styles = controller.ToolStyles();
        change(styles);
        controller.SetToolAndStyles(static_cast<InkTool>(toolNumber), styles);
    };
}

// Sets up the three parts an option needs: a check state read from the getter at once, a refresh
// callback that reads it again, and a click that runs the action. The getter must stay callable
// for as long as the refresh list lives.
std::shared_ptr<Tovalin::CommandBarToggleButton> InkToolbarWindow::ToolOptionsBuilder::AddOptionToggle(
    const std::string& text, std::function<bool()> getter, std::function<void()> action)
{
    auto toggle = std::make_shared<Tovalin::CommandBarToggleButton>();
    toggle->SetIsCompact(false);
    toggle->SetLabel(text);
    toggle->SetMinHeight(32);
    toggle->SetPadding(Tovalin::Thickness { 8, 0, 8, 0 });
    toggle->SetIsChecked(getter());
    // The pointer must be weak. The toggle's click handler holds the refresh list, so a strong
    // pointer in the list would form a cycle and the toggle would never be freed. Once the toggle
    // is gone the callback does nothing.
    refreshList->push_back([weak = std::weak_ptr<Tovalin::CommandBarToggleButton>(toggle), getter] {
        if (const auto alive = weak.lock())
            alive->SetIsChecked(getter());
    });
    OnClick(*toggle, std::move(action));
    Append(toggle);
    return toggle;
}

// Lets AddOptionToggle do the wiring and the appending, then replaces its wide layout with an
// icon-only one. The label becomes the automation name and tooltip, as the button shows no text.
std::shared_ptr<Tovalin::CommandBarToggleButton> InkToolbarWindow::ToolOptionsBuilder::AddCompactOptionToggle(
    const std::string& label, std::shared_ptr<Tovalin::Visual> icon, std::function<bool()> getter,
    std::function<void()> action)
{
    std::shared_ptr<Tovalin::CommandBarToggleButton> toggle
        = AddOptionToggle(std::string(), std::move(getter), std::move(action));
    toggle->SetIsCompact(true);
    toggle->SetPadding(Tovalin::Thickness { 0 });
    SetButtonSize(*toggle);
    toggle->SetIcon(Tovalin::ContentValue(std::move(icon)));
    SetCaptionText(*toggle, label);
    return toggle;
}

std::shared_ptr<Tovalin::CommandBarToggleButton> InkToolbarWindow::ToolOptionsBuilder::AddIconOptionToggle(
    std::string_view key, std::string_view pathData, std::function<bool()> getter, std::function<void()> action)
{
    const std::string label = toolbar.m_application.Localize(key);
    return AddCompactOptionToggle(label, MakePathIcon(pathData, 24, 16), std::move(getter), std::move(action));
}

// The radio counterpart of AddOptionToggle, with the same getter, refresh and click wiring. The
// three outline sizes and the fill option share one group name, so they act as a single choice,
// and their getters must agree with that by not being true together.
std::shared_ptr<Tovalin::RadioButton> InkToolbarWindow::ToolOptionsBuilder::AddShapeRenderingOption(
    const std::string& label, std::shared_ptr<Tovalin::Visual> icon, std::function<bool()> getter,
    std::function<void()> action)
{
    auto option = std::make_shared<Tovalin::RadioButton>();
    option->SetGroupName("scrivlet-shape-rendering");
    option->SetControlTheme(toolbar.ToolButtonTheme());
    option->SetPadding(Tovalin::Thickness { 0 });
    SetButtonSize(*option);
    option->SetContent(Tovalin::ContentValue(std::move(icon)));
    SetCaptionText(*option, label);
    option->SetIsChecked(getter());
    refreshList->push_back([weak = std::weak_ptr<Tovalin::RadioButton>(option), getter] {
        if (const auto alive = weak.lock())
            alive->SetIsChecked(getter());
    });
    OnClick(*option, std::move(action));
    Append(option);
    return option;
}

void InkToolbarWindow::ToolOptionsBuilder::AddOptionSeparator()
{
    auto separator = std::make_shared<Tovalin::Border>();
    separator->SetWidth(1);
    separator->SetMinWidth(1);
    separator->SetVerticalAlignment(Tovalin::VerticalAlignment::Stretch);
    separator->SetMargin(Tovalin::Thickness { 3, 4, 3, 4 });
    separator->SetResourceReference<std::shared_ptr<Tovalin::Brush>>(Tovalin::Border::BackgroundProperty(),
        Tovalin::Themes::Fluent::FluentThemeResource("DividerStrokeColorDefaultBrush"), Tovalin::ValueSource::Local);
    Append(separator);
}

void InkToolbarWindow::ToolOptionsBuilder::AddPointerEffectOptions()
{
    InkApplication& application = toolbar.m_application;
    // These two small lambdas are copied into the callbacks below and hold only a reference to the
    // application. The first reads the live settings on each call. The second edits a copy of the
    // record and submits it whole, so fields the edit does not touch keep their current values.
    const auto pointer = [&application]() -> const PointerHighlightSettings& { return application.Settings().pointer; };
    const auto change = [&application](const std::function<void(PointerHighlightSettings&)>& edit) {
        PointerHighlightSettings record = application.Settings().pointer;
        edit(record);
        application.SetPointerHighlight(record);
    };
    // Read once while building: the enabled state of the two toggles stays as set here until the
    // panel is built again. The note below combines this value with PointerTrackingFailed, which
    // is asked on each refresh.
    const bool available = toolbar.m_controller.IsPointerServiceAvailable();

    const auto highlight = AddIconOptionToggle("scrivlet.pointer.highlight",
        "M12 2A10 10 0 1 1 12 22A10 10 0 1 1 12 2Z M12 4A8 8 0 1 0 12 20A8 8 0 1 0 12 4Z M9 6.5V16.5L11.6 13.9L14 18L15.6 "
        "17L13.2 13H17Z",
        [pointer] { return pointer().highlight; },
        [change] { change([](PointerHighlightSettings& record) { record.highlight = !record.highlight; }); });
    const auto clicks = AddIconOptionToggle("scrivlet.pointer.clicks",
        "M10 9V21L13.2 17.8L15.5 22L17.3 21L15 16.8H21Z M9 1H11V5H9Z M2.2 3.6L3.6 2.2L6.4 5L5 6.4Z M1 9H5V11H1Z M14 "
        "5L16.8 2.2L18.2 3.6L15.4 6.4Z M18 9H22V11H18Z",
        [pointer] { return pointer().clicks; },
        [change] { change([](PointerHighlightSettings& record) { record.clicks = !record.clicks; }); });
    highlight->SetIsEnabled(available);
    clicks->SetIsEnabled(available);

    AddOptionSeparator();
    struct EffectSize {
        const char* key;
        double diameter;
    };
    // The position also picks the dot, so the dots of 6, 12 and 18 stand for diameters of 28, 40
    // and 60.
    constexpr EffectSize sizes[] = {
        { "scrivlet.pointer.small", 28 },
        { "scrivlet.pointer.medium", 40 },
        { "scrivlet.pointer.large", 60 },
    };
    for (std::size_t index = 0; index < std::size(sizes); ++index) {
        const double diameter = sizes[index].diameter;
        AddCompactOptionToggle(application.Localize(sizes[index].key), MakeSizeDot(index),
            [pointer, diameter] { return pointer().diameter == diameter; },
            [change, diameter] { change([diameter](PointerHighlightSettings& record) { record.diameter = diameter; }); });
    }

    AddOptionSeparator();
    AddPointerColorButton("scrivlet.pointer.highlightColor", &PointerHighlightSettings::highlightColor);
    AddPointerColorButton("scrivlet.pointer.primaryColor", &PointerHighlightSettings::primaryColor);
    AddPointerColorButton("scrivlet.pointer.secondaryColor", &PointerHighlightSettings::secondaryColor);

    auto note = std::make_shared<Tovalin::TextBlock>();
    note->SetText(application.Localize("scrivlet.pointer.unavailable"));
    note->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
    note->SetMargin(Tovalin::Thickness { 6, 0, 6, 0 });
    InkSessionController& controller = toolbar.m_controller;
    // The note is shown when the service was unavailable at build time or when tracking has failed
    // since, so a later failure appears at the next refresh.
    refreshList->push_back([weak = std::weak_ptr<Tovalin::TextBlock>(note), available, &controller] {
        if (const auto alive = weak.lock())
            alive->SetIsVisible(!available || controller.PointerTrackingFailed());
    });
    Append(note);

    // The controller's refresh after a pointer shortcut or hot key reaches the open flyout through this slot.
    toolbar.m_pointerOptionsRefresh = RefreshAll();
    // The color bars and the note get their state only from refresh callbacks, unlike the toggles,
    // which read their getter when created. Without this first run the bars would have no color
    // and the note's visibility would not be set. It has to come last, after all callbacks are in
    // the list.
    RefreshAll()();
}

// The member pointer lets one method serve the three colors: the bar, the picker's getter and its
// setter all go through the same field of the settings.
void InkToolbarWindow::ToolOptionsBuilder::AddPointerColorButton(
    std::string_view key, Tovalin::Color PointerHighlightSettings::*field)
{
    InkApplication& application = toolbar.m_application;
    auto button = std::make_shared<Tovalin::CommandBarButton>();
    button->SetIsCompact(true);
    button->SetPadding(Tovalin::Thickness { 0 });
    SetButtonSize(*button);
    toolbar.ApplyCaption(*button, key, NoShortcut);
    // Set in the button's own resources, so the larger icon size does not reach the other buttons
    // in the row.
    button->GetOrCreateResources().Add(Tovalin::ResourceKey<double>("CommandBarButtonIconSize"), 24.0);
    auto bar = std::make_shared<Tovalin::Border>();
    bar->SetHeight(4);
    bar->SetVerticalAlignment(Tovalin::VerticalAlignment::Bottom);
    bar->SetCornerRadius(Tovalin::CornerRadius { 1 });
    button->SetIcon(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(CreateColorButtonIcon(bar))));
    refreshList->push_back([weak = std::weak_ptr<Tovalin::Border>(bar), &application, field] {
        if (const auto alive = weak.lock())
            alive->SetBackground(application.Settings().pointer.*field);
    });

    InkToolbarWindow* owner = &toolbar;
    Tovalin::PopupFlyoutBase* options = flyout;
    // A raw pointer is enough because the handler belongs to this very button. Capturing the
    // shared pointer would make the button keep itself alive.
    Tovalin::CommandBarButton* anchor = button.get();
    // Subscribes directly instead of through OnClick because the click changes no setting; it only
    // opens the picker. The write happens later, when the picker calls the setter, which then
    // takes a fresh copy of the record and replaces one color in it.
    button->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [owner, options, anchor, &application, field](LogicalObject&, RoutedEventArgs& args) {
            owner->OpenCustomColorFlyout(
                *anchor, options, [&application, field] { return application.Settings().pointer.*field; },
                [&application, field](Tovalin::Color color) {
                    PointerHighlightSettings record = application.Settings().pointer;
                    record.*field = color;
                    application.SetPointerHighlight(record);
                });
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    Append(button);
}

// One index ties together the preset, the label and the dot, so presets and both key tables must
// keep the same order from small to large. Rectangle and ellipse get radio buttons plus a fill
// option, while other tools get plain toggles.
void InkToolbarWindow::ToolOptionsBuilder::AddThicknessOptions()
{
    const bool shape = tool == static_cast<std::uint8_t>(InkTool::Rectangle)
        || tool == static_cast<std::uint8_t>(InkTool::Ellipse);
    static constexpr const char* ThicknessKeys[] = {
        "scrivlet.thickness.thin", "scrivlet.thickness.medium", "scrivlet.thickness.thick"
    };
    static constexpr const char* ShapeKeys[] = {
        "scrivlet.shapeRendering.thin", "scrivlet.shapeRendering.medium", "scrivlet.shapeRendering.thick"
    };
    const std::array<double, 3> presets = InkToolStyles::SizePresets(static_cast<InkTool>(tool));
    InkSessionController& controller = toolbar.m_controller;
    const std::uint8_t toolNumber = tool;
    for (std::size_t index = 0; index < presets.size(); ++index) {
        const double size = presets[index];
        auto getter = [&controller, toolNumber, shape, size] {
            const InkToolStyles& styles = controller.ToolStyles();
            // A filled shape still has a stored thickness. Without this test a filled rectangle
            // whose width equals the medium preset would show both medium and fill as chosen.
            if (shape && IsFilled(styles, toolNumber))
                return false;
            return CurrentSize(styles, toolNumber) == size;
        };
        // For a shape, choosing a size also leaves fill mode. With a filled rectangle, a click on
        // medium stores the medium width and Outline in one call, after which the medium getter is
        // true and the fill getter false.
        auto action = [toolNumber, shape, size, &controller] {
            InkToolStyles styles = controller.ToolStyles();
            SetSize(styles, toolNumber, size);
            if (shape)
                SetFilled(styles, toolNumber, false);
            controller.SetToolAndStyles(static_cast<InkTool>(toolNumber), styles);
        };
        const std::string label = toolbar.m_application.Localize(shape ? ShapeKeys[index] : ThicknessKeys[index]);
        if (shape)
            AddShapeRenderingOption(label, MakeSizeDot(index), std::move(getter), std::move(action));
        else
            AddCompactOptionToggle(label, MakeSizeDot(index), std::move(getter), std::move(action));
    }
    if (!shape)
        return;
    AddOptionSeparator();
    AddShapeRenderingOption(toolbar.m_application.Localize("scrivlet.shapeRendering.fill"),
        MakePathIcon("M3 3H21V4.5H3V3ZM3 19.5H21V21H3V19.5ZM3 4.5H4.5V19.5H3V4.5ZM19.5 4.5H21V19.5H19.5V4.5ZM7 7H17V17H7V7Z",
            24, 16),
        [&controller, toolNumber] { return IsFilled(controller.ToolStyles(), toolNumber); },
        [&controller, toolNumber] {
            InkToolStyles styles = controller.ToolStyles();
            SetFilled(styles, toolNumber, true);
            controller.SetToolAndStyles(static_cast<InkTool>(toolNumber), styles);
        });
}

void InkToolbarWindow::ToolOptionsBuilder::AddArrowOptions()
{
    InkSessionController& controller = toolbar.m_controller;
    // Capturing this is fine here because the lambda is called only while the builder exists. What
    // it leaves behind, the getter and the StyleAction result, holds just the controller, the tool
    // number and the style value.
    const auto headStyle = [this, &controller](std::string_view key, std::string_view path, InkArrowHeadStyle style) {
        AddIconOptionToggle(key, path, [&controller, style] { return controller.ToolStyles().arrowHeadStyle == style; },
            StyleAction([style](InkToolStyles& styles) { styles.arrowHeadStyle = style; }));
    };
    AddOptionSeparator();
    headStyle("scrivlet.option.open", "M4 3L21 12L4 21V17.2L13.8 12L4 6.8V3Z", InkArrowHeadStyle::Open);
    headStyle("scrivlet.option.filled", "M4 3L21 12L4 21V3Z", InkArrowHeadStyle::Filled);

    struct Placement {
        const char* key;
        const char* path;
        InkArrowHeadPlacement value;
    };
    constexpr Placement placements[] = {
        { "scrivlet.option.start", "M3 12L10 5V9H21V15H10V19L3 12Z", InkArrowHeadPlacement::Start },
        { "scrivlet.option.end", "M21 12L14 5V9H3V15H14V19L21 12Z", InkArrowHeadPlacement::End },
        { "scrivlet.option.both", "M2 12L8 6V10H16V6L22 12L16 18V14H8V18L2 12Z", InkArrowHeadPlacement::Both },
    };
    AddOptionSeparator();
    for (const Placement& placement : placements) {
        // Copied out of the table because the callbacks outlive this function and its local array.
        const InkArrowHeadPlacement value = placement.value;
        AddIconOptionToggle(
            placement.key, placement.path,
            [&controller, value] { return controller.ToolStyles().arrowHeadPlacement == value; },
            StyleAction([value](InkToolStyles& styles) { styles.arrowHeadPlacement = value; }));
    }
}

void InkToolbarWindow::ToolOptionsBuilder::AddTextOptions()
{
    InkSessionController& controller = toolbar.m_controller;
    InkApplication& application = toolbar.m_application;
    AddOptionSeparator();
    AddIconOptionToggle("scrivlet.option.bold",
        "M6.5 4H12.5C15.7 4 17.5 5.6 17.5 8.1C17.5 9.7 16.8 10.8 15.4 11.5C17.2 12 18.2 13.4 18.2 15.3C18.2 18.3 16.1 20 "
        "12.7 20H6.5Z M9.5 6.5V10.5H12.2C13.8 10.5 14.5 9.8 14.5 8.5C14.5 7.2 13.8 6.5 12.2 6.5Z M9.5 13V17.5H12.5C14.3 "
        "17.5 15.2 16.7 15.2 15.25C15.2 13.8 14.3 13 12.5 13Z",
        [&controller] { return controller.ToolStyles().textBold; },
        StyleAction([](InkToolStyles& styles) { styles.textBold = !styles.textBold; }));
    AddIconOptionToggle("scrivlet.option.italic", "M10 4H18V5.5H14.9L11.1 18.5H14V20H6V18.5H9.3L13.1 5.5H10Z",
        [&controller] { return controller.ToolStyles().textItalic; },
        StyleAction([](InkToolStyles& styles) { styles.textItalic = !styles.textItalic; }));

    // The selections are set before the handlers subscribe, so opening applies nothing.
    AddOptionSeparator();
    auto sizes = std::make_shared<Tovalin::ComboBox>();
    sizes->SetWidth(72);
    sizes->SetValue<double>(Tovalin::ComboBox::MaxDropDownHeightProperty(), 320.0);
    Tovalin::AutomationProperties::SetName(*sizes, application.Localize("scrivlet.option.fontSize"));
    // A size missing from the choices, such as 22, leaves the index at -1 and the box without a
    // selection. The stored size is then kept until the user picks an entry.
    int selectedSize = -1;
    for (std::size_t index = 0; index < FontSizeChoices.size(); ++index) {
        auto item = std::make_shared<Tovalin::ComboBoxItem>();
        item->SetContent(Tovalin::ContentValue::FromData(std::to_string(static_cast<int>(FontSizeChoices[index]))));
        sizes->AddItem(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(item)));
        if (FontSizeChoices[index] == snapshot.textFontSize)
            selectedSize = static_cast<int>(index);
    }
    sizes->SetSelectedIndex(selectedSize);
    // The handler lives in the box it points to, so the raw pointer avoids a cycle. The range
    // check drops a cleared selection of -1 before the index reaches the array.
    sizes->AddHandler(
        Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [&controller, box = sizes.get()](LogicalObject&, RoutedEventArgs& args) {
            const std::int64_t index = box->GetSelectedIndex();
            if (index >= 0 && static_cast<std::size_t>(index) < FontSizeChoices.size()) {
                InkToolStyles styles = controller.ToolStyles();
                styles.textFontSize = FontSizeChoices[static_cast<std::size_t>(index)];
                controller.SetToolAndStyles(InkTool::Text, styles);
            }
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    PinFlyoutWhileDropDownOpen(*sizes);
    Append(sizes);

    AddOptionSeparator();
    // When no family has been chosen the box shows the font manager's default, but the stored name
    // stays empty until the user selects something.
    const std::string current = snapshot.textFontFamily.empty()
        ? Tovalin::FontManager::Instance().GetDefaultFamilyName()
        : snapshot.textFontFamily;
    const std::shared_ptr<const FontFamilyList> families = FontFamiliesIncluding(current);
    auto family = std::make_shared<Tovalin::ComboBox>();
    Tovalin::AutomationProperties::SetName(*family, application.Localize("scrivlet.option.fontFamily"));
    family->SetMinWidth(180);
    family->SetValue<double>(Tovalin::ComboBox::MaxDropDownHeightProperty(), 360.0);
    int selectedFamily = -1;
    // FontFamiliesIncluding guarantees an entry whose name equals current, so a selection is
    // found. The item shows the display name, second in the pair, while matching and storing use
    // the family name, first in the pair. If a name occurs twice, the first entry wins.
    for (std::size_t index = 0; index < families->size(); ++index) {
        auto item = std::make_shared<Tovalin::ComboBoxItem>();
        item->SetContent(Tovalin::ContentValue::FromData((*families)[index].second));
        family->AddItem(Tovalin::ContentValue(std::static_pointer_cast<Tovalin::Visual>(item)));
        if (selectedFamily < 0 && (*families)[index].first == current)
            selectedFamily = static_cast<int>(index);
    }
    family->SetSelectedIndex(selectedFamily);
    // The handler keeps the same list the items were made from. The cache may later be replaced by
    // a list with a family added at the front, which moves each index by one, so looking the index
    // up in the cache could store the wrong family.
    family->AddHandler(
        Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [&controller, families, box = family.get()](LogicalObject&, RoutedEventArgs& args) {
            const std::int64_t index = box->GetSelectedIndex();
            if (index >= 0 && static_cast<std::size_t>(index) < families->size()) {
                InkToolStyles styles = controller.ToolStyles();
                styles.textFontFamily = (*families)[static_cast<std::size_t>(index)].first;
                controller.SetToolAndStyles(InkTool::Text, styles);
            }
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    PinFlyoutWhileDropDownOpen(*family);
    Append(family);
}

// Returns the cached list for the current culture, building it on first use or after a culture
// change, since the display names depend on the culture. The returned list contains the requested
// family, even if the font manager does not report it.
std::shared_ptr<const InkToolbarWindow::FontFamilyList> InkToolbarWindow::ToolOptionsBuilder::FontFamiliesIncluding(
    const std::string& family) const
{
    TextOptionsCache& cache = toolbar.m_textOptionsCache;
    Tovalin::FontManager& fonts = Tovalin::FontManager::Instance();
    const std::string culture = toolbar.m_application.Localization().CurrentCulture();
    if (cache.families == nullptr || cache.culture != culture) {
        FontFamilyList list;
        for (Tovalin::FontFamilyInfo& info : fonts.GetFontFamilies(culture))
            list.emplace_back(std::move(info.name), std::move(info.displayName));
        // std::string compares bytes as unsigned, a prefix first.
        std::sort(list.begin(), list.end(),
            [](const auto& left, const auto& right) { return std::tie(left.second, left.first) < std::tie(right.second, right.first); });
        const std::string defaultFamily = fonts.GetDefaultFamilyName();
        const auto found = std::find_if(
            list.begin(), list.end(), [&defaultFamily](const auto& entry) { return entry.first == defaultFamily; });
        // Moves the default family to the front and keeps the order of the rest: A, B, C, D with C
        // as the default becomes C, A, B, D. A default that was not reported is inserted there,
        // with its name doubling as display name.
        if (found != list.end())
            std::rotate(list.begin(), found, std::next(found));
        else
            list.emplace(list.begin(), defaultFamily, defaultFamily);
        cache.families = std::make_shared<const FontFamilyList>(std::move(list));
        cache.culture = culture;
    }
    const FontFamilyList& cached = *cache.families;
    const bool listed
        = std::any_of(cached.begin(), cached.end(), [&family](const auto& entry) { return entry.first == family; });
    // An unlisted family goes in front of a new list because the cached one is const and may still
    // be held by a selection handler. The longer list replaces the cache, so the family stays
    // listed until the culture changes: X added to Default, A, B gives X, Default, A, B.
    if (!listed) {
        FontFamilyList extended;
        extended.reserve(cached.size() + 1);
        extended.emplace_back(family, family);
        extended.insert(extended.end(), cached.begin(), cached.end());
        cache.families = std::make_shared<const FontFamilyList>(std::move(extended));
    }
    return cache.families;
}

// Ties the flyout's hover and pin state to the drop-down. Opening marks the flyout as pinned and
// hovered; closing removes the pin and then either marks it hovered again or schedules its close.
void InkToolbarWindow::ToolOptionsBuilder::PinFlyoutWhileDropDownOpen(Tovalin::ComboBox& comboBox) const
{
    if (flyout == nullptr)
        return;
    InkToolbarWindow* owner = &toolbar;
    Tovalin::PopupFlyoutBase* options = flyout;
    comboBox.AddHandler(
        Tovalin::ComboBox::DropDownOpenedEvent(),
        [owner, options](LogicalObject&, RoutedEventArgs&) {
            owner->m_pinnedFlyout = options;
            owner->MarkFlyoutHovered(options);
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    comboBox.AddHandler(
        Tovalin::ComboBox::DropDownClosedEvent(),
        [owner, options, box = &comboBox](LogicalObject&, RoutedEventArgs&) {
            // Clears the pin only if it belongs to this flyout, since another one may have taken
            // it in the meantime. The hover mark below is cleared under the same condition.
            if (owner->m_pinnedFlyout == options)
                owner->m_pinnedFlyout = nullptr;
            // With the pointer still over the box the user is still in the panel, so the flyout
            // counts as hovered and no close is scheduled.
            if (box->HasPseudoClass("pointerover")) {
                owner->MarkFlyoutHovered(options);
                return;
            }
            if (owner->m_pinnedFlyout == options)
                return;
            if (owner->m_hoveredFlyout == options)
                owner->m_hoveredFlyout = nullptr;
            owner->ScheduleFlyoutClose(options);
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
}

// The builder is a local object; the returned surface owns the controls, and their handlers carry
// what they need. InkTool::None stands for the pointer effects panel and returns before the
// drawing groups are considered.
std::shared_ptr<Tovalin::Visual> InkToolbarWindow::CreateToolOptions(std::uint8_t tool)
{
    ToolOptionsBuilder builder(*this, tool);
    if (builder.flyout != nullptr)
        LinkFlyoutSurface(*builder.surface, builder.flyout);
    const InkTool kind = static_cast<InkTool>(tool);
    if (kind == InkTool::None) {
        builder.AddPointerEffectOptions();
        return builder.surface;
    }
    // Both tests compare enum numbers, so the order of InkTool matters: a new tool gains or loses
    // these groups by its position. Text is excluded from thickness but is the last tool with
    // color.
    const bool hasThickness = kind != InkTool::Select && kind != InkTool::Text && tool <= static_cast<std::uint8_t>(InkTool::Mosaic);
    const bool hasColor = kind >= InkTool::Pen && kind <= InkTool::Text;
    if (hasThickness)
        builder.AddThicknessOptions();
    if (hasColor) {
        // The separator belongs between two groups, so it is left out when color is the first one,
        // as for Text. The arrow and text groups begin with a separator of their own.
        if (hasThickness)
            builder.AddOptionSeparator();
        builder.AddColorGroup();
    }
    if (kind == InkTool::Arrow)
        builder.AddArrowOptions();
    if (kind == InkTool::Text)
        builder.AddTextOptions();
    return builder.surface;
}

// Does nothing if the anchor or the annotations are hidden, if the tool has no flyout, or if its
// flyout is already open, so an open panel is not rebuilt under the user. Otherwise other flyouts
// are closed first, and the content is created anew so that the snapshot and check marks match the
// current styles.
void InkToolbarWindow::OpenToolOptions(std::uint8_t tool, Tovalin::Control& anchor)
{
    if (!anchor.GetIsVisible() || !m_controller.AnnotationsVisible())
        return;
    Tovalin::Flyout* flyout = ToolFlyout(tool);
    if (flyout == nullptr || flyout->GetIsOpen())
        return;
    CloseFlyoutsExcept(flyout);
    flyout->SetLightDismissScopeElement(m_root.get());
    flyout->SetContent(CreateToolOptions(tool));
    flyout->ShowAt(anchor);
}

void InkToolbarWindow::LinkFlyoutSurface(
    PointerOverAwareControl<Tovalin::Border>& surface, Tovalin::PopupFlyoutBase* flyout)
{
    // Forwards pointer enter and leave on the panel's surface to OnFlyoutPointerOver along with
    // the flyout concerned. The callback holds plain pointers to the toolbar window and the
    // flyout, so both must outlive the surface's use of it.
    surface.PointerOverChanged = [this, flyout](bool entered) { OnFlyoutPointerOver(flyout, entered, {}); };
}

} // namespace Scrivlet
