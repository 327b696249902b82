#include "app/InkToolbarWindow.h"

#include "app/InkApplication.h"
#include "app/InkSessionController.h"

#include "tovalin/controls/PopupFlyoutBase.h"
#include "tovalin/styling/ControlTheme.h"

#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/platform/IDisplayService.h"

#include <cmath>
#include <optional>
#include <vector>

namespace Scrivlet {
namespace {

constexpr double ToolbarLength = 360;
constexpr double ToolbarThickness = 48;
constexpr double ToolbarTopMargin = 12;

std::vector<Tovalin::PlatformDisplay> ToolbarDisplays(InkApplication& application)
{
    std::shared_ptr<Tovalin::IDisplayService> service = application.PlatformServices().GetDisplayService();
    return service != nullptr ? service->GetDisplays() : std::vector<Tovalin::PlatformDisplay> {};
}

} // namespace

InkToolbarWindow::InkToolbarWindow(InkApplication& application, InkSessionController& controller)
    : m_application(application)
    , m_controller(controller)
{
    SetTitle(m_application.Localize("scrivlet.app.name"));
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        SetIcon(std::move(icon));
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetTopmost(true);
    SetClientSize(BarSize());
    m_closingSubscription = SubscribeClosing([this](Tovalin::Window&, Tovalin::WindowClosingEventArgs& args) { OnClosing(args); });
    AddHandler(
        Tovalin::Control::KeyDownEvent(),
        [this](Tovalin::LogicalObject&, Tovalin::RoutedEventArgs& args) {
            m_application.HandleAnnotationShortcut(static_cast<Tovalin::KeyboardEventArgs&>(args));
        },
        this, Tovalin::RoutingStrategies::Direct | Tovalin::RoutingStrategies::Bubble, false);
}

InkToolbarWindow::~InkToolbarWindow() = default;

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

Tovalin::Size InkToolbarWindow::BarSize() const
{
    if (m_orientation == 1)
        return { ToolbarThickness, ToolbarLength };
    return { ToolbarLength, ToolbarThickness };
}

void InkToolbarWindow::ApplyOrientation(int orientation)
{
    m_orientation = orientation == 1 ? 1 : 0;
    SetClientSize(BarSize());
    FitToContent();
}

void InkToolbarWindow::CloseCustomColorEditor()
{
}

void InkToolbarWindow::RestorePosition(const Tovalin::ScreenPoint& position)
{
    // A remembered position comes from the settings file: only finite numbers place the bar.
    if (!std::isfinite(position.x) || !std::isfinite(position.y)) {
        PlaceAtDefaultPosition();
        return;
    }
    SetPosition(position);
    m_userPositioned = true;
    EnsurePlacement();
}

void InkToolbarWindow::PlaceAtDefaultPosition()
{
    const std::vector<Tovalin::PlatformDisplay> displays = ToolbarDisplays(m_application);
    const Tovalin::PlatformDisplay* target = nullptr;
    for (const Tovalin::PlatformDisplay& display : displays) {
        if (display.IsPrimary) {
            target = &display;
            break;
        }
    }
    if (target == nullptr && !displays.empty())
        target = &displays.front();
    const Tovalin::Size size = BarSize();
    Tovalin::ScreenPoint position { "primary", 0, ToolbarTopMargin };
    if (target != nullptr) {
        position.displayId = target->Id;
        position.x = std::max(0.0, target->WorkArea.x + (target->WorkArea.width - size.width) / 2);
        position.y = target->WorkArea.y + ToolbarTopMargin;
    }
    SetPosition(position);
    m_userPositioned = true;
}

void InkToolbarWindow::EnsurePlacement()
{
    std::optional<Tovalin::ScreenPoint> position = GetActualPosition();
    if (!position)
        position = GetPosition();
    if (!position) {
        PlaceAtDefaultPosition();
        return;
    }
    const Tovalin::Size size = BarSize();
    for (const Tovalin::PlatformDisplay& display : ToolbarDisplays(m_application)) {
        if (display.Id != position->displayId)
            continue;
        const bool overlaps = position->x < display.Size.width && position->x + size.width > 0
            && position->y < display.Size.height && position->y + size.height > 0;
        if (overlaps)
            return;
        break;
    }
    PlaceAtDefaultPosition();
}

void InkToolbarWindow::RefreshState()
{
    m_mirror.tool = static_cast<std::uint8_t>(m_controller.CurrentTool());
    m_mirror.board = static_cast<std::uint8_t>(m_controller.BoardMode());
    m_mirror.fadeMode = static_cast<std::uint8_t>(m_controller.FadeMode());
    m_mirror.annotationsVisible = m_controller.AnnotationsVisible();
    m_mirror.canUndo = m_controller.CanUndo();
    m_mirror.canRedo = m_controller.CanRedo();
}

void InkToolbarWindow::RefreshTexts()
{
    SetTitle(m_application.Localize("scrivlet.app.name"));
}

std::shared_ptr<Tovalin::ControlTheme> InkToolbarWindow::ToolButtonTheme()
{
    return nullptr;
}

void InkToolbarWindow::SetButtonSize(Tovalin::Control&)
{
}

Tovalin::Flyout* InkToolbarWindow::ToolFlyout(std::uint8_t tool) const
{
    auto found = m_toolFlyouts.find(tool);
    return found != m_toolFlyouts.end() ? found->second.get() : nullptr;
}

void InkToolbarWindow::ApplyCaption(Tovalin::Control&, std::string_view, std::uint16_t)
{
}

std::shared_ptr<Tovalin::CommandBarButton> InkToolbarWindow::CreateCommandButton(
    std::string_view, std::string_view, std::function<void()>)
{
    return nullptr;
}

std::shared_ptr<Tovalin::Border> InkToolbarWindow::CreateSeparator()
{
    return nullptr;
}

std::shared_ptr<Tovalin::Flyout> InkToolbarWindow::CreateToolbarFlyout() const
{
    return nullptr;
}

void InkToolbarWindow::RefreshButtonVisibility()
{
}

void InkToolbarWindow::OnKeyDown(Tovalin::RoutedEventArgs&)
{
}

void InkToolbarWindow::OnBoardButtonClick()
{
}

void InkToolbarWindow::BeginDrag(Tovalin::RoutedEventArgs&)
{
}

void InkToolbarWindow::ApplySeparatorOrientation(Tovalin::Border&, bool)
{
}

void InkToolbarWindow::ApplyFlyoutPlacement(Tovalin::Flyout&) const
{
}

std::shared_ptr<PointerOverAwareControl<Tovalin::RadioButton>> InkToolbarWindow::CreateToolButton(
    std::uint8_t, std::string_view, std::string_view, double)
{
    return nullptr;
}

void InkToolbarWindow::AttachToolFlyout(std::uint8_t)
{
}

void InkToolbarWindow::OnFlyoutPointerOver(Tovalin::PopupFlyoutBase*, bool, const std::function<void()>&)
{
}

void InkToolbarWindow::MarkFlyoutHovered(Tovalin::PopupFlyoutBase*)
{
}

void InkToolbarWindow::ScheduleFlyoutClose(Tovalin::PopupFlyoutBase*)
{
}

void InkToolbarWindow::CancelPendingClose()
{
}

void InkToolbarWindow::CloseFlyout(Tovalin::PopupFlyoutBase*)
{
}

void InkToolbarWindow::CloseFlyoutsExcept(Tovalin::PopupFlyoutBase*)
{
}

void InkToolbarWindow::OnCustomColorFlyoutClosed()
{
}

} // namespace Scrivlet
