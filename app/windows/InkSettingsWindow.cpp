#include "app/windows/InkSettingsWindow.h"

#include "app/shell/InkApplication.h"
#include "app/windows/LocalizedText.h"
#include "app/windows/SecondaryForeground.h"
#include "app/windows/WindowTitleBar.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/controls/Alignment.h"
#include "tovalin/controls/Border.h"
#include "tovalin/controls/ContentControl.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Panel.h"
#include "tovalin/controls/GridDefinition.h"
#include "tovalin/controls/GridLength.h"
#include "tovalin/controls/GridSharedSizeScope.h"
#include "tovalin/controls/StackPanel.h"
#include "tovalin/controls/TextElement.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/library/buttons/ToggleButton.h"
#include "tovalin/library/buttons/ToggleSwitch.h"
#include "tovalin/library/content/ContentDialog.h"
#include "tovalin/controls/Flyout.h"
#include "tovalin/library/items/ComboBox.h"
#include "tovalin/library/items/ComboBoxItem.h"
#include "tovalin/library/items/SelectingItemsControl.h"
#include "tovalin/library/items/TabControl.h"
#include "tovalin/library/items/TabItem.h"
#include "tovalin/library/pickers/KeyGestureBox.h"
#include "tovalin/library/scrolling/ScrollViewer.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/library/content/ValidationPresenter.h"
#include "tovalin/presentation/Overlay.h"
#include "tovalin/presentation/TitleBar.h"
#include "tovalin/properties/ResourceLookupResult.h"
#include "tovalin/properties/ValueBox.h"
#include "tovalin/properties/ResourceKey.h"
#include "tovalin/text/TextBlock.h"
#include "tovalin/text/TextFormattingTypes.h"
#include "tovalin/tree/RoutedEventArgs.h"
#include "tovalin/tree/RoutingStrategies.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace Scrivlet {
namespace {

constexpr Tovalin::Size SettingsWindowMinSize { 320, 352 };
constexpr Tovalin::Size SettingsWindowMaxSize { 800, 752 };
// Border and rounding slack around the tab content that the theme's sizes do not cover.
constexpr double ShortcutGridWidthSlack = 4;

// A value from the element's styling scope, with the errors a broken theme gives.
template <typename T>
T FindScopedResource(Tovalin::StyledObject& element, std::string_view name)
{
    Tovalin::ValueBox value;
    const Tovalin::ResourceLookupStatus status
        = element.TryFindResource(Tovalin::ResourceKey<>(name), &typeid(T), value);
    switch (status) {
    case Tovalin::ResourceLookupStatus::NotFound:
        throw std::out_of_range("Resource was not found in the active styling scope.");
    case Tovalin::ResourceLookupStatus::TypeMismatch:
        throw std::bad_cast();
    case Tovalin::ResourceLookupStatus::Found:
        break;
    }
    if (value.IsEmpty())
        throw std::logic_error("A resource lookup without a value was accessed.");
    return value.Unbox<T>();
}

// The label on the left, taking what the control on the right leaves.
std::shared_ptr<Tovalin::Grid> MakeTwoColumnRow(
    std::shared_ptr<Tovalin::Visual> label, std::shared_ptr<Tovalin::Visual> control)
{
    auto row = std::make_shared<Tovalin::Grid>();
    row->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    row->AddColumnDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    Tovalin::Grid::SetColumn(*label, 0);
    Tovalin::Grid::SetColumn(*control, 1);
    row->AddChild(std::move(label));
    row->AddChild(std::move(control));
    return row;
}

} // namespace

InkSettingsWindow::InkSettingsWindow(InkApplication& application)
    : m_application(application)
{
    for (auto& box : m_controls.globalHotKeyBoxes)
        box = std::make_shared<Tovalin::KeyGestureBox>();
    for (auto& box : m_controls.annotationHotKeyBoxes)
        box = std::make_shared<Tovalin::KeyGestureBox>();

    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));

    m_controls.startupMessageText = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*m_controls.startupMessageText, 12);
    m_controls.startupMessageText->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    SetSecondaryForeground(*m_controls.startupMessageText);
    m_controls.startupMessageText->SetIsVisible(false);
    m_flowDirectionElements.push_back(m_controls.startupMessageText);

    // No cancel button: Esc, unhandled, closes a dialog-kind window.
    SetKind(Tovalin::WindowKind::Dialog);
    SetContentProvidesTitleBar(true);
    SetModality(Tovalin::WindowModality::Modeless);
    SetStartupLocation(Tovalin::WindowStartupLocation::CenterPrimaryDisplay);
    SetShowInTaskbar(true);
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetMinSize(SettingsWindowMinSize);
    SetMaxSize(SettingsWindowMaxSize);

    BuildFrame();
    RefreshPage();
    ApplyFlowDirection();
    SubscribeWindowSignals();
    HookChangeHandlers();
    FitWidthToShortcuts();
    SetFitToContent(Tovalin::FitHeight);
}

InkSettingsWindow::~InkSettingsWindow()
{
    m_closedSubscription.Reset();
    if (m_installConfirmDialog) {
        m_installConfirmClosed.Reset();
        m_installConfirmDialog->Hide();
        m_installConfirmDialog.reset();
    }
    m_noticeHideTimer.Reset();
    if (m_controls.upToDateNotice && m_controls.upToDateNotice->GetIsOpen())
        CloseOverlay(*m_controls.upToDateNotice, false);
    if (m_customAccentFlyout) {
        m_customAccentFlyoutClosed.Reset();
        m_customAccentFlyout->Hide(false);
        m_customAccentFlyout.reset();
    }
    m_updateSubscription.Reset();
    m_routedEventSubscriptions.clear();
    m_hotKeyBoxSubscriptions.clear();
    // A box that was recording suspended the global hot keys.
    m_application.SetHotKeyCaptureActive(false);
    m_cultureSubscription.Reset();
    m_flowDirectionElements.clear();
    m_controls = {};
}

InkSettingsWindow::Tab InkSettingsWindow::SelectedTab() const
{
    const int index = m_controls.tabControl ? m_controls.tabControl->GetSelectedIndex() : 0;
    return index < 0 ? Tab::General : static_cast<Tab>(index);
}

void InkSettingsWindow::SelectTab(Tab tab)
{
    m_controls.tabControl->SetSelectedIndex(static_cast<int>(tab));
}

void InkSettingsWindow::BuildFrame()
{
    m_root = std::make_shared<Tovalin::Grid>();
    m_root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    m_root->AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Star(1)));
    m_titleBar = CreateWindowTitleBar();
    Tovalin::Grid::SetRow(*m_titleBar, 0);
    m_root->AddChild(m_titleBar);

    std::shared_ptr<Tovalin::StackPanel> general = BuildGeneralPage();
    std::shared_ptr<Tovalin::StackPanel> appearance = BuildAppearancePage();
    std::shared_ptr<Tovalin::StackPanel> toolbar = BuildToolbarPage();
    std::shared_ptr<Tovalin::StackPanel> shortcuts = BuildShortcutsPage();
    std::shared_ptr<Tovalin::StackPanel> about = BuildAboutPage();
    std::shared_ptr<Tovalin::StackPanel> help = BuildHelpPage();

    m_controls.tabControl = std::make_shared<Tovalin::TabControl>();
    AddSettingsPage("scrivlet.settings.general", std::move(general));
    AddSettingsPage("scrivlet.settings.appearance", std::move(appearance));
    AddSettingsPage("scrivlet.settings.toolbar", std::move(toolbar));
    std::shared_ptr<Tovalin::TabItem> shortcutsTab = AddSettingsPage("scrivlet.settings.hotkeys", std::move(shortcuts));
    if (auto* viewer = dynamic_cast<Tovalin::ScrollViewer*>(shortcutsTab->GetContentElement().get()))
        viewer->SetVerticalScrollBarVisibility(Tovalin::ScrollBarVisibility::Visible);
    m_controls.aboutTab = AddSettingsPage("scrivlet.settings.about", std::move(about));
    m_controls.helpTab = AddSettingsPage("scrivlet.help.title", std::move(help));

    HookRoutedEvent(*m_controls.tabControl, Tovalin::SelectingItemsControl::SelectionChangedEvent(),
        [this](Tovalin::RoutedEventArgs& args) {
            if (args.GetSource() == m_controls.tabControl.get())
                OnTabSelectionChanged();
        });
    Tovalin::Grid::SetRow(*m_controls.tabControl, 1);
    m_root->AddChild(m_controls.tabControl);
    SetTitleBar(m_titleBar);
    SetContentElement(m_root);
    m_routedEventSubscriptions.push_back(SubscribeHandler(
        Tovalin::Control::KeyDownEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) { TurnPageFromOutsideTabs(args); }, nullptr,
        Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false));
}

// The tab control turns its pages on Ctrl+Tab and Ctrl+Shift+Tab while the
// keyboard is within it. In a window just opened nothing has the keyboard yet,
// and the title bar's buttons are outside the tabs: from there the key is
// handed to the tab control, so that it turns the page at once instead of
// moving the focus into the tab row as Tab does.
void InkSettingsWindow::TurnPageFromOutsideTabs(Tovalin::RoutedEventArgs& args)
{
    const auto& key = static_cast<const Tovalin::KeyboardEventArgs&>(args);
    const Tovalin::KeyModifiers modifiers = key.GetModifiers();
    if (key.GetKey() != Tovalin::Key::Tab
        || (modifiers != Tovalin::KeyModifier::Control
            && modifiers != (Tovalin::KeyModifier::Control | Tovalin::KeyModifier::Shift)))
        return;
    const std::shared_ptr<Tovalin::TabControl> tabs = m_controls.tabControl;
    if (!tabs || Tovalin::Visual::IsVisualAncestorOrSelf(tabs.get(), dynamic_cast<Tovalin::Visual*>(args.GetSource())))
        return;
    Tovalin::KeyboardEventArgs forwarded(key.GetKey(), key.GetPhysicalKey(), modifiers, key.IsRepeat(), {},
        key.GetModifierRoles());
    tabs->RaiseEvent(Tovalin::Control::KeyDownEvent(), forwarded);
    if (forwarded.IsHandled())
        args.SetHandled();
}

void InkSettingsWindow::SubscribeWindowSignals()
{
    m_cultureSubscription = m_application.SubscribeCultureChanged([this] { OnCultureChanged(); });
    if (m_application.HasUpdateCoordinator()) {
        m_updateSubscription = m_application.GetUpdateCoordinator().SubscribeState(
            [this](const ScrivletUpdate::State&) { RefreshUpdateSection(); });
    }
    RefreshUpdateSection();
    m_closedSubscription
        = SubscribeClosed([this](Tovalin::Window&, const Tovalin::WindowClosedEventArgs&) { OnClosed(); });
}

void InkSettingsWindow::HookSwitch(Tovalin::ToggleSwitch& toggle, bool InkSettings::*field)
{
    for (const bool checked : { true, false }) {
        HookRoutedEvent(toggle,
            checked ? Tovalin::ToggleButton::CheckedEvent() : Tovalin::ToggleButton::UncheckedEvent(),
            [this, field, checked](Tovalin::RoutedEventArgs&) {
                if (m_refreshing)
                    return;
                ApplyEdited([field, checked](InkSettings& settings) { settings.*field = checked; });
            });
    }
}

void InkSettingsWindow::ApplyFlowDirection()
{
    const Tovalin::FlowDirection direction = m_application.IsRightToLeft() ? Tovalin::FlowDirection::RightToLeft
                                                                           : Tovalin::FlowDirection::LeftToRight;
    for (const std::shared_ptr<Tovalin::TextBlock>& element : m_flowDirectionElements)
        element->SetFlowDirection(direction);
}

void InkSettingsWindow::FitWidthToShortcuts()
{
    const double unbounded = std::numeric_limits<double>::infinity();
    m_controls.shortcutGrid->Measure({ unbounded, unbounded });
    const double gridWidth = m_controls.shortcutGrid->GetDesiredSize().width;
    Tovalin::TabControl& tabs = *m_controls.tabControl;
    const auto padding = FindScopedResource<Tovalin::Thickness>(tabs, "TabControlPadding");
    const auto margin = FindScopedResource<Tovalin::Thickness>(tabs, "TabControlContentMargin");
    const auto scrollBar = FindScopedResource<double>(tabs, "ScrollBarExpandedSize");
    const double width = std::ceil(gridWidth + ShortcutGridWidthSlack + padding.left + padding.right + margin.left
        + margin.right + scrollBar);
    SetClientSize({ width, GetClientContentSize().height });
}

// ---- building blocks ----

std::shared_ptr<Tovalin::TextBlock> InkSettingsWindow::MakeSettingLabel(std::string_view key)
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*text, 13);
    text->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    BindLocalizedText(*text, Tovalin::TextBlock::TextProperty(), MakeLocalizedText(std::string(key)));
    m_flowDirectionElements.push_back(text);
    return text;
}

std::shared_ptr<Tovalin::TextBlock> InkSettingsWindow::MakeSettingHint(std::string_view key)
{
    auto text = std::make_shared<Tovalin::TextBlock>();
    Tovalin::TextElement::SetFontSize(*text, 12);
    text->SetTextWrapping(Tovalin::TextWrapping::Wrap);
    SetSecondaryForeground(*text);
    BindLocalizedText(*text, Tovalin::TextBlock::TextProperty(), MakeLocalizedText(std::string(key)));
    m_flowDirectionElements.push_back(text);
    return text;
}

std::shared_ptr<Tovalin::Grid> InkSettingsWindow::MakeSettingRow(
    std::shared_ptr<Tovalin::Visual> label, std::shared_ptr<Tovalin::Visual> control)
{
    // A screen reader names the setting's control by the row's label: the label itself, or the first text
    // of a label panel; a control labelled already keeps its label.
    auto* labelled = dynamic_cast<Tovalin::Control*>(control.get());
    if (labelled != nullptr && Tovalin::AutomationProperties::GetLabeledBy(*labelled) == nullptr) {
        Tovalin::Control* text = dynamic_cast<Tovalin::TextBlock*>(label.get());
        if (const auto* panel = dynamic_cast<const Tovalin::Panel*>(label.get()); panel != nullptr) {
            for (std::size_t i = 0; i < panel->GetChildCount() && text == nullptr; ++i)
                text = dynamic_cast<Tovalin::TextBlock*>(panel->GetChildAt(i).get());
        }
        if (text != nullptr)
            Tovalin::AutomationProperties::SetLabeledBy(*labelled, text);
    }
    return MakeTwoColumnRow(std::move(label), std::move(control));
}

std::shared_ptr<Tovalin::Grid> InkSettingsWindow::MakeActionRow(std::shared_ptr<Tovalin::Visual> content,
    std::shared_ptr<Tovalin::Visual> control, const std::shared_ptr<Tovalin::GridSharedSizeScope>& scope)
{
    if (auto* stretching = dynamic_cast<Tovalin::Control*>(control.get()))
        stretching->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
    // The action's control shows its own text, which is its name.
    std::shared_ptr<Tovalin::Grid> row = MakeTwoColumnRow(std::move(content), std::move(control));
    Tovalin::GridDefinition action(Tovalin::GridLength::Auto());
    action.SetSharedSizeGroup("action");
    row->SetColumnDefinition(1, std::move(action));
    row->SetSharedSizeScope(scope);
    return row;
}

void InkSettingsWindow::AddComboBoxItem(Tovalin::ComboBox& combo, std::string_view key)
{
    auto item = std::make_shared<Tovalin::ComboBoxItem>();
    BindLocalizedText(*item, Tovalin::ContentControl::ContentProperty(), MakeLocalizedText(std::string(key)));
    combo.AddItem(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(std::move(item))));
}

std::shared_ptr<Tovalin::ScrollViewer> InkSettingsWindow::WrapSettingsPage(std::shared_ptr<Tovalin::Visual> page)
{
    auto panel = std::make_shared<Tovalin::StackPanel>();
    panel->SetSpacing(12);
    panel->SetMargin({ 0, 0, 0, 4 });
    panel->AddChild(std::move(page));
    auto viewer = std::make_shared<Tovalin::ScrollViewer>();
    viewer->SetContentElement(std::move(panel));
    return viewer;
}

std::shared_ptr<Tovalin::TabItem> InkSettingsWindow::AddSettingsPage(
    std::string_view headerKey, std::shared_ptr<Tovalin::Visual> page)
{
    auto header = std::make_shared<Tovalin::TextBlock>();
    BindLocalizedText(*header, Tovalin::TextBlock::TextProperty(), MakeLocalizedText(std::string(headerKey)));
    m_flowDirectionElements.push_back(header);
    auto tab = std::make_shared<Tovalin::TabItem>();
    tab->SetHeader(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(std::move(header))));
    tab->SetContentElement(WrapSettingsPage(std::move(page)));
    m_controls.tabControl->AddItem(Tovalin::ContentValue(std::shared_ptr<Tovalin::Visual>(tab)));
    return tab;
}

std::shared_ptr<Tovalin::ValidationPresenter> InkSettingsWindow::MakeShortcutCell(
    std::shared_ptr<Tovalin::KeyGestureBox> box)
{
    auto cell = std::make_shared<Tovalin::ValidationPresenter>();
    cell->SetContentElement(std::move(box));
    return cell;
}

void InkSettingsWindow::AddShortcutTableRow(std::shared_ptr<Tovalin::Visual> label,
    std::shared_ptr<Tovalin::Visual> annotation, std::shared_ptr<Tovalin::Visual> global)
{
    Tovalin::Grid& grid = *m_controls.shortcutGrid;
    const int row = static_cast<int>(m_shortcutRowCount);
    grid.AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    if (row > 0) {
        // Command rows are at least as high as their shortcut boxes.
        if (auto* labelControl = dynamic_cast<Tovalin::Control*>(label.get()))
            labelControl->SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
        auto frame = std::make_shared<Tovalin::Border>();
        frame->SetMinHeight(32);
        frame->SetChild(std::move(label));
        label = std::move(frame);
    }
    const std::pair<std::shared_ptr<Tovalin::Visual>, int> cells[] = {
        { std::move(label), 0 },
        { std::move(annotation), 2 },
        { std::move(global), 4 },
    };
    for (const auto& [cell, column] : cells) {
        if (auto* control = dynamic_cast<Tovalin::Control*>(cell.get()))
            control->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
        Tovalin::Grid::SetRow(*cell, row);
        Tovalin::Grid::SetColumn(*cell, column);
        grid.AddChild(cell);
    }
    ++m_shortcutRowCount;
}

void InkSettingsWindow::AddHelpTableRow(std::shared_ptr<Tovalin::Visual> label,
    std::shared_ptr<Tovalin::Visual> annotation, std::shared_ptr<Tovalin::Visual> global)
{
    Tovalin::Grid& grid = *m_controls.helpGrid;
    const int row = static_cast<int>(m_helpRowCount);
    grid.AddRowDefinition(Tovalin::GridDefinition(Tovalin::GridLength::Auto()));
    int column = 0;
    for (std::shared_ptr<Tovalin::Visual>* cell : { &label, &annotation, &global }) {
        Tovalin::Grid::SetRow(**cell, row);
        Tovalin::Grid::SetColumn(**cell, column++);
        grid.AddChild(std::move(*cell));
    }
    ++m_helpRowCount;
}

void InkSettingsWindow::HookRoutedEvent(Tovalin::LogicalObject& element, const Tovalin::RoutedEventBase* routedEvent,
    std::function<void(Tovalin::RoutedEventArgs&)> handler)
{
    m_routedEventSubscriptions.push_back(element.SubscribeHandler(
        routedEvent,
        [handler = std::move(handler)](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            handler(args);
            args.SetHandled();
        },
        nullptr, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false));
}

} // namespace Scrivlet
