/*
 * Builds and runs a floating, undecorated toolbar window for drawing tools. The constructor makes
 * the buttons, their flyouts and the handlers, puts them in one panel, then applies orientation,
 * texts and state. Clicks go to the session controller or the application, and the Refresh methods
 * read the result back into the buttons. Flyouts open on click or hover; the hovered, pinned and
 * pending-close pointers decide when they close, and CloseFlyout clears all three. Any change of
 * content refits the window and, once a platform window exists, places it again, by clamping or by
 * default position depending on m_userPositioned.
 */
#include "app/toolbar/InkToolbarWindow.h"

#include "app/toolbar/BrandMark.h"
#include "app/toolbar/GestureFormatting.h"
#include "app/shell/InkApplication.h"
#include "app/session/InkSessionController.h"
#include "app/toolbar/InkToolButtonTheme.h"
#include "app/toolbar/InkToolbarIcons.h"

#include "tovalin/controls/AutomationProperties.h"
#include "tovalin/properties/ContentValue.h"
#include "tovalin/platform/CornerRadius.h"
#include "tovalin/controls/Grid.h"
#include "tovalin/controls/Orientation.h"
#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/platform/Thickness.h"
#include "tovalin/controls/ToolTip.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/controls/Popup.h"
#include "tovalin/controls/PopupPlacement.h"
#include "tovalin/properties/ValueSource.h"
#include "tovalin/controls/Cursor.h"
#include "tovalin/rendering/PathIcon.h"
#include "tovalin/services/LocalizationManager.h"
#include "tovalin/styling/ControlTheme.h"
#include "tovalin/properties/ResourceKey.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Scrivlet {
namespace {

constexpr double ToolbarButtonSize = 32;
constexpr int ToolbarTipDelayMs = 500;
constexpr std::int32_t MoveCursorId = 7;
constexpr double ToolbarBottomGap = 28;
// Least distance from the top of the work area when a short screen leaves no room for the bottom
// gap.
constexpr double ToolbarTopMinimum = 16;
// A clamp that moves the toolbar by no more than this on both axes is not applied.
constexpr double ToolbarMoveTolerance = 0.5;
constexpr double FlyoutGap = 6;
constexpr auto ToolbarTransparentLevel = static_cast<Tovalin::WindowTransparencyLevel>(1);
// Command number of the board button, handed to Shortcut wherever its caption is written.
constexpr std::uint8_t BoardAction = 15;
// Item icon index of the whiteboard; the item icons have their own numbering, apart from the
// command numbers.
constexpr std::size_t WhiteboardItemIcon = 11;

struct ToolButtonRow {
    // Automation name and first tooltip.
    std::string_view key;
    // Caption key of the text refresh, which may carry a hint the name does not.
    std::string_view captionKey;
    double iconSize;
    // Command number handed to Shortcut for the tooltip hint. It is not the row index: the pen is
    // row 2 but action 5.
    std::uint8_t action;
};

// The row index is the tool number: the click handler casts it to InkTool, and RefreshTexts and
// RefreshState index the buttons with it. Rows must therefore stay in InkTool order, and moving
// one also breaks the fixed index 1 used for select.
constexpr std::array<ToolButtonRow, InkToolbarWindow::ToolCount> ToolButtonRows { {
    { "scrivlet.tool.mouse", "scrivlet.tool.mouse", 16, 1 },
    { "scrivlet.tool.select", "scrivlet.tool.selectHint", 16, 4 },
    { "scrivlet.tool.pen", "scrivlet.tool.pen", 18, 5 },
    { "scrivlet.tool.highlighter", "scrivlet.tool.highlighter", 18, 6 },
    { "scrivlet.tool.line", "scrivlet.tool.line", 16, 7 },
    { "scrivlet.tool.arrow", "scrivlet.tool.arrow", 16, 8 },
    { "scrivlet.tool.rectangle", "scrivlet.tool.rectangle", 16, 9 },
    { "scrivlet.tool.ellipse", "scrivlet.tool.ellipse", 16, 10 },
    { "scrivlet.tool.text", "scrivlet.tool.text", 16, 11 },
    { "scrivlet.tool.eraserHint", "scrivlet.tool.eraserHint", 16, 12 },
    { "scrivlet.tool.mosaic", "scrivlet.tool.mosaic", 16, 13 },
} };

// Tool 2, for example, reads item icon 1. Tool 0 is split off first because subtracting one from
// an unsigned zero would wrap to a huge index.
std::string_view ToolIconData(std::size_t tool)
{
    // The other tools share the settings window's item icons, which start at select.
    return tool == 0 ? MouseIconData : ToolbarItemIconData(tool - 1);
}

// The padding is cleared so that the whole fixed square is left for the icon.
void SetCompactButton(Tovalin::TemplatedControl& button)
{
    button.SetPadding(Tovalin::Thickness(0));
    InkToolbarWindow::SetButtonSize(button);
}

// Refers to the brush by resource name instead of holding a brush object, so the lookup stays with
// the resource system.
void SetToolbarResource(Tovalin::Border& border, const Tovalin::StyledProperty<std::shared_ptr<Tovalin::Brush>>& property,
    const char* name)
{
    border.SetResourceReference(property, Tovalin::NamedResourceReference { name, 1 }, Tovalin::ValueSource::Local);
}

// Gives false for an event that is not a pointer event as well as for the other mouse buttons, so
// callers may pass any routed event.
bool IsPrimaryPress(const Tovalin::RoutedEventArgs& args)
{
    const auto* pointer = dynamic_cast<const Tovalin::PointerEventArgs*>(&args);
    return pointer != nullptr && pointer->GetButton() == Tovalin::PointerButton::Left;
}

} // namespace

// The order matters here. Tool buttons come before the flyouts attached to them, and the panel is
// filled only when every button exists. The orientation and refresh calls at the end walk all of
// these, so a new button has to be created before them.
InkToolbarWindow::InkToolbarWindow(InkApplication& application, InkSessionController& controller)
    : m_application(application)
    , m_controller(controller)
{
    using Tovalin::LogicalObject;
    using Tovalin::RoutedEventArgs;
    using Tovalin::RoutingStrategies;
    const RoutingStrategies directAndBubble = RoutingStrategies::Direct | RoutingStrategies::Bubble;

    SetTitle(m_application.Localize("scrivlet.app.name"));
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));
    SetKind(Tovalin::WindowKind::Tool);
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetShowInTaskbar(false);
    SetDesktopOverlay(true);
    // The platform never activates the toolbar by itself; each press does, through the controller.
    SetActivatable(false);
    // The window follows the size of its content, so hiding buttons or turning the bar also
    // changes the window's size.
    SetFitToContent(Tovalin::FitWidth | Tovalin::FitHeight);
    SetDecorations(Tovalin::WindowDecorations::None);
    SetTransparencyLevels({ ToolbarTransparentLevel });
    // With no background brush on the window, only the rounded m_root border inside it is painted.
    SetBackground(std::shared_ptr<Tovalin::Brush> {});

    m_panel = std::make_shared<Tovalin::StackPanel>();
    m_panel->SetOrientation(Tovalin::Orientation::Horizontal);
    m_panel->SetSpacing(2);

    m_dragHandle = std::make_shared<Tovalin::Border>();
    SetButtonSize(*m_dragHandle);
    m_dragHandle->SetCornerRadius(Tovalin::CornerRadius(8));
    m_dragHandle->SetCursor(Tovalin::Cursor::FromStandard(MoveCursorId));
    m_dragHandle->SetChild(CreateBrandMark(24));
    {
        const std::string text = m_application.Localize("scrivlet.tool.drag");
        Tovalin::AutomationProperties::SetName(*m_dragHandle, text);
        Tovalin::ToolTip::SetTip(*m_dragHandle, Tovalin::ContentValue::FromData(text));
    }
    m_dragHandle->AddHandler(
        Tovalin::Visual::PointerPressedEvent(), [this](LogicalObject&, RoutedEventArgs& args) { BeginDrag(args); }, this,
        directAndBubble, false);
    // Moving over a control without a flyout closes the open ones at once, without the delay used
    // when the pointer leaves a flyout's own button.
    m_dragHandle->AddHandler(
        Tovalin::Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs&) { CloseFlyoutsExcept(nullptr); }, this, RoutingStrategies::Bubble,
        true);

    m_updateBadge = std::make_shared<Tovalin::CommandBarButton>();
    m_updateBadge->SetIsCompact(true);
    m_updateBadge->SetLabel({});
    SetCompactButton(*m_updateBadge);
    {
        auto icon = std::make_shared<Tovalin::Grid>();
        icon->SetWidth(20);
        icon->SetHeight(20);
        icon->AddChild(MakePathIcon(UpdateIconData, 24, 16));
        auto dot = std::make_shared<Tovalin::Border>();
        dot->SetWidth(7);
        dot->SetHeight(7);
        dot->SetHorizontalAlignment(Tovalin::HorizontalAlignment::Right);
        dot->SetVerticalAlignment(Tovalin::VerticalAlignment::Top);
        dot->SetCornerRadius(Tovalin::CornerRadius(3.5));
        SetToolbarResource(*dot, Tovalin::Border::BackgroundProperty(), "AccentFillColorDefaultBrush");
        icon->AddChild(dot);
        m_updateBadge->SetIcon(Tovalin::ContentValue(icon));
    }
    m_updateFlyout = CreateToolbarFlyout();
    m_updateBadge->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            // Hidden directly and not through CloseFlyout, which would also throw away the
            // prompt's content.
            if (m_updateFlyout->IsOpen())
                m_updateFlyout->Hide(false);
            m_application.ShowUpdateSettings();
            args.SetHandled();
        },
        this, directAndBubble, false);
    m_updateBadge->AddHandler(
        Tovalin::Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs&) { CloseFlyoutsExcept(m_updateFlyout.get()); }, this,
        RoutingStrategies::Bubble, true);

    for (std::size_t tool = 0; tool < ToolCount; ++tool) {
        const ToolButtonRow& row = ToolButtonRows[tool];
        m_toolButtons[tool] = CreateToolButton(static_cast<std::uint8_t>(tool), ToolIconData(tool), row.key, row.iconSize);
    }
    Tovalin::ToolTip::SetTip(
        *m_toolButtons[1], Tovalin::ContentValue::FromData(m_application.Localize("scrivlet.tool.selectHint")));
    // Select is left out, so ToolFlyout gives null for it, and its hover handler takes that as the
    // sign to close the other flyouts.
    for (std::size_t tool = 0; tool < ToolCount; ++tool) {
        if (tool != static_cast<std::size_t>(InkTool::Select))
            AttachToolFlyout(static_cast<std::uint8_t>(tool));
    }

    m_fadeButton = MakePointerOverAwareCommandBarButton();
    m_fadeButton->SetIsCompact(true);
    m_fadeButton->SetLabel({});
    SetCompactButton(*m_fadeButton);
    m_fadeFlyout = CreateToolbarFlyout();
    m_fadeButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            // The mode moves on before the menu opens, so the menu is opened with the new mode
            // already in force.
            m_controller.CycleFadeMode();
            OpenFadeMenu(*m_fadeButton);
            args.SetHandled();
        },
        this, directAndBubble, false);
    m_fadeButton->PointerOverChanged = [this](bool entered) {
        OnFlyoutPointerOver(m_fadeFlyout.get(), entered, [this] { OpenFadeMenu(*m_fadeButton); });
    };

    m_boardButton = MakePointerOverAwareCommandBarToggleButton();
    m_boardButton->SetIsCompact(true);
    m_boardButton->SetLabel({});
    SetCompactButton(*m_boardButton);
    m_boardButton->SetIcon(Tovalin::ContentValue(MakeToolbarItemIcon(WhiteboardItemIcon)));
    // The caption is only a starting value: RefreshState rewrites it, since the text depends on
    // whether the whiteboard or the blackboard is meant.
    ApplyCaption(*m_boardButton, "scrivlet.tool.whiteboard", Shortcut(BoardAction));
    m_boardFlyout = CreateToolbarFlyout();
    m_boardButton->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            OnBoardButtonClick();
            args.SetHandled();
        },
        this, directAndBubble, false);
    // Hovering opens the menu without touching the board mode; only a click changes the mode.
    m_boardButton->PointerOverChanged = [this](bool entered) {
        OnFlyoutPointerOver(m_boardFlyout.get(), entered, [this] { OpenBoardMenu(*m_boardButton); });
    };

    m_undoButton = CreateCommandButton(ToolbarItemIconData(12), "scrivlet.tool.undo", [this] { m_controller.Undo(); });
    m_redoButton = CreateCommandButton(ToolbarItemIconData(13), "scrivlet.tool.redo", [this] { m_controller.Redo(); });

    m_visibilityToggle = std::make_shared<Tovalin::CommandBarToggleButton>();
    m_visibilityToggle->SetIsCompact(true);
    m_visibilityToggle->SetLabel({});
    SetCompactButton(*m_visibilityToggle);
    m_visibilityToggle->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            m_controller.ToggleAnnotationsVisible();
            args.SetHandled();
        },
        this, directAndBubble, false);
    m_visibilityToggle->AddHandler(
        Tovalin::Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs&) { CloseFlyoutsExcept(nullptr); }, this, RoutingStrategies::Bubble,
        true);
    m_clearButton
        = CreateCommandButton(ToolbarItemIconData(14), "scrivlet.tool.clear", [this] { m_controller.ClearAll(); });

    // The panel: grip, update badge and eye first, then the tool, fade, board and history groups.
    std::size_t hideable = 0;
    // The slot a button gets here is its index in settings.hiddenToolbarItems, so the order of
    // these calls is tied to the settings: the tools from select on, then fade, board, undo, redo
    // and clear. A call inserted in the middle would shift the saved choices of the buttons after
    // it. The slots hold raw pointers, while the panel and the members keep the buttons alive.
    auto addHideable = [&](const std::shared_ptr<Tovalin::Control>& control) {
        m_panel->AddChild(control);
        m_hideableButtons[hideable++] = control.get();
    };
    m_panel->AddChild(m_dragHandle);
    m_panel->AddChild(m_updateBadge);
    m_panel->AddChild(m_visibilityToggle);
    m_panel->AddChild(CreateSeparator());
    // The mouse tool is added without a slot, so the settings cannot hide it; it disappears only
    // together with the annotations.
    m_panel->AddChild(m_toolButtons[0]);
    for (std::size_t tool = 1; tool < ToolCount; ++tool)
        addHideable(m_toolButtons[tool]);
    m_panel->AddChild(CreateSeparator());
    addHideable(m_fadeButton);
    m_panel->AddChild(CreateSeparator());
    addHideable(m_boardButton);
    m_panel->AddChild(CreateSeparator());
    addHideable(m_undoButton);
    addHideable(m_redoButton);
    addHideable(m_clearButton);

    m_root = std::make_shared<Tovalin::Border>();
    m_root->SetPadding(Tovalin::Thickness(6, 4, 6, 4));
    m_root->SetCornerRadius(Tovalin::CornerRadius(8));
    m_root->SetBorderThickness(Tovalin::Thickness(1));
    SetToolbarResource(*m_root, Tovalin::Border::BackgroundProperty(), "AcrylicBackgroundFillColorDefaultBrush");
    SetToolbarResource(*m_root, Tovalin::Border::BorderBrushProperty(), "ControlStrokeColorSecondary");
    m_root->SetChild(m_panel);
    // Bare parts of the bar, such as its padding, drag the window just as the grip does.
    m_root->AddHandler(
        Tovalin::Visual::PointerPressedEvent(),
        [this](LogicalObject&, RoutedEventArgs& args) {
            // A press that a button let through is still the button's: it never starts a drag.
            if (!args.GetSourceLifetime().expired() && dynamic_cast<Tovalin::ButtonBase*>(args.GetSource()) != nullptr)
                return;
            BeginDrag(args);
        },
        this, directAndBubble, false);
    SetContent(Tovalin::ContentValue(m_root));

    m_closingSubscription
        = SubscribeClosing([this](Tovalin::Window&, Tovalin::WindowClosingEventArgs& args) { OnClosing(args); });
    AddHandler(
        Tovalin::Control::KeyDownEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(args); }, this,
        directAndBubble, false);
    // Tunnelling runs this on the way down, so the window is activated before a button or the drag
    // code handles the press.
    AddHandler(
        Tovalin::Visual::PointerPressedEvent(),
        [this](LogicalObject&, RoutedEventArgs&) { m_controller.ActivateAppWindow(*this); }, this,
        RoutingStrategies::Tunnel, true);

    // Orientation comes after the panel, the root and the flyouts, because it sets values on all
    // of them. No platform window is needed yet: placement is skipped while HasLivePlatformWindow
    // is false.
    ApplyOrientation(static_cast<int>(m_application.Settings().toolbarOrientation));
    RefreshTexts();
    RefreshState();
}

// Takes down the colour editor first, then the platform window, then the pending timer and the
// flyout pointers. OnCustomColorFlyoutClosed would normally report the flyout as closed, so that
// part of its work is repeated here by hand.
InkToolbarWindow::~InkToolbarWindow()
{
    // Released before the Hide below, so that hiding the editor does not call back into a window
    // that is being destroyed.
    m_customColorClosed.Reset();
    if (m_customColorFlyout != nullptr) {
        m_customColorFlyout->Hide(false);
        m_customColorFlyout.reset();
    }
    m_colorChanged.Reset();
    // A set owner means the application still counts a toolbar flyout as open; without this call
    // that flag would outlive the toolbar.
    if (m_customColorOwner != nullptr) {
        m_application.SetToolbarFlyoutOpen(false);
        m_customColorOwner = nullptr;
    }
    // An exception leaving a destructor would end the program, so a failure in the release is
    // swallowed here.
    try {
        ReleasePlatformResources();
    } catch (...) {
        // The window goes either way; the base destructor releases what is left.
    }
    // The timer's callback holds a plain this pointer, so it must not be left waiting after the
    // window is gone.
    m_pendingCloseTimer.Reset();
    m_hoveredFlyout = nullptr;
    m_pinnedFlyout = nullptr;
    m_pendingCloseFlyout = nullptr;
}

// ---- window core ----

void InkToolbarWindow::SetButtonSize(Tovalin::Control& control)
{
    // Minimum and maximum are set along with the size, so that limits from a theme or a stretching
    // layout cannot change the square.
    control.SetMinWidth(ToolbarButtonSize);
    control.SetMinHeight(ToolbarButtonSize);
    control.SetMaxWidth(ToolbarButtonSize);
    control.SetMaxHeight(ToolbarButtonSize);
    control.SetWidth(ToolbarButtonSize);
    control.SetHeight(ToolbarButtonSize);
}

// Built on first use and then shared by all the tool buttons, so changing the returned theme would
// affect each of them.
std::shared_ptr<Tovalin::ControlTheme> InkToolbarWindow::ToolButtonTheme()
{
    if (m_toolButtonTheme == nullptr)
        m_toolButtonTheme = BuildToolButtonTheme();
    return m_toolButtonTheme;
}

// Looks up with find so that asking for a tool without a flyout adds no empty entry. The pointer
// returned is still owned by the map.
Tovalin::Flyout* InkToolbarWindow::ToolFlyout(std::uint8_t tool) const
{
    auto found = m_toolFlyouts.find(tool);
    return found != m_toolFlyouts.end() ? found->second.get() : nullptr;
}

// Sets the accessible name to the plain text and the tooltip to the text plus its key hints. The
// low byte of shortcut is the command index and a nonzero high byte says that there is one: 0x0105
// looks up command 5, while 0x0005 adds no hint. The annotation key comes before the global key,
// each in its own brackets, and a gesture that formats to nothing is left out.
void InkToolbarWindow::ApplyCaption(Tovalin::Control& control, std::string_view key, std::uint16_t shortcut)
{
    const std::string text = m_application.Localize(key);
    Tovalin::AutomationProperties::SetName(control, text);
    std::string tip = text;
    const std::size_t command = shortcut & 0xFFu;
    // The index is checked against InkCommandCount because it is used on both hot key arrays.
    if ((shortcut >> 8) != 0 && command < InkCommandCount) {
        const InkSettings& settings = m_application.Settings();
        for (const Tovalin::KeyGesture* gesture : { &settings.annotationHotKeys[command], &settings.globalHotKeys[command] }) {
            const std::string shown = FormatGestureForPlatform(m_application, *gesture);
            if (!shown.empty())
                tip.append(" (").append(shown).append(")");
        }
    }
    Tovalin::ToolTip::SetTip(control, Tovalin::ContentValue::FromData(std::move(tip)));
    Tovalin::ToolTip::SetInitialShowDelay(control, ToolbarTipDelayMs);
}

// Makes a plain button with no flyout that runs the given action on click. The tooltip starts
// without a key hint; RefreshTexts adds it later through ApplyCaption.
std::shared_ptr<Tovalin::CommandBarButton> InkToolbarWindow::CreateCommandButton(
    std::string_view pathData, std::string_view key, std::function<void()> action)
{
    using Tovalin::LogicalObject;
    using Tovalin::RoutedEventArgs;
    auto button = std::make_shared<Tovalin::CommandBarButton>();
    button->SetIsCompact(true);
    button->SetLabel({});
    SetCompactButton(*button);
    button->SetIcon(Tovalin::ContentValue(MakePathIcon(pathData, 24, 16)));
    const std::string text = m_application.Localize(key);
    Tovalin::AutomationProperties::SetName(*button, text);
    Tovalin::ToolTip::SetTip(*button, Tovalin::ContentValue::FromData(text));
    button->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [action = std::move(action)](LogicalObject&, RoutedEventArgs& args) {
            action();
            args.SetHandled();
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    button->AddHandler(
        Tovalin::Visual::PointerMovedEvent(),
        [this](LogicalObject&, RoutedEventArgs&) { CloseFlyoutsExcept(nullptr); }, this,
        Tovalin::RoutingStrategies::Bubble, true);
    return button;
}

// Each separator must be entered in m_separators: that list is how RefreshButtonVisibility tells
// separators from buttons, and how ApplyOrientation finds them to turn them.
std::shared_ptr<Tovalin::Border> InkToolbarWindow::CreateSeparator()
{
    auto separator = std::make_shared<Tovalin::Border>();
    SetToolbarResource(*separator, Tovalin::Border::BackgroundProperty(), "DividerStrokeColorDefaultBrush");
    separator->SetCornerRadius(Tovalin::CornerRadius(0.5));
    ApplySeparatorOrientation(*separator, false);
    m_separators.push_back(separator);
    return separator;
}

// The placement is a default for a horizontal bar; ApplyOrientation replaces it for the flyouts
// that the toolbar keeps.
std::shared_ptr<Tovalin::Flyout> InkToolbarWindow::CreateToolbarFlyout() const
{
    auto flyout = std::make_shared<Tovalin::Flyout>();
    flyout->SetPlacement(Tovalin::PlacementMode::Top);
    flyout->SetIsOverlayDismissEventPassThroughEnabled(true);
    flyout->SetLightDismissScope(Tovalin::PopupLightDismissScope::PopupAndScopeElement);
    return flyout;
}

void InkToolbarWindow::OnClosing(Tovalin::WindowClosingEventArgs& args)
{
    // Only the user's close; the application's own shutdown closes the toolbar in code.
    if (args.Reason != Tovalin::WindowCloseReason::CloseRequested)
        return;
    // The toolbar is the way back into the program: with a tray icon it only steps aside, without one
    // closing it ends the program instead of leaving it running with no window.
    args.Cancel = true;
    if (m_application.HasTrayIcon())
        m_controller.HideToolbar();
    else
        m_application.RequestExit();
}

void InkToolbarWindow::OnKeyDown(Tovalin::RoutedEventArgs& args)
{
    // While the colour picker edits, keys belong to it.
    if (args.IsHandled() || m_customColorOwner != nullptr)
        return;
    auto& keys = static_cast<Tovalin::KeyboardEventArgs&>(args);
    // Escape is tested before the open flyouts, so an unhandled Escape stops drawing even while a
    // menu is open.
    if (keys.GetKey() == Tovalin::Key::Escape) {
        args.SetHandled();
        m_controller.SetDrawingActive(false);
        return;
    }
    // Tab is left unhandled so that it can still move the focus between the buttons.
    if (keys.GetKey() == Tovalin::Key::Tab)
        return;
    // An open menu or options flyout takes its keys itself.
    for (const auto& [tool, flyout] : m_toolFlyouts) {
        if (flyout != nullptr && flyout->IsOpen())
            return;
    }
    if ((m_boardFlyout != nullptr && m_boardFlyout->IsOpen()) || (m_fadeFlyout != nullptr && m_fadeFlyout->IsOpen()))
        return;
    // Reached only when no tool, board or fade flyout is open, so a key meant for a menu does not
    // also pick a tool.
    m_application.HandleAnnotationShortcut(keys);
}

// Acts as a switch: a shown whiteboard or blackboard is turned off, and any other mode turns on
// the style remembered in ToolStyles. With Blackboard remembered, clicks go from None to
// Blackboard and back to None. The menu opens in both cases.
void InkToolbarWindow::OnBoardButtonClick()
{
    const InkBoardMode board = m_controller.BoardMode();
    if (board == InkBoardMode::Whiteboard || board == InkBoardMode::Blackboard) {
        m_controller.SetBoardMode(InkBoardMode::None);
    } else {
        const bool black = m_controller.ToolStyles().boardStyle == static_cast<std::uint8_t>(InkBoardMode::Blackboard);
        m_controller.SetBoardMode(black ? InkBoardMode::Blackboard : InkBoardMode::Whiteboard);
    }
    OpenBoardMenu(*m_boardButton);
}

void InkToolbarWindow::BeginDrag(Tovalin::RoutedEventArgs& args)
{
    if (!IsPrimaryPress(args))
        return;
    BeginMoveDrag();
    // From now on EnsurePlacement keeps the bar where it is and only clamps it to the work area;
    // before this it would go back to the default position each time.
    m_userPositioned = true;
    // The grip lies inside m_root, whose own press handler also calls BeginDrag; marking the press
    // handled keeps it from starting a second drag on its way up.
    args.SetHandled();
}

// Rewrites the texts after the language or the hot keys change. It needs the buttons to exist but
// tolerates missing ones.
void InkToolbarWindow::RefreshTexts()
{
    if (m_textOptionsCache.families != nullptr
        && m_application.Localization().CurrentCulture() != m_textOptionsCache.culture) {
        // The text options on screen were built for the old culture, so an open flyout is closed
        // along with the cache being dropped.
        if (Tovalin::Flyout* textOptions = ToolFlyout(static_cast<std::uint8_t>(InkTool::Text)))
            CloseFlyout(textOptions);
        m_textOptionsCache = {};
    }
    // ApplyCaption writes the name and the tooltip from one key, so the shorter name for select
    // has to be set after this loop.
    for (std::size_t tool = 0; tool < ToolCount; ++tool) {
        if (m_toolButtons[tool] != nullptr)
            ApplyCaption(*m_toolButtons[tool], ToolButtonRows[tool].captionKey, Shortcut(ToolButtonRows[tool].action));
    }
    // The select tooltip carries the Ctrl hint; its name stays short.
    if (m_toolButtons[1] != nullptr)
        Tovalin::AutomationProperties::SetName(*m_toolButtons[1], m_application.Localize("scrivlet.tool.select"));
    // These three have fixed captions. The fade, update and visibility buttons have refresh
    // methods of their own, and the board button is captioned in RefreshState because its key
    // depends on the mode.
    const struct {
        Tovalin::Control* control;
        std::string_view key;
        std::uint8_t action;
    } captions[] = {
        { m_undoButton.get(), "scrivlet.tool.undo", 16 },
        { m_redoButton.get(), "scrivlet.tool.redo", 17 },
        { m_clearButton.get(), "scrivlet.tool.clear", 18 },
    };
    for (const auto& caption : captions) {
        if (caption.control != nullptr)
            ApplyCaption(*caption.control, caption.key, Shortcut(caption.action));
    }
    if (m_dragHandle != nullptr)
        ApplyCaption(*m_dragHandle, "scrivlet.tool.drag", NoShortcut);
    RefreshFadeButton();
    RefreshUpdateBadge();
    RefreshVisibilityButton();
}

// Brings the buttons in line with the controller. Nothing is remembered from the click itself, so
// code that changes the tool, the board or the history needs a call here for the bar to show it.
void InkToolbarWindow::RefreshState()
{
    RefreshButtonVisibility();
    RefreshUpdateBadge();
    // Each button is checked by comparing its index with the current tool, so at most one ends up
    // checked, and none if the value lies outside the table.
    const auto current = static_cast<std::size_t>(m_controller.CurrentTool());
    for (std::size_t tool = 0; tool < ToolCount; ++tool) {
        if (m_toolButtons[tool] != nullptr)
            m_toolButtons[tool]->SetIsChecked(tool == current);
    }
    if (m_toolButtons[static_cast<std::size_t>(InkTool::Mosaic)] != nullptr)
        m_toolButtons[static_cast<std::size_t>(InkTool::Mosaic)]->SetIsEnabled(m_controller.IsCaptureAvailable());
    if (m_boardButton != nullptr) {
        const InkBoardMode board = m_controller.BoardMode();
        m_boardButton->SetIsChecked(board == InkBoardMode::Whiteboard || board == InkBoardMode::Blackboard);
        // With no board on, the icon shows the one that the next click will bring up. Mode None
        // with Blackboard remembered gives the blackboard icon on an unchecked button, matching
        // the choice in OnBoardButtonClick.
        const bool black = board == InkBoardMode::Blackboard
            || (board == InkBoardMode::None
                && m_controller.ToolStyles().boardStyle == static_cast<std::uint8_t>(InkBoardMode::Blackboard));
        m_boardButton->SetIcon(Tovalin::ContentValue(
            black ? MakePathIcon(BlackboardIconData, 24, 16) : MakeToolbarItemIcon(WhiteboardItemIcon)));
        ApplyCaption(*m_boardButton, black ? "scrivlet.tool.blackboard" : "scrivlet.tool.whiteboard",
            Shortcut(BoardAction));
    }
    if (m_undoButton != nullptr)
        m_undoButton->SetIsEnabled(m_controller.CanUndo());
    if (m_redoButton != nullptr)
        m_redoButton->SetIsEnabled(m_controller.CanRedo());
    RefreshFadeButton();
    RefreshVisibilityButton();
    if (m_pointerOptionsRefresh) {
        // A copy: the refresh may close the flyout that set it.
        const std::function<void()> refresh = m_pointerOptionsRefresh;
        refresh();
    }
}

// Applies the hidden items, the annotation visibility and the update badge in one pass. The grip
// and the visibility toggle are not touched, so annotations that were hidden can be shown again
// from the bar.
void InkToolbarWindow::RefreshButtonVisibility()
{
    const bool marksVisible = m_controller.AnnotationsVisible();
    std::array<std::uint8_t, HideableCount> hidden {};
    const InkSettings& settings = m_application.Settings();
    for (std::size_t i = 0; i < HideableCount; ++i)
        hidden[i] = settings.hiddenToolbarItems[i] ? 1 : 0;
    const bool updateAvailable = m_application.IsUpdateAvailable();

    if (m_panel == nullptr)
        return;
    // RefreshState comes through here each time, and the work below closes open flyouts and refits
    // the window. Stopping when nothing has changed keeps a menu open while, for example, its own
    // setting triggers a refresh.
    if (m_visibilityCache.valid && m_visibilityCache.appliedOnce && m_visibilityCache.marksHidden == !marksVisible
        && m_visibilityCache.hidden == hidden && m_visibilityCache.updateShown == updateAvailable)
        return;
    m_visibilityCache = { !marksVisible, hidden, true, updateAvailable, true };

    // Done before buttons are hidden, so that no flyout stays open beside a button that is no
    // longer there.
    CloseFlyoutsExcept(nullptr);
    if (m_updateBadge != nullptr)
        m_updateBadge->SetIsVisible(updateAvailable);
    if (!updateAvailable && m_updateFlyout != nullptr && m_updateFlyout->IsOpen())
        m_updateFlyout->Hide(false);
    if (m_toolButtons[0] != nullptr)
        m_toolButtons[0]->SetIsVisible(marksVisible);
    for (std::size_t i = 0; i < HideableCount; ++i) {
        if (m_hideableButtons[i] != nullptr)
            m_hideableButtons[i]->SetIsVisible(marksVisible && hidden[i] == 0);
    }

    // A separator shows only between two visible groups; of several in a row only the first.
    for (const std::shared_ptr<Tovalin::Border>& separator : m_separators)
        separator->SetIsVisible(false);
    // One pass holds back the first separator after a visible button until another visible button
    // follows. If fade and board are hidden, the separator before fade is kept and shown when undo
    // is reached, while the next two stay hidden. If the history group is hidden too, nothing
    // follows and the kept separator is never shown.
    Tovalin::Border* pending = nullptr;
    bool visibleBefore = false;
    for (const std::shared_ptr<Tovalin::Visual>& child : m_panel->GetChildren()) {
        auto separator = std::find_if(m_separators.begin(), m_separators.end(),
            [&](const std::shared_ptr<Tovalin::Border>& entry) { return entry == child; });
        if (separator != m_separators.end()) {
            // A later separator in the same gap does not replace the one already held.
            if (pending == nullptr)
                pending = separator->get();
            continue;
        }
        if (!child->GetIsVisible())
            continue;
        if (pending != nullptr && visibleBefore)
            pending->SetIsVisible(true);
        pending = nullptr;
        visibleBefore = true;
    }

    FitToContent();
    // The new size may push the bar past the edge of the screen, so it is placed again, but only
    // when there is a real window to move.
    if (HasLivePlatformWindow())
        EnsurePlacement();
}

// ---- layout and placement ----

void InkToolbarWindow::ApplyOrientation(int orientation)
{
    // Only 1 means vertical; any other value from the settings falls back to horizontal.
    const bool vertical = orientation == 1;
    m_orientation = vertical ? 1 : 0;
    if (m_panel != nullptr) {
        m_panel->SetOrientation(vertical ? Tovalin::Orientation::Vertical : Tovalin::Orientation::Horizontal);
        m_panel->SetSpacing(vertical ? 0 : 2);
        // Tooltips go on the side opposite the flyouts, left against right or bottom against top,
        // so the two do not cover each other when a button shows both.
        for (const std::shared_ptr<Tovalin::Visual>& child : m_panel->GetChildren()) {
            if (auto* control = dynamic_cast<Tovalin::Control*>(child.get()))
                Tovalin::ToolTip::SetPlacement(
                    *control, vertical ? Tovalin::PlacementMode::Left : Tovalin::PlacementMode::Bottom);
        }
    }
    for (const std::shared_ptr<Tovalin::Border>& separator : m_separators)
        ApplySeparatorOrientation(*separator, vertical);
    for (const auto& [tool, flyout] : m_toolFlyouts) {
        if (flyout != nullptr)
            ApplyFlyoutPlacement(*flyout);
    }
    for (Tovalin::Flyout* flyout : { m_boardFlyout.get(), m_fadeFlyout.get(), m_updateFlyout.get() }) {
        if (flyout != nullptr)
            ApplyFlyoutPlacement(*flyout);
    }
    if (m_root != nullptr)
        m_root->SetPadding(vertical ? Tovalin::Thickness(4, 6, 4, 6) : Tovalin::Thickness(6, 4, 6, 4));
    FitToContent();
    if (HasLivePlatformWindow())
        EnsurePlacement();
}

// Vertical describes the bar, so the separator itself becomes a line one unit high. The limits of
// the other axis are cleared first: left at 1 from the earlier orientation, they would keep
// Stretch from having any effect and shrink the line to a dot.
void InkToolbarWindow::ApplySeparatorOrientation(Tovalin::Border& separator, bool vertical)
{
    using Tovalin::Control;
    if (vertical) {
        separator.ClearValue(Control::WidthProperty(), Tovalin::ValueSource::Local);
        separator.ClearValue(Control::MinWidthProperty(), Tovalin::ValueSource::Local);
        separator.ClearValue(Control::MaxWidthProperty(), Tovalin::ValueSource::Local);
        separator.SetHeight(1);
        separator.SetMinHeight(1);
        separator.SetMaxHeight(1);
        separator.SetHorizontalAlignment(Tovalin::HorizontalAlignment::Stretch);
        separator.SetVerticalAlignment(Tovalin::VerticalAlignment::Center);
        separator.SetMargin(Tovalin::Thickness(6, 2, 6, 2));
        return;
    }
    separator.ClearValue(Control::HeightProperty(), Tovalin::ValueSource::Local);
    separator.ClearValue(Control::MinHeightProperty(), Tovalin::ValueSource::Local);
    separator.ClearValue(Control::MaxHeightProperty(), Tovalin::ValueSource::Local);
    separator.SetWidth(1);
    separator.SetMinWidth(1);
    separator.SetMaxWidth(1);
    separator.SetHorizontalAlignment(Tovalin::HorizontalAlignment::Center);
    separator.SetVerticalAlignment(Tovalin::VerticalAlignment::Stretch);
    separator.SetMargin(Tovalin::Thickness(2, 4, 2, 4));
}

// The gap always points away from the bar: to the right of a vertical one, and upwards, hence the
// negative y, from a horizontal one.
void InkToolbarWindow::ApplyFlyoutPlacement(Tovalin::Flyout& flyout) const
{
    if (m_orientation == 1) {
        flyout.SetPlacement(Tovalin::PlacementMode::Right);
        flyout.SetPlacementOffset(Tovalin::Point { FlyoutGap, 0 });
    } else {
        flyout.SetPlacement(Tovalin::PlacementMode::Top);
        flyout.SetPlacementOffset(Tovalin::Point { 0, -FlyoutGap });
    }
}

// Keeps a bar that the user placed inside the work area of its display, and sends any other bar to
// the default position. The same default is used when the position is unknown or its display is no
// longer connected. Without a display service the window stays where it is.
void InkToolbarWindow::EnsurePlacement()
{
    // The clamp below uses the content size, which must be up to date before it is read.
    FitToContent();
    std::shared_ptr<Tovalin::IDisplayService> service = m_application.PlatformServices().GetDisplayService();
    if (service == nullptr)
        return;
    // The position reported by the platform is preferred; the requested one serves until there is
    // a report.
    std::optional<Tovalin::ScreenPoint> position = GetActualPosition();
    if (!position)
        position = GetPosition();
    if (position && m_userPositioned) {
        for (const Tovalin::PlatformDisplay& display : service->GetDisplays()) {
            if (display.Id != position->displayId)
                continue;
            const Tovalin::Size size = GetClientContentSize();
            const auto& work = display.WorkArea;
            // A work area starting at 0 and 1920 wide with a bar 600 wide gives a maxX of 1320, so
            // a bar at 1500 moves back to 1320. If the bar is wider than the area, the inner max
            // makes maxX equal to work.x; std::clamp needs its lower bound not to exceed the
            // upper, and the left edge stays in view.
            const double maxX = work.x + std::max(work.width - size.width, 0.0);
            const double maxY = work.y + std::max(work.height - size.height, 0.0);
            const double x = std::clamp(position->x, work.x, maxX);
            const double y = std::clamp(position->y, work.y, maxY);
            if (std::abs(x - position->x) > ToolbarMoveTolerance || std::abs(y - position->y) > ToolbarMoveTolerance)
                SetPosition(Tovalin::ScreenPoint { position->displayId, x, y });
            return;
        }
    }
    PlaceAtDefaultPosition();
}

// Centres the bar near the bottom of the primary display. In a 1920 by 1040 area at the origin, a
// bar of 600 by 42 goes to x 660 and y 970. In an area only 60 high, the sum gives -10, so the
// minimum of 16 is used instead.
void InkToolbarWindow::PlaceAtDefaultPosition()
{
    FitToContent();
    std::shared_ptr<Tovalin::IDisplayService> service = m_application.PlatformServices().GetDisplayService();
    if (service == nullptr)
        return;
    const std::optional<Tovalin::PlatformDisplay> primary = service->GetPrimaryDisplay();
    if (!primary)
        return;
    const Tovalin::Size size = GetClientContentSize();
    const auto& work = primary->WorkArea;
    const double x = work.x + std::max((work.width - size.width) * 0.5, 0.0);
    const double y = work.y + std::max(work.height - size.height - ToolbarBottomGap, ToolbarTopMinimum);
    SetPosition(Tovalin::ScreenPoint { primary->Id, x, y });
}

void InkToolbarWindow::RestorePosition(const Tovalin::ScreenPoint& position)
{
    // Set before EnsurePlacement runs, which would otherwise ignore the restored position and
    // centre the bar.
    m_userPositioned = true;
    // A remembered position comes from the settings file: only finite numbers place the bar.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        // EnsurePlacement could not repair a NaN: std::clamp hands it back, and the comparison
        // with the tolerance is then false, so no move would follow.
        PlaceAtDefaultPosition();
        return;
    }
    SetPosition(position);
    // The display may have shrunk or gone since the position was saved, so the restored place is
    // checked right away.
    EnsurePlacement();
}

// ---- tool buttons ----

std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>> InkToolbarWindow::CreateToolButton(
    std::uint8_t tool, std::string_view pathData, std::string_view key, double iconSize)
{
    using Tovalin::LogicalObject;
    using Tovalin::RoutedEventArgs;
    auto button = MakePointerOverAwareRadioButton();
    button->SetGroupName("scrivlet-tools");
    button->SetControlTheme(ToolButtonTheme());
    SetCompactButton(*button);
    button->SetContent(Tovalin::ContentValue(MakePathIcon(pathData, 24, iconSize)));
    const std::string text = m_application.Localize(key);
    Tovalin::AutomationProperties::SetName(*button, text);
    Tovalin::ToolTip::SetTip(*button, Tovalin::ContentValue::FromData(text));
    // The handlers are stored inside the button, so they take a raw pointer; a shared one would
    // make the button keep itself alive.
    Tovalin::RadioButton* anchor = button.get();
    button->AddHandler(
        Tovalin::ButtonBase::ClickEvent(),
        [this, tool, anchor](LogicalObject&, RoutedEventArgs& args) {
            // The tool is selected before its options open, so the options belong to the tool that
            // is now current.
            m_controller.SelectTool(static_cast<InkTool>(tool));
            OpenToolOptions(tool, *anchor);
            args.SetHandled();
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
    button->PointerOverChanged = [this, tool, anchor](bool entered) {
        // Looked up on each hover, not captured, because the flyouts are attached only after all
        // the buttons have been made.
        Tovalin::Flyout* flyout = ToolFlyout(tool);
        if (flyout == nullptr) {
            // Select has no options: passing over it closes what another tool opened.
            if (entered)
                CloseFlyoutsExcept(nullptr);
            return;
        }
        OnFlyoutPointerOver(flyout, entered, [this, tool, anchor] { OpenToolOptions(tool, *anchor); });
    };
    return button;
}

// Expects the tool's button to exist already and does nothing without it. Until this has run for a
// tool, ToolFlyout returns null for it.
void InkToolbarWindow::AttachToolFlyout(std::uint8_t tool)
{
    if (tool >= ToolCount || m_toolButtons[tool] == nullptr)
        return;
    Tovalin::ToolTip::SetInitialShowDelay(*m_toolButtons[tool], ToolbarTipDelayMs);
    m_toolFlyouts[tool] = CreateToolbarFlyout();
}

// ---- flyout hover ----

void InkToolbarWindow::OnFlyoutPointerOver(
    Tovalin::PopupFlyoutBase* flyout, bool entered, const std::function<void()>& open)
{
    // Entering marks the flyout as hovered before it opens and cancels a close that was waiting
    // for it, so going back to the button in time keeps it open. A close waiting for a different
    // flyout is left alone.
    if (entered) {
        m_hoveredFlyout = flyout;
        if (flyout == m_pendingCloseFlyout)
            CancelPendingClose();
        if (open)
            open();
        return;
    }
    // A pinned flyout waits for its drop-down or colour editor; leaving it closes nothing.
    if (flyout == m_pinnedFlyout)
        return;
    if (flyout == m_hoveredFlyout)
        m_hoveredFlyout = nullptr;
    // Leaving only starts a delay, which gives the pointer time to cross the gap from the button
    // to the flyout.
    ScheduleFlyoutClose(flyout);
}

// The counterpart of entering a button, for a pointer that is already over the flyout itself: it
// keeps the flyout open without opening it again.
void InkToolbarWindow::MarkFlyoutHovered(Tovalin::PopupFlyoutBase* flyout)
{
    m_hoveredFlyout = flyout;
    if (flyout == m_pendingCloseFlyout)
        CancelPendingClose();
}

void InkToolbarWindow::CancelPendingClose()
{
    m_pendingCloseFlyout = nullptr;
    m_pendingCloseTimer.Reset();
}

// Only one close can be waiting at a time: scheduling another replaces both the flyout and the
// timer of the one before.
void InkToolbarWindow::ScheduleFlyoutClose(Tovalin::PopupFlyoutBase* flyout)
{
    m_pendingCloseFlyout = flyout;
    m_pendingCloseTimer.Reset();
    auto close = [this, flyout] {
        m_pendingCloseTimer.Reset();
        // Checked again when the timer fires, because in the meantime the pointer may have come
        // back or another flyout may have taken the pending place.
        if (flyout == m_pendingCloseFlyout && flyout != m_hoveredFlyout) {
            m_pendingCloseFlyout = nullptr;
            CloseFlyout(flyout);
        }
    };
    Tovalin::Subscription token;
    try {
        const Tovalin::DispatcherHandle dispatcher = m_application.Dispatcher().GetHandle();
        // A scheduler that has been set takes the place of the dispatcher's delayed post. Either
        // way, an exception is treated like an empty token, and the flyout closes at once.
        token = m_scheduler ? m_scheduler(dispatcher, FlyoutCloseDelayMs, std::move(close))
                            : dispatcher.PostDelayed(FlyoutCloseDelayMs, std::move(close));
    } catch (...) {
        token = {};
    }
    if (token.IsEmpty()) {
        // No timer (the dispatcher is going away): close now rather than leave the flyout open for good.
        m_pendingCloseFlyout = nullptr;
        CloseFlyout(flyout);
        return;
    }
    m_pendingCloseTimer = std::move(token);
}

// Closes one flyout and clears what refers to it: the hover, pin and pending-close state, the
// refresh callbacks and the content. Null is accepted and ignored.
void InkToolbarWindow::CloseFlyout(Tovalin::PopupFlyoutBase* flyout)
{
    if (flyout == nullptr)
        return;
    // The editor goes before its owner. If that leads to OnCustomColorFlyoutClosed, the owner is
    // still open and may be marked hovered or scheduled for closing, which is why those states are
    // cleared only after this step.
    if (flyout == m_customColorOwner && m_customColorFlyout != nullptr)
        m_customColorFlyout->Hide(false);
    if (flyout == m_pendingCloseFlyout)
        CancelPendingClose();
    if (flyout == m_hoveredFlyout)
        m_hoveredFlyout = nullptr;
    if (flyout == m_pinnedFlyout)
        m_pinnedFlyout = nullptr;
    // If the flyout refuses to hide, it is still on screen, so its content and refresh callbacks
    // are kept.
    if (flyout->IsOpen() && !flyout->TryHide())
        return;
    if (flyout == m_fadeFlyout.get())
        m_fadeMenuRefresh = nullptr;
    // RefreshState calls this callback whenever it is set, so it must not outlast the content it
    // was made for.
    if (flyout == ToolFlyout(static_cast<std::uint8_t>(InkTool::None)))
        m_pointerOptionsRefresh = nullptr;
    if (auto* content = dynamic_cast<Tovalin::Flyout*>(flyout))
        content->SetContent(nullptr);
}

// Null spares nothing and closes every open flyout. CloseFlyout only looks entries up in
// m_toolFlyouts and neither adds nor removes any, so the loop can go on after each call.
void InkToolbarWindow::CloseFlyoutsExcept(Tovalin::PopupFlyoutBase* spared)
{
    for (const auto& [tool, flyout] : m_toolFlyouts) {
        if (flyout != nullptr && flyout.get() != spared && flyout->IsOpen())
            CloseFlyout(flyout.get());
    }
    for (Tovalin::Flyout* flyout : { m_boardFlyout.get(), m_fadeFlyout.get() }) {
        if (flyout != nullptr && flyout != spared && flyout->IsOpen())
            CloseFlyout(flyout);
    }
    // The update prompt keeps its text: the badge can show it again as it was.
    if (m_updateFlyout != nullptr && m_updateFlyout.get() != spared && m_updateFlyout->IsOpen())
        m_updateFlyout->Hide(false);
}

// Closes the flyout that opened the editor, and CloseFlyout takes the editor down with it; both
// are gone afterwards.
void InkToolbarWindow::CloseCustomColorEditor()
{
    if (m_customColorOwner != nullptr)
        CloseFlyout(m_customColorOwner);
}

void InkToolbarWindow::OnCustomColorFlyoutClosed()
{
    // The owner is copied and cleared first, so a second call finds null and returns before
    // repeating the clean-up.
    Tovalin::PopupFlyoutBase* owner = m_customColorOwner;
    m_customColorOwner = nullptr;
    if (owner == nullptr)
        return;
    m_colorChanged.Reset();
    if (owner == m_pinnedFlyout)
        m_pinnedFlyout = nullptr;
    if (m_customColorFlyout != nullptr)
        m_customColorFlyout->SetContent(nullptr);
    m_application.SetToolbarFlyoutOpen(false);
    // An owner that is already closed needs no decision about hovering, so only the clean-up above
    // applies.
    if (!owner->IsOpen())
        return;
    const auto* ownerFlyout = dynamic_cast<Tovalin::Flyout*>(owner);
    const std::shared_ptr<Tovalin::Visual> content = ownerFlyout != nullptr ? ownerFlyout->GetContent() : nullptr;
    // While the flyout was pinned, OnFlyoutPointerOver ignored the pointer leaving it, so
    // m_hoveredFlyout may be out of date. The pseudo-class on the content tells where the pointer
    // is now.
    const auto* surface = dynamic_cast<const Tovalin::Control*>(content.get());
    if (surface != nullptr && surface->HasPseudoClass("pointerover")) {
        MarkFlyoutHovered(owner);
        return;
    }
    if (owner == m_pinnedFlyout)
        return;
    if (owner == m_hoveredFlyout)
        m_hoveredFlyout = nullptr;
    // The pointer left while the editor was open, so the close that was held back then is started
    // now, with the usual delay.
    ScheduleFlyoutClose(owner);
}

} // namespace Scrivlet
