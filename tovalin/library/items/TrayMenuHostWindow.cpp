#include "tovalin/presentation/TrayMenuHostWindow.h"

#include "tovalin/library/items/MenuFlyoutPresenter.h"
#include "tovalin/input/KeyboardEventArgs.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/presentation/TrayMenuEntries.h"
#include "tovalin/presentation/TrayMenuPlacement.h"
#include "tovalin/runtime/ApplicationBase.h"
#include "tovalin/runtime/PlatformServices.h"
#include "tovalin/runtime/SetAndRestore.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace Tovalin {

namespace {

// The anchor's display, else the pointer's, else the primary display.
std::optional<PlatformDisplay> FindTrayMenuDisplay(IDisplayService& displays, const TrayIconContextMenuEvent& event)
{
    std::optional<PlatformDisplay> display;
    if (event.IconBounds.has_value())
        display = displays.FindDisplay(event.IconBounds->DisplayId);
    if (!display.has_value())
        display = displays.FindDisplay(event.Position.DisplayId);
    if (!display.has_value())
        display = displays.GetPrimaryDisplay();
    return display;
}

std::optional<Rect> TrayMenuAnchorOn(const std::string& displayId, const TrayIconContextMenuEvent& event)
{
    if (!event.IconBounds.has_value() || event.IconBounds->DisplayId != displayId)
        return std::nullopt;
    return event.IconBounds->Bounds;
}

// The display's work area, so that the menu stays off docked panels and the
// taskbar; the whole display when the work area is unknown.
Rect TrayMenuAreaOf(const PlatformDisplay& display)
{
    const PlatformDisplay::DipRect& work = display.WorkArea;
    if (std::isfinite(work.x) && std::isfinite(work.y) && std::isfinite(work.width) && std::isfinite(work.height)
        && work.width >= 1.0 && work.height >= 1.0)
        return Rect { work.x, work.y, work.width, work.height };
    return Rect { 0.0, 0.0, display.Size.width, display.Size.height };
}

} // namespace

TrayMenuHostWindow::TrayMenuHostWindow()
{
    SetTitle(std::string(Caption));
    SetCanResize(false);
    SetCanMinimize(false);
    SetCanMaximize(false);
    SetShowInTaskbar(false);
    SetTopmost(true);
    SetDecorations(WindowDecorations::None);
    m_presenter = std::make_shared<MenuFlyoutPresenter>();
    SetContent(ContentValue(std::static_pointer_cast<Visual>(m_presenter)));
    m_keyDown = SubscribeHandler(
        Control::KeyDownEvent(), [this](LogicalObject&, RoutedEventArgs& args) { OnKeyDown(args); }, nullptr,
        RoutingStrategies::Direct | RoutingStrategies::Bubble, false);
    m_presenterClosed = m_presenter->SubscribeClosed([this] { CloseMenu(); });
    m_activated = SubscribeActivated([this](Window&, bool active) {
        if (!active && m_menuOpen)
            CloseMenu();
    });
    SetOutsidePointerPressHandler([this] {
        if (m_menuOpen)
            CloseMenu();
    });
}

TrayMenuHostWindow::~TrayMenuHostWindow()
{
    m_activated.Reset();
    m_presenterClosed.Reset();
    m_keyDown.Reset();
    m_presenter.reset();
}

void TrayMenuHostWindow::OnKeyDown(RoutedEventArgs& args)
{
    const auto* keyArgs = dynamic_cast<const KeyboardEventArgs*>(&args);
    if (keyArgs == nullptr || keyArgs->GetKey() != Key::Escape)
        return;
    args.SetHandled();
    CloseMenu();
}

// The closing flag also stops the presenter's Closed signal from coming back
// in; it is restored even when hiding fails, so a later close still runs.
void TrayMenuHostWindow::CloseMenu()
{
    if (m_closing)
        return;
    m_menuOpen = false;
    Internal::SetAndRestore<bool> closing(m_closing, true);
    if (m_presenter != nullptr && m_presenter->GetIsOpen())
        m_presenter->Close();
    if (GetIsPlatformVisible())
        Hide();
}

void TrayMenuHostWindow::ShowMenu(const std::vector<NativeMenuItem>& items, const TrayIconContextMenuEvent& event)
{
    CloseMenu();
    ApplicationBase* application = ApplicationBase::Current();
    if (application == nullptr)
        return;
    const std::shared_ptr<IDisplayService> displays = application->PlatformServices().GetDisplayService();
    const std::optional<PlatformDisplay> display
        = displays != nullptr ? FindTrayMenuDisplay(*displays, event) : std::nullopt;
    if (!display.has_value())
        return;

    m_presenter->SetItems(BuildTrayMenuEntries(items, [this] { CloseMenu(); }, display->Scale.x, display->Scale.y));
    // A menu without entries has nothing to show, not even its padding.
    if (m_presenter->GetItemCount() == 0)
        return;
    m_presenter->Open();
    FitToContent();
    constexpr double unlimited = std::numeric_limits<double>::infinity();
    m_presenter->Measure(Size { unlimited, unlimited });
    const Size size = m_presenter->GetDesiredSize();
    if (!std::isfinite(size.width) || !std::isfinite(size.height) || size.width < 1 || size.height < 1)
        return;

    const Point point = ChooseTrayMenuPoint(display->Id, event);
    const std::optional<Rect> anchor = TrayMenuAnchorOn(display->Id, event);
    m_menuOpen = false;
    if (GetIsPlatformVisible())
        Hide();
    // The native window takes its frameless style when it is made; a size set
    // before that would be kept as the outer size of a framed window, leaving
    // the first menu larger than asked by the frame it never shows.
    if (!IsRealized())
        Realize();
    SetClientSize(size);
    const Point topLeft = PlaceTrayMenu(point, size, TrayMenuAreaOf(*display), anchor);
    SetPosition(ScreenPoint { display->Id, topLeft.x, topLeft.y });
    Show(true);
    m_menuOpen = true;
}

} // namespace Tovalin
