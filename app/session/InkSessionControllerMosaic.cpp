#include "app/session/InkSessionController.h"

#include "app/canvas/CaptureExclusion.h"
#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkMosaicSource.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tovalin/platform/IDesktopPointerService.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/rendering/Bitmap.h"
#include "tovalin/runtime/PlatformServices.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

namespace Scrivlet {

using Tovalin::AsyncOperation;
using Tovalin::DesktopCaptureRequest;
using Tovalin::DesktopCaptureResult;
using Tovalin::DesktopCaptureStatus;
using Tovalin::IDesktopCaptureService;
using Tovalin::Window;

namespace {

constexpr std::size_t MaxQueuedMosaics = 8;
constexpr std::int64_t PointerAnimationMs = 16;

// Notification codes of a lost mosaic stroke besides a failed capture's own status.
constexpr int MosaicNoCapture = 4;
constexpr int MosaicNotAdded = 6;

DesktopCaptureRequest MosaicCaptureRequest(const std::string& displayId)
{
    DesktopCaptureRequest request;
    request.Kind = Tovalin::DesktopCaptureKind::Display;
    request.DisplayId = displayId;
    return request;
}

// The platform's capture service when it can capture a display now, else null.
std::shared_ptr<IDesktopCaptureService> MosaicReadyCaptureService(InkApplication& application)
{
    std::shared_ptr<IDesktopCaptureService> service = application.PlatformServices().GetDesktopCaptureService();
    if (!service || service->GetCaptureSupport(Tovalin::DesktopCaptureKind::Display) != 0)
        return nullptr;
    return service;
}

bool HasCapturedImage(const DesktopCaptureResult& result)
{
    return result.Status == DesktopCaptureStatus::Succeeded && result.Image && !result.Image->IsEmpty();
}

// The colours a mosaic stroke on the canvas hides its area with: a board's own where one covers the display,
// since the desktop behind it is not what the user sees, else the capture's.
std::shared_ptr<const InkMosaicSource> MosaicSourceFor(InkCanvasWindow& canvas, const Tovalin::Bitmap* capture)
{
    const auto& size = canvas.GetDisplay().Size;
    const Tovalin::Size logical { size.width, size.height };
    if (const std::optional<Tovalin::Color> board = canvas.GetBoardColor())
        return InkMosaicSource::CreateUniform(*board, logical);
    return capture != nullptr ? InkMosaicSource::Create(*capture, logical) : nullptr;
}

} // namespace

// Windows hidden for captures where the platform cannot exclude them. The pixels are taken on the service's
// worker after the request returned, so the windows stay hidden from the first request until the last
// capture in flight has delivered or been dropped.
struct InkSessionController::CaptureShield {
    std::size_t holds = 0;
    // Weak: a canvas rebuild or the shutdown may destroy a window while it is hidden.
    std::vector<std::weak_ptr<Window>> hiddenWindows;
    // The hidden window that held the keyboard: hiding it passed the activation on, and showing it again
    // without activation does not bring it back.
    std::weak_ptr<Window> activeWindow;
};

// One capture's keeping of the program's windows out of the picture: an exclusion hold, or a share of the
// hiding. It ends when the callback that owns it runs or is dropped. The service drops the callback of a
// cancelled capture once its worker is done, possibly on the worker, so the windows are then shown again
// from the UI thread.
class InkSessionController::CaptureShieldHold {
public:
    explicit CaptureShieldHold(InkSessionController& controller)
        : m_controller(controller)
        , m_dispatcher(controller.m_application.Dispatcher().GetHandle())
        , m_ownerThread(controller.m_application.Dispatcher().GetOwnerThreadId())
    {
    }
    CaptureShieldHold(const CaptureShieldHold&) = delete;
    CaptureShieldHold& operator=(const CaptureShieldHold&) = delete;
    ~CaptureShieldHold() { Release(); }

    CaptureExclusionHold exclusion;
    std::weak_ptr<CaptureShield> hiding;

    void Release() noexcept
    {
        std::weak_ptr<CaptureShield> shield = std::move(hiding);
        hiding.reset();
        if (Tovalin::IsOwnerThread(m_ownerThread)) {
            exclusion.Release();
            ShowAgain(&m_controller, shield);
            return;
        }
        if (!exclusion && shield.expired())
            return;
        InkSessionController* controller = &m_controller;
        try {
            // A post the dispatcher refuses drops the exclusion with it, which ends it.
            auto held = std::make_shared<CaptureExclusionHold>(std::move(exclusion));
            m_dispatcher.Post([controller, shield, held] {
                held->Release();
                ShowAgain(controller, shield);
            });
        } catch (...) {
            // Out of memory: the exclusion ends here rather than never.
            exclusion.Release();
        }
    }

private:
    // The shield lives exactly as long as its controller, so a live shield vouches for the controller.
    static void ShowAgain(InkSessionController* controller, const std::weak_ptr<CaptureShield>& weakShield) noexcept
    {
        const std::shared_ptr<CaptureShield> shield = weakShield.lock();
        if (!shield)
            return;
        try {
            controller->ReleaseHiddenWindows(*shield);
        } catch (...) {
            // Showing the windows again failed; nothing is left to undo.
        }
    }

    InkSessionController& m_controller;
    Tovalin::DispatcherHandle m_dispatcher;
    std::uint32_t m_ownerThread;
};

bool InkSessionController::IsCaptureAvailable() const
{
    return MosaicReadyCaptureService(m_application) != nullptr;
}

bool InkSessionController::HideWindowsForCapture(CaptureShield& shield)
{
    const Tovalin::PlatformValueResult<std::string> foreground = DesktopWindows().GetForegroundWindowId();
    const auto remember = [&shield, &foreground](const std::shared_ptr<Window>& window) {
        shield.hiddenWindows.push_back(window);
        const bool holdsKeyboard = foreground.status == 0 && foreground.value
            ? *foreground.value == window->GetNativeHandleString() : window->GetInputState().isActive != 0;
        if (holdsKeyboard)
            shield.activeWindow = window;
    };
    // Windows shown since an earlier capture hid the others are hidden too.
    bool canvasFailed = false;
    for (const auto& canvas : m_canvases) {
        if (!canvas->GetIsPlatformVisible())
            continue;
        remember(canvas);
        try {
            canvas->Hide();
        } catch (...) {
            canvasFailed = true;
        }
    }
    bool toolbarFailed = false;
    if (!canvasFailed && m_toolbar && m_toolbar->GetIsPlatformVisible()) {
        remember(m_toolbar);
        try {
            m_toolbar->Hide();
        } catch (...) {
            toolbarFailed = true;
        }
    }
    if (canvasFailed || toolbarFailed) {
        if (shield.holds == 0)
            ShowHiddenWindows(shield);
        return false;
    }
    ++shield.holds;
    return true;
}

void InkSessionController::ReleaseHiddenWindows(CaptureShield& shield)
{
    if (shield.holds == 0 || --shield.holds > 0)
        return;
    ShowHiddenWindows(shield);
}

void InkSessionController::ShowHiddenWindows(CaptureShield& shield)
{
    const std::vector<std::weak_ptr<Window>> hidden = std::move(shield.hiddenWindows);
    shield.hiddenWindows.clear();
    const std::shared_ptr<Window> active = shield.activeWindow.lock();
    shield.activeWindow.reset();
    // Everything hidden meanwhile by the user stays hidden until the marks are shown again.
    if (m_shuttingDown || m_hiddenAll)
        return;
    // A window the session let go of while it was hidden (a canvas rebuild) is no longer shown.
    std::vector<std::shared_ptr<Window>> alive;
    std::vector<Window*> windows;
    for (const std::weak_ptr<Window>& entry : hidden) {
        std::shared_ptr<Window> window = entry.lock();
        if (!window || !IsOwnWindow(*window))
            continue;
        windows.push_back(window.get());
        alive.push_back(std::move(window));
    }
    if (windows.empty())
        return;
    try {
        m_application.ShowWindows(windows, nullptr);
    } catch (...) {
        for (Window* window : windows) {
            if (!window->GetIsPlatformVisible())
                window->Show(false);
        }
    }
    RaiseWindows();
    if (!active || !active->GetIsPlatformVisible() || !IsOwnWindow(*active))
        return;
    if (active.get() == m_toolbar.get()) {
        ActivateAppWindow(*m_toolbar);
        return;
    }
    if (auto* canvas = dynamic_cast<InkCanvasWindow*>(active.get()))
        canvas->ActivateForInput();
}

AsyncOperation InkSessionController::StartDesktopCapture(const std::shared_ptr<IDesktopCaptureService>& service,
    const DesktopCaptureRequest& request, std::function<void(DesktopCaptureResult)> callback)
{
    if (!service)
        return {};
    auto hold = std::make_shared<CaptureShieldHold>(*this);
    hold->exclusion = m_captureExclusionSupport ? CaptureExclusionHold::Acquire(*m_captureExclusionSupport)
                                                : CaptureExclusionHold::Acquire();
    if (!hold->exclusion) {
        if (!m_captureShield)
            m_captureShield = std::make_shared<CaptureShield>();
        if (!HideWindowsForCapture(*m_captureShield))
            return {};
        hold->hiding = m_captureShield;
    }
    // An exception from the request drops the callback, and the hold with it, at once.
    return service->CaptureAsync(request,
        [hold = std::move(hold), callback = std::move(callback)](DesktopCaptureResult result) {
            hold->Release();
            if (callback)
                callback(std::move(result));
        });
}

void InkSessionController::RequestDisplayCapture(const std::string& displayId)
{
    const std::shared_ptr<IDesktopCaptureService> service = MosaicReadyCaptureService(m_application);
    if (!service)
        return;
    if (const auto running = m_displayCaptures.find(displayId); running != m_displayCaptures.end()) {
        running->second.Cancel();
        m_displayCaptures.erase(running);
    }
    // A board hides the desktop: its colours need no capture.
    if (InkCanvasWindow* canvas = FindCanvas(displayId); canvas != nullptr && canvas->GetBoardColor()) {
        canvas->SetMosaicSource(MosaicSourceFor(*canvas, nullptr));
        return;
    }
    try {
        AsyncOperation operation = StartDesktopCapture(service, MosaicCaptureRequest(displayId),
            [this, displayId](DesktopCaptureResult result) { OnDisplayCaptureDone(displayId, std::move(result)); });
        if (!operation.IsEmpty())
            m_displayCaptures[displayId] = std::move(operation);
    } catch (...) {
        // Captures for the mosaic tool fail silently: the canvas keeps its previous source.
    }
}

bool InkSessionController::CaptureWouldHideWindows(const std::string& displayId) const
{
    if (!MosaicReadyCaptureService(m_application))
        return false;
    // A board's colours need no capture.
    if (const InkCanvasWindow* canvas = FindCanvas(displayId); canvas == nullptr || canvas->GetBoardColor())
        return false;
    // Asked by trying: the platform refuses the exclusion where it cannot keep the windows out of captures.
    const CaptureExclusionHold probe = m_captureExclusionSupport
        ? CaptureExclusionHold::Acquire(*m_captureExclusionSupport) : CaptureExclusionHold::Acquire();
    return !probe;
}

void InkSessionController::OnMosaicStrokeStarted(const std::string& displayId)
{
    // Hidden windows would take the drag's pointer away: its moves would reach the window below, and a
    // release meanwhile would end the stroke where the canvas last saw the pointer. The stroke is painted
    // with the colours the canvas has and recoloured from a capture once it is finished.
    if (CaptureWouldHideWindows(displayId)) {
        m_uncapturedMosaicDrags.insert(displayId);
        return;
    }
    m_uncapturedMosaicDrags.erase(displayId);
    RequestDisplayCapture(displayId);
}

void InkSessionController::CaptureAllDisplays()
{
    std::vector<std::string> displayIds;
    displayIds.reserve(m_canvases.size());
    for (const auto& canvas : m_canvases)
        displayIds.push_back(canvas->GetDisplay().Id);
    for (const std::string& displayId : displayIds)
        RequestDisplayCapture(displayId);
}

void InkSessionController::ClearMosaicSources()
{
    m_displayCaptures.clear();
    m_uncapturedMosaicDrags.clear();
    for (const auto& canvas : m_canvases)
        canvas->SetMosaicSource(nullptr);
}

void InkSessionController::OnDisplayCaptureDone(const std::string& displayId, DesktopCaptureResult result)
{
    m_displayCaptures.erase(displayId);
    if (!HasCapturedImage(result))
        return;
    InkCanvasWindow* canvas = FindCanvas(displayId);
    if (!canvas)
        return;
    canvas->SetMosaicSource(MosaicSourceFor(*canvas, result.Image.get()));
}

void InkSessionController::QueueMosaic(const std::string& displayId, InkStroke stroke)
{
    // Its drag took no capture (that would have hidden the windows under it): one is taken now.
    const bool recolour = m_uncapturedMosaicDrags.erase(displayId) > 0 && !stroke.mosaicCells.empty();
    if (stroke.mosaicCells.empty()) {
        // Drawn while the canvas had no colours: the stroke waits for a capture of its own.
        if (!IsCaptureAvailable()) {
            m_application.ShowMosaicFailureNotification(MosaicNoCapture);
            return;
        }
    } else if (!recolour && m_mosaicQueue.empty() && m_mosaicCapture.IsEmpty()) {
        InkCanvasWindow* canvas = FindCanvas(displayId);
        if (!canvas || !canvas->AddStroke(std::move(stroke)))
            m_application.ShowMosaicFailureNotification(MosaicNotAdded);
        return;
    }
    // Strokes with colours queue behind strokes that wait, so they reach their documents in drawing order.
    if (m_mosaicQueue.size() >= MaxQueuedMosaics) {
        m_application.ShowMosaicFailureNotification(MosaicNoCapture);
        return;
    }
    m_mosaicQueue.push_back({displayId, std::move(stroke), recolour});
    ProcessMosaicQueue();
}

void InkSessionController::AddUncapturedMosaic(InkMosaicRequest request, int failure)
{
    if (!request.recolour) {
        m_application.ShowMosaicFailureNotification(failure);
        return;
    }
    InkCanvasWindow* canvas = FindCanvas(request.displayId);
    if (!canvas || !canvas->AddStroke(std::move(request.stroke)))
        m_application.ShowMosaicFailureNotification(MosaicNotAdded);
}

void InkSessionController::ProcessMosaicQueue()
{
    while (m_mosaicCapture.IsEmpty()) {
        while (!m_mosaicQueue.empty() && !m_mosaicQueue.front().recolour
            && !m_mosaicQueue.front().stroke.mosaicCells.empty()) {
            InkMosaicRequest request = std::move(m_mosaicQueue.front());
            m_mosaicQueue.pop_front();
            InkCanvasWindow* canvas = FindCanvas(request.displayId);
            if (!canvas || !canvas->AddStroke(std::move(request.stroke)))
                m_application.ShowMosaicFailureNotification(MosaicNotAdded);
        }
        if (m_mosaicQueue.empty())
            return;

        const std::shared_ptr<IDesktopCaptureService> service = MosaicReadyCaptureService(m_application);
        if (!service) {
            InkMosaicRequest request = std::move(m_mosaicQueue.front());
            m_mosaicQueue.pop_front();
            AddUncapturedMosaic(std::move(request), MosaicNoCapture);
            continue;
        }
        try {
            m_mosaicCapture = StartDesktopCapture(service, MosaicCaptureRequest(m_mosaicQueue.front().displayId),
                [this](DesktopCaptureResult result) { OnMosaicCaptureDone(std::move(result)); });
        } catch (...) {
            m_mosaicCapture = AsyncOperation();
        }
        if (!m_mosaicCapture.IsEmpty())
            return;
        InkMosaicRequest request = std::move(m_mosaicQueue.front());
        m_mosaicQueue.pop_front();
        AddUncapturedMosaic(std::move(request), MosaicNotAdded);
    }
}

void InkSessionController::OnMosaicCaptureDone(DesktopCaptureResult result)
{
    m_mosaicCapture.Cancel();
    // An undo may have emptied the queue meanwhile.
    if (m_mosaicQueue.empty())
        return;
    InkMosaicRequest request = std::move(m_mosaicQueue.front());
    m_mosaicQueue.pop_front();

    InkCanvasWindow* canvas = HasCapturedImage(result) ? FindCanvas(request.displayId) : nullptr;
    std::shared_ptr<const InkMosaicSource> source;
    if (canvas) {
        source = MosaicSourceFor(*canvas, result.Image.get());
        canvas->SetMosaicSource(source);
    }
    if (!source) {
        const int status = static_cast<int>(result.Status);
        AddUncapturedMosaic(std::move(request), status != 0 ? status : MosaicNotAdded);
    } else if (!request.stroke.RebuildMosaic(*source) || !canvas->AddStroke(std::move(request.stroke))) {
        m_application.ShowMosaicFailureNotification(MosaicNotAdded);
    }
    ProcessMosaicQueue();
}

void InkSessionController::UpdatePointerTracking(bool force)
{
    PointerHighlightSettings settings = m_application.Settings().pointer;
    m_pointerHighlight.ApplySettings(settings);

    // The highlight is only observed in click-through mode with the marks visible.
    const bool stop = m_shuttingDown || (!settings.highlight && !settings.clicks) || !m_state.annotationsVisible
        || m_state.drawingActive || m_state.board != InkBoardMode::None;
    if (stop) {
        m_pointerSubscription.Reset();
        m_pointerHighlight.Reset();
        m_pointerTrackingWanted = false;
    } else if (!m_pointerSubscription && (!m_pointerTrackingWanted || force)) {
        SubscribeDesktopPointer();
    }
    UpdatePointerViews();
    RefreshAll();
}

void InkSessionController::SubscribeDesktopPointer()
{
    m_pointerTrackingWanted = true;
    m_pointerStatus = 1;
    try {
        if (!m_desktopPointer)
            m_desktopPointer = m_application.PlatformServices().GetDesktopPointerService();
        if (!m_desktopPointer || m_desktopPointer->GetAvailability() != 0)
            return;
        Tovalin::DesktopPointerSubscribeResult result =
            m_desktopPointer->Subscribe([this](const Tovalin::DesktopPointerEvent& event) {
                m_pointerHighlight.OnPointerEvent(event);
                UpdatePointerViews();
            });
        m_pointerStatus = static_cast<std::uint32_t>(result.Status);
        m_pointerSubscription = std::move(result.Subscription);
        if (!m_pointerSubscription && m_pointerStatus == 0)
            m_pointerStatus = 3;
    } catch (...) {
        m_pointerStatus = 3;
    }
}

void InkSessionController::UpdatePointerViews()
{
    const std::int64_t now = NowNanoseconds();
    for (const auto& canvas : m_canvases)
        canvas->SetPointerMarkers(m_pointerHighlight.ComputeMarkers(canvas->GetDisplay().Id, now));
    if (!m_pointerHighlight.HasRunningAnimation(now)) {
        m_pointerAnimationTimer.Reset();
        return;
    }
    if (m_pointerAnimationTimer)
        return;
    try {
        m_pointerAnimationTimer = ScheduleCallback(PointerAnimationMs, [this] { UpdatePointerViews(); }, true);
    } catch (...) {
        m_pointerAnimationTimer.Reset();
    }
    if (m_pointerAnimationTimer)
        return;
    // Without a tick a ring would stay frozen mid-animation; nothing is shown instead.
    m_pointerHighlight.Reset();
    for (const auto& canvas : m_canvases)
        canvas->SetPointerMarkers({});
}

bool InkSessionController::IsPointerServiceAvailable() const
{
    const std::shared_ptr<Tovalin::IDesktopPointerService> service =
        m_desktopPointer ? m_desktopPointer : m_application.PlatformServices().GetDesktopPointerService();
    return service && service->GetAvailability() == 0;
}

bool InkSessionController::PointerTrackingFailed() const
{
    return m_pointerTrackingWanted && m_pointerStatus != 0;
}

} // namespace Scrivlet
