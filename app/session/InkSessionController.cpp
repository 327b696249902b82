/*
 * Runs the windows of a drawing session: it builds a canvas for each display, wires the canvases'
 * events back to itself and pushes the tool, board and visibility kept in m_state out to them.
 * Start makes the toolbar and then the canvases; a display change that matters replaces the
 * canvases over the documents m_state holds by display id. Activation goes through
 * ActivateAppWindow, which remembers the outside window in front so that RestoreClickTarget can
 * hand focus back to it. m_hiddenAll and m_shuttingDown are read along these paths, so both are
 * set before the work that depends on them.
 */
#include "app/session/InkSessionController.h"

#include "app/shell/InkApplication.h"
#include "app/canvas/InkCanvasWindow.h"
#include "app/ink/InkDocument.h"
#include "app/toolbar/InkToolbarWindow.h"

#include "tovalin/platform/IDesktopPointerService.h"
#include "tovalin/platform/IDesktopWindowService.h"
#include "tovalin/platform/IDisplayService.h"
#include "tovalin/input/FocusManager.h"
#include "tovalin/runtime/SetAndRestore.h"
#include "tovalin/runtime/SteadyClock.h"

#include <cmath>
#include <unordered_set>
#include <utility>

namespace Scrivlet {
namespace {

constexpr double SessionDisplaySizeTolerance = 0.5;
// Absorbs rounding only: 1.25 to 1.2505 counts as the same scale, 1.25 to 1.5 as a new one.
constexpr double SessionDisplayScaleTolerance = 0.001;
constexpr auto SessionTransparentLevel = static_cast<Tovalin::WindowTransparencyLevel>(1);

// Stands in when the platform lists no display, so the session always has a canvas.
Tovalin::PlatformDisplay SessionFallbackDisplay()
{
    Tovalin::PlatformDisplay display;
    // A fixed id, so each fallback canvas asks m_state for the same document.
    display.Id = "primary";
    display.Name = "Display";
    display.Size = { 1280, 800 };
    display.WorkArea = { 0, 0, 1280, 800 };
    display.PixelSize = { 0, 0 };
    display.Scale = { 1.0, 1.0 };
    display.Orientation = 0;
    display.IsPrimary = true;
    return display;
}

// The platform's list with repeated ids left out: ids key the canvases and
// documents, and two canvases over one document would edit it at once.
std::vector<Tovalin::PlatformDisplay> SessionReadDisplays(Tovalin::IDisplayService* service)
{
    // A missing service and a service without displays both give an empty list; RebuildCanvases
    // then uses the fallback. Of repeated ids the first entry wins, and the order is kept.
    std::vector<Tovalin::PlatformDisplay> displays;
    if (service == nullptr)
        return displays;
    std::unordered_set<std::string> seen;
    for (Tovalin::PlatformDisplay& display : service->GetDisplays()) {
        if (seen.insert(display.Id).second)
            displays.push_back(std::move(display));
    }
    return displays;
}

// Written so that a size or scale that is not a number counts as changed.
bool SessionWithin(double a, double b, double tolerance)
{
    return std::fabs(a - b) <= tolerance;
}

// Looks at size and scale alone, so a display that merely moves or changes its work area keeps its
// canvas.
bool SessionDisplayKeepsCanvas(const Tovalin::PlatformDisplay& old, const Tovalin::PlatformDisplay& now)
{
    return SessionWithin(old.Size.width, now.Size.width, SessionDisplaySizeTolerance)
        && SessionWithin(old.Size.height, now.Size.height, SessionDisplaySizeTolerance)
        && SessionWithin(old.Scale.x, now.Scale.x, SessionDisplayScaleTolerance)
        && SessionWithin(old.Scale.y, now.Scale.y, SessionDisplayScaleTolerance);
}

// A scheduled one-shot that re-arms itself after each run until released.
struct SessionRepeatingTimer {
    Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler;
    Tovalin::DispatcherHandle dispatcher;
    std::int64_t delayMs = 0;
    std::function<void()> callback;
    Tovalin::Subscription armed;
    // Catches a callback that still runs after Release has reset armed.
    bool stopped = false;

    static void Arm(const std::shared_ptr<SessionRepeatingTimer>& timer)
    {
        // The pending callback must not own the timer: armed keeps the callback, so a strong
        // pointer would close a cycle and the timer would outlive its token.
        std::weak_ptr<SessionRepeatingTimer> weak = timer;
        timer->armed = timer->scheduler(timer->dispatcher, timer->delayMs, [weak] {
            const std::shared_ptr<SessionRepeatingTimer> self = weak.lock();
            if (self == nullptr || self->stopped)
                return;
            // Re-armed before the callback runs, so that a release from inside the callback finds
            // the next run in armed and cancels it.
            Arm(self);
            // The callback may end the timer; the copy and the lock keep both alive meanwhile.
            const std::function<void()> callback = self->callback;
            callback();
        });
    }
};

// The lasting owner of a repeating timer, wrapped in the Subscription that ScheduleCallback
// returns. A second Release finds no timer and does nothing.
struct SessionRepeatingTimerToken {
    std::shared_ptr<SessionRepeatingTimer> timer;

    void Release() noexcept
    {
        if (timer == nullptr)
            return;
        timer->stopped = true;
        timer->armed.Reset();
        timer.reset();
    }
};

} // namespace

InkSessionController::InkSessionController(InkApplication& application)
    : m_application(application)
{
}

InkSessionController::~InkSessionController()
{
    Shutdown();
}

void InkSessionController::SetTimingForTesting(const Tovalin::SteadyClock* clock,
    Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler)
{
    // A null clock means the system clock, both here and in m_state. Canvases take the scheduler
    // when RebuildCanvases makes them, so timing set before Start reaches all the windows.
    m_clock = clock;
    m_state.clock = clock != nullptr ? clock : &Tovalin::SteadyClock::System();
    m_scheduler = std::move(scheduler);
    if (m_toolbar != nullptr)
        m_toolbar->SetDelayedCallbackScheduler(m_scheduler);
}

std::int64_t InkSessionController::NowNanoseconds() const
{
    return (m_clock != nullptr ? *m_clock : Tovalin::SteadyClock::System()).NowNanoseconds();
}

// Without an injected scheduler the dispatcher does both kinds of callback itself. An injected one
// knows only one-shots, so a repeating callback is built from a SessionRepeatingTimer: with a
// delay of 16 it is armed for 16, and each run arms the next. The caller must keep the returned
// subscription, as it owns the repeating timer.
Tovalin::Subscription InkSessionController::ScheduleCallback(std::int64_t delayMs, std::function<void()> callback,
    bool repeating)
{
    Tovalin::DispatcherHandle dispatcher = m_application.Dispatcher().GetHandle();
    if (!m_scheduler)
        return m_application.Dispatcher().PostDelayed(delayMs, std::move(callback), repeating);
    if (!repeating)
        return m_scheduler(dispatcher, delayMs, std::move(callback));
    auto timer = std::make_shared<SessionRepeatingTimer>();
    timer->scheduler = m_scheduler;
    timer->dispatcher = std::move(dispatcher);
    // A repeating delay of 0 becomes 1, so each re-arm falls later than the run that made it.
    timer->delayMs = std::max<std::int64_t>(delayMs, 1);
    timer->callback = std::move(callback);
    SessionRepeatingTimer::Arm(timer);
    // The scheduler took nothing, so the caller gets an empty subscription instead of one that
    // looks alive.
    if (timer->armed.IsEmpty())
        return {};
    return Tovalin::Subscription::Create(SessionRepeatingTimerToken { std::move(timer) });
}

void InkSessionController::Start()
{
    m_shuttingDown = false;
    m_hiddenAll = false;
    // Comes before the canvases are built, because ApplyStateToCanvas hands them the styles from
    // m_state.
    m_state.SetToolStyles(m_application.Settings().toolStyles);

    m_toolbarActiveSubscription.Reset();
    m_toolbar = std::make_shared<InkToolbarWindow>(m_application, *this);
    m_toolbar->SetDelayedCallbackScheduler(m_scheduler);
    m_application.Lifetime().SetMainWindow(m_toolbar.get());
    m_toolbarActiveSubscription = m_toolbar->SubscribeActivated([this](Tovalin::Window&, bool active) {
        if (active)
            RaiseWindows();
    });

    // The toolbar already exists here, so the raise at the end of the rebuild can put it above the
    // new canvases.
    RebuildCanvases();

    if (std::shared_ptr<Tovalin::IDisplayService> displays = m_application.PlatformServices().GetDisplayService())
        m_displaysChangedSubscription = displays->ConnectDisplaysChanged([this] { OnDisplaysChanged(); });

    // The toolbar gets its size before its position, and its position before it is shown.
    m_toolbar->FitToContent();
    const InkSettings& settings = m_application.Settings();
    if (settings.rememberToolbarPosition && settings.hasToolbarPosition)
        m_toolbar->RestorePosition({ settings.toolbarDisplayId, settings.toolbarX, settings.toolbarY });
    else
        m_toolbar->PlaceAtDefaultPosition();

    m_toolbar->Show(false);
    ActivateAppWindow(*m_toolbar);
    RaiseWindows();
}

// Replaces the canvases in a fixed order: commit and compact the old ones, drop their
// subscriptions, release them, then build, show and focus the new ones. The tool, the board and
// m_hiddenAll must be current on entry, as they decide how the new canvases start and which of
// them appear.
void InkSessionController::RebuildCanvases()
{
    m_pointerHighlight.Reset();
    m_displayCaptures.clear();

    std::optional<std::string> foregroundId;
    // The foreground matters only while drawing, when a canvas may hold the keyboard. If the query
    // fails, foregroundId stays empty and no focus is passed on.
    if (m_desktopWindows != nullptr && m_state.drawingActive) {
        Tovalin::PlatformValueResult<std::string> foreground = m_desktopWindows->GetForegroundWindowId();
        if (foreground.status == 0 && foreground.value)
            foregroundId = std::move(foreground.value);
    }

    // The foreground canvas outlives the rebuild, so that its focus can pass to its successor.
    std::shared_ptr<InkCanvasWindow> held;
    // The member list is emptied first, so a handler that fires while old canvases commit their
    // text or close finds none of them through m_canvases.
    std::vector<std::shared_ptr<InkCanvasWindow>> old = std::move(m_canvases);
    m_canvases.clear();
    for (std::shared_ptr<InkCanvasWindow>& canvas : old) {
        canvas->CommitEditing();
        canvas->CompactDocument();
        if (foregroundId && *foregroundId == canvas->GetNativeHandleString())
            held = std::move(canvas);
    }
    // The subscriptions go before the windows they watch, so closing an old canvas no longer
    // reaches this controller, and the raw window pointers in the handlers are not used
    // afterwards.
    m_canvasActiveSubscriptions.clear();
    m_canvasClosingSubscriptions.clear();
    m_canvasTransparencySubscriptions.clear();
    old.clear();

    std::shared_ptr<Tovalin::IDisplayService> service = m_application.PlatformServices().GetDisplayService();
    std::vector<Tovalin::PlatformDisplay> displays = SessionReadDisplays(service.get());
    if (displays.empty())
        displays.push_back(SessionFallbackDisplay());

    std::vector<std::string> ids;
    ids.reserve(displays.size());
    for (const Tovalin::PlatformDisplay& display : displays)
        ids.push_back(display.Id);
    m_state.SetCurrentDisplays(ids);

    // New canvases gather in a local list and reach m_canvases only when all are built. If one
    // throws, the catch block drops the subscriptions, the list frees the canvases on the way out,
    // and m_canvases stays empty.
    std::vector<std::shared_ptr<InkCanvasWindow>> built;
    std::vector<Tovalin::Window*> toShow;
    try {
        for (const Tovalin::PlatformDisplay& display : displays) {
            std::shared_ptr<InkDocument> document = m_state.GetOrCreateDocument(display.Id);
            auto canvas = std::make_shared<InkCanvasWindow>(display, std::move(document));
            built.push_back(canvas);
            if (m_scheduler)
                canvas->SetDelayedCallbackScheduler(m_scheduler);
            ConnectCanvas(*canvas, display.Id);
            ApplyStateToCanvas(*canvas);
            m_application.RegisterWindow(*canvas);
            const bool board = m_state.board != InkBoardMode::None;
            // A canvas with a board may show at any transparency level; one without must have
            // reached the transparent level, or it could cover the desktop. It also needs a reason
            // to be up: with drawing off, no board and no input passthrough it is left out, while
            // passthrough alone is enough to show it.
            if (!m_hiddenAll && (board || canvas->GetActualTransparencyLevel() == SessionTransparentLevel)
                && (m_state.drawingActive || board || canvas->GetInputPassthrough()))
                toShow.push_back(canvas.get());
        }
    } catch (...) {
        m_canvasActiveSubscriptions.clear();
        m_canvasClosingSubscriptions.clear();
        m_canvasTransparencySubscriptions.clear();
        throw;
    }
    m_canvases = std::move(built);
    if (!toShow.empty())
        m_application.ShowWindows(toShow, nullptr);

    // Runs a second time over the finished list, after ShowWindows, and also brings pointer
    // tracking in line with the new canvases.
    ApplyStateToCanvases();
    UpdateFade();
    if (m_toolbar != nullptr && m_toolbar->HasLivePlatformWindow())
        m_toolbar->EnsurePlacement();

    // Focus moves only if the old canvas is still in front; if the user has switched to another
    // program meanwhile, it is left there. The old window is released after its successor was
    // asked to take over, so the foreground does not fall to some other window in between.
    if (held != nullptr) {
        const Tovalin::PlatformValueResult<std::string> foreground = DesktopWindows().GetForegroundWindowId();
        if (foreground.status == 0 && foreground.value && *foreground.value == held->GetNativeHandleString())
            FocusActiveCanvas();
        held.reset();
    }

    RaiseWindows();
    m_application.ScheduleHotKeyRefresh();

    // The captures under way were dropped at the start of the rebuild, so an active mosaic tool
    // asks for new ones.
    if (m_state.drawingActive && m_state.tool == InkTool::Mosaic) {
        for (const std::string& id : ids)
            RequestDisplayCapture(id);
    }
}

// Handlers copy the display id, since the display it came from belongs to the caller's loop. They
// also keep a raw pointer to the canvas, which holds only while subscriptions are cleared before
// canvases are released, as RebuildCanvases and Shutdown both do.
void InkSessionController::ConnectCanvas(InkCanvasWindow& canvas, const std::string& displayId)
{
    InkCanvasWindow* window = &canvas;
    m_canvasClosingSubscriptions.push_back(canvas.SubscribeClosing(
        [this](Tovalin::Window&, Tovalin::WindowClosingEventArgs& args) { OnCanvasClosing(args); }));
    canvas.SetTitle(m_application.Localize("scrivlet.app.name"));
    if (std::shared_ptr<Tovalin::DesktopIcon> icon = m_application.WindowIcon())
        canvas.SetIcon(std::move(icon));

    canvas.SetDocumentChangedHandler([this, displayId] {
        // The change is recorded first, so that the fade timer and the toolbar work from a state
        // that already counts it.
        m_state.RecordChange(displayId);
        UpdateFade();
        CompactAllDocuments();
        if (m_toolbar != nullptr)
            m_toolbar->RefreshState();
    });
    canvas.SetEscapeHandler([this] { SetDrawingActive(false); });
    canvas.SetKeyHandler([this](Tovalin::KeyboardEventArgs& args) { m_application.HandleAnnotationShortcut(args); });
    canvas.SetActivationHandler([this, displayId, window] {
        // Set before activation, because FocusActiveCanvas and RestoreClickTarget pick their
        // canvas by this id.
        m_currentDisplayId = displayId;
        return ActivateAppWindow(*window);
    });
    canvas.SetTextEditingChangedHandler([this] { m_application.ScheduleHotKeyRefresh(); });
    canvas.SetNotePasteTruncatedHandler([this] { m_application.ShowNotePasteTruncatedNotification(); });
    canvas.SetInteractionEndedHandler([this] { RaiseWindows(); });
    canvas.SetMosaicCompletedHandler([this, displayId](InkStroke stroke) { QueueMosaic(displayId, std::move(stroke)); });
    canvas.SetMosaicCaptureRequestedHandler([this, displayId] { OnMosaicStrokeStarted(displayId); });

    m_canvasActiveSubscriptions.push_back(canvas.SubscribeActivated([this, displayId](Tovalin::Window&, bool active) {
        if (!active)
            return;
        m_currentDisplayId = displayId;
        RaiseWindows();
    }));
    m_canvasTransparencySubscriptions.push_back(canvas.SubscribeTransparencyLevelChanged(
        [this, window](Tovalin::Window&, Tovalin::WindowTransparencyLevel) {
            // The level can change after the canvas was made. While the session is hidden the
            // canvas is hidden again rather than given its mode.
            if (m_hiddenAll)
                window->Hide();
            else
                window->ApplyMode(m_state.drawingActive, m_state.board);
        }));
}

void InkSessionController::OnCanvasClosing(Tovalin::WindowClosingEventArgs& args)
{
    // Closes with another reason, and closes during Shutdown, must go through, or the windows
    // could not be torn down.
    if (m_shuttingDown || args.Reason != Tovalin::WindowCloseReason::CloseRequested)
        return;
    // A canvas is never closed by the user; the close hides the whole session instead.
    args.Cancel = true;
    HideAll();
}

// Rebuilds only when the set of ids, a size or a scale differs. Equal counts plus a canvas found
// for each display prove the sets equal, because repeated ids were left out. On the fallback
// canvas an empty list means 0 against 1, so it rebuilds again.
void InkSessionController::OnDisplaysChanged()
{
    std::shared_ptr<Tovalin::IDisplayService> service = m_application.PlatformServices().GetDisplayService();
    const std::vector<Tovalin::PlatformDisplay> displays = SessionReadDisplays(service.get());
    if (displays.size() != m_canvases.size()) {
        RebuildCanvases();
        return;
    }
    for (const Tovalin::PlatformDisplay& display : displays) {
        InkCanvasWindow* canvas = FindCanvas(display.Id);
        if (canvas == nullptr || !SessionDisplayKeepsCanvas(canvas->GetDisplay(), display)) {
            RebuildCanvases();
            return;
        }
    }
    if (m_toolbar != nullptr && m_toolbar->HasLivePlatformWindow())
        m_toolbar->EnsurePlacement();
}

// The pointer is borrowed and holds until the next rebuild or Shutdown; null means that the
// display has no canvas.
InkCanvasWindow* InkSessionController::FindCanvas(const std::string& displayId) const
{
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        if (canvas->GetDisplay().Id == displayId)
            return canvas.get();
    }
    return nullptr;
}

// Fetched on first use and kept until Shutdown. RebuildCanvases tests the member itself, so a
// first build does not fetch the service just to look for an old foreground canvas.
Tovalin::IDesktopWindowService& InkSessionController::DesktopWindows()
{
    if (m_desktopWindows == nullptr)
        m_desktopWindows = m_application.PlatformServices().GetDesktopWindowService();
    return *m_desktopWindows;
}

bool InkSessionController::IsOwnWindow(const Tovalin::Window& window) const
{
    if (&window == m_toolbar.get())
        return true;
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        if (&window == canvas.get())
            return true;
    }
    return false;
}

// Brings a window of the application to the front, noting first which outside window was there.
// Returns false during shutdown, true if the window was already active, else the result of
// Activate.
bool InkSessionController::ActivateAppWindow(Tovalin::Window& window)
{
    if (m_shuttingDown)
        return false;
    if (&window == m_toolbar.get()) {
        // The current display follows the toolbar, but only to a display that has a canvas;
        // otherwise the previous choice stands.
        std::optional<Tovalin::ScreenPoint> position = m_toolbar->GetActualPosition();
        if (!position)
            position = m_toolbar->GetPosition();
        if (position && FindCanvas(position->displayId) != nullptr)
            m_currentDisplayId = position->displayId;
    }

    const Tovalin::PlatformValueResult<std::string> foreground = DesktopWindows().GetForegroundWindowId();
    const Tovalin::FocusManager* focus = window.GetFocusManager();
    // The desktop, the window's input state and its focus manager must all agree; if one lags
    // behind, the window is activated again.
    const bool alreadyActive = foreground.status == 0 && foreground.value
        && *foreground.value == window.GetNativeHandleString() && window.GetInputState().isActive != 0
        && focus != nullptr && focus->IsWindowActive();
    bool result = true;
    if (!alreadyActive) {
        // Must precede Activate: afterwards the foreground window would be our own and the outside
        // one could no longer be read.
        StoreActivationTarget(foreground);
        result = window.Activate();
    }
    // Activate may run handlers, so the shutdown flag is read again. IsOwnWindow compares
    // addresses alone. For any other window of the application raising is skipped, as it would put
    // the canvases above the window just activated.
    if (!m_shuttingDown && IsOwnWindow(window))
        RaiseWindows();
    return result;
}

// Has three outcomes: one of our windows in front keeps the stored target, an outside window
// replaces it, and a failed query clears it. Going from an editor to the toolbar and then to a
// canvas therefore still leads back to the editor.
void InkSessionController::StoreActivationTarget(const Tovalin::PlatformValueResult<std::string>& foreground)
{
    if (foreground.status == 0 && foreground.value && !foreground.value->empty()) {
        for (Tovalin::Window* window : m_application.Lifetime().GetWindows()) {
            // Our own window in front says nothing about where the user was before.
            if (window != nullptr && window->GetNativeHandleString() == *foreground.value)
                return;
        }
    }
    m_clickTarget.reset();
    if (foreground.status != 0 || !foreground.value)
        return;
    Tovalin::PlatformValueResult<std::shared_ptr<Tovalin::IDesktopActivationTarget>> captured
        = DesktopWindows().CaptureActivationTarget(*foreground.value);
    if (captured.status == 0 && captured.value && *captured.value != nullptr)
        m_clickTarget = std::move(*captured.value);
}

void InkSessionController::CaptureForegroundWindow()
{
    if (m_shuttingDown)
        return;
    StoreActivationTarget(DesktopWindows().GetForegroundWindowId());
}

void InkSessionController::RestoreClickTarget()
{
    // Moved out, so a target is used at most once and a later call cannot return to a stale
    // window.
    std::shared_ptr<Tovalin::IDesktopActivationTarget> target = std::move(m_clickTarget);
    m_clickTarget = nullptr;

    Tovalin::Window* active = nullptr;
    if (m_toolbar != nullptr && m_toolbar->GetInputState().isActive != 0)
        active = m_toolbar.get();
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        if (canvas->GetInputState().isActive != 0)
            active = canvas.get();
    }

    // With none of our windows active there is no focus to give back, which counts as success. A
    // missing target or a failed activation leads to the announcement, on the current display's
    // canvas or else the first.
    bool ok = true;
    if (active != nullptr)
        ok = target != nullptr && target->Activate(active->GetNativeHandleString()) == 0;
    if (ok || !m_state.annotationsVisible || m_canvases.empty())
        return;
    InkCanvasWindow* canvas = FindCanvas(m_currentDisplayId);
    if (canvas == nullptr)
        canvas = m_canvases.front().get();
    canvas->ShowAnnouncement(m_application.Localize("scrivlet.shortcut.clickTarget"));
}

void InkSessionController::FocusActiveCanvas()
{
    // Moving focus during text editing would take the keyboard from the note being typed.
    if (!m_state.drawingActive || IsEditingText())
        return;
    // A hidden canvas or one that lets input through cannot serve as the drawing target. The
    // current display is tried first, then the list in order.
    auto usable = [](const InkCanvasWindow* canvas) {
        return canvas != nullptr && canvas->GetIsPlatformVisible() && !canvas->GetInputPassthrough();
    };
    InkCanvasWindow* target = FindCanvas(m_currentDisplayId);
    if (!usable(target)) {
        target = nullptr;
        for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
            if (usable(canvas.get())) {
                target = canvas.get();
                break;
            }
        }
    }
    if (target != nullptr)
        target->ActivateForInput();
}

void InkSessionController::RaiseWindows()
{
    // Raising can set off activation handlers that call back here; the flag stops that loop, and
    // the guard restores it on leaving.
    if (m_raising)
        return;
    Tovalin::Internal::SetAndRestore<bool> raising(m_raising, true);
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        if (canvas->HasLivePlatformWindow())
            canvas->Raise();
    }
    // Last, so that the toolbar stays above the canvases.
    if (m_toolbar != nullptr && m_toolbar->HasLivePlatformWindow())
        m_toolbar->Raise();
}

void InkSessionController::ApplyStateToCanvas(InkCanvasWindow& canvas)
{
    canvas.SetTool(m_state.tool);
    canvas.SetToolStyles(m_state.styles);
    canvas.SetFadeMode(m_state.fadeMode);
    canvas.SetAnnotationsVisible(m_state.annotationsVisible);
    if (m_hiddenAll)
        canvas.Hide();
    else
        canvas.ApplyMode(m_state.drawingActive, m_state.board);
}

void InkSessionController::ApplyStateToCanvases()
{
    bool endHide = false;
    bool showToolbar = false;
    // Making the marks visible again ends a HideAll. The flag is cleared before the loop, because
    // ApplyStateToCanvas would otherwise hide each canvas once more.
    if (m_hiddenAll && m_state.annotationsVisible) {
        showToolbar = m_toolbarWasVisible;
        m_hiddenAll = false;
        endHide = true;
    }
    const bool board = m_state.board != InkBoardMode::None;
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        ApplyStateToCanvas(*canvas);
        if (endHide && !canvas->GetIsPlatformVisible() && (m_state.drawingActive || board)
            && (board || canvas->GetActualTransparencyLevel() == SessionTransparentLevel))
            canvas->Show(false);
    }
    UpdatePointerTracking(false);
    // The toolbar returns only if it was showing when HideAll ran.
    if (endHide && showToolbar)
        ShowToolbar();
    RaiseWindows();
}

void InkSessionController::CompactAllDocuments()
{
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases)
        canvas->CompactDocument();
}

void InkSessionController::RefreshAll()
{
    CompactAllDocuments();
    RefreshToolbar();
}

void InkSessionController::RefreshToolbar()
{
    if (m_toolbar != nullptr)
        m_toolbar->RefreshState();
}

void InkSessionController::RefreshLocalizedTexts()
{
    const std::string title = m_application.Localize("scrivlet.app.name");
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases)
        canvas->SetTitle(title);
    if (m_toolbar != nullptr)
        m_toolbar->RefreshTexts();
}

void InkSessionController::RefreshDesktopState()
{
    CaptureForegroundWindow();
}

void InkSessionController::RefreshUpdateBadge()
{
    RefreshToolbar();
}

void InkSessionController::ShowToolbar()
{
    if (m_toolbar == nullptr)
        return;
    // Without a live platform window the toolbar is measured and placed anew before it is shown.
    if (!m_toolbar->HasLivePlatformWindow()) {
        m_toolbar->FitToContent();
        m_toolbar->EnsurePlacement();
    }
    const bool wasVisible = m_toolbar->GetIsPlatformVisible();
    m_toolbar->Show(false);
    ActivateAppWindow(*m_toolbar);
    // The application is told only of a real change, so showing a visible toolbar again stays
    // silent.
    if (!wasVisible && m_toolbar->GetIsPlatformVisible())
        m_application.OnToolbarShown();
    RaiseWindows();
}

void InkSessionController::HideToolbar()
{
    if (m_toolbar == nullptr)
        return;
    const bool wasVisible = m_toolbar->GetIsPlatformVisible();
    m_toolbar->Hide();
    FocusActiveCanvas();
    // The same notification serves hiding too: it is sent whenever the toolbar's visibility has
    // changed.
    if (wasVisible && !m_toolbar->GetIsPlatformVisible())
        m_application.OnToolbarShown();
}

bool InkSessionController::IsToolbarVisible() const
{
    return m_toolbar != nullptr && m_toolbar->GetIsPlatformVisible();
}

// Empty unless the user placed the toolbar, so a default position is not reported as a chosen one.
std::optional<Tovalin::ScreenPoint> InkSessionController::ToolbarPosition() const
{
    if (m_toolbar == nullptr || !m_toolbar->IsUserPositioned())
        return std::nullopt;
    return m_toolbar->GetActualPosition();
}

bool InkSessionController::ShowToolbarPrompt(const std::string& text)
{
    return IsToolbarVisible() && m_toolbar->ShowUpdatePrompt(text);
}

void InkSessionController::HideAll()
{
    if (m_shuttingDown)
        return;
    // A second call must not store the toolbar's visibility again: the first call stores true and
    // hides it, and the second would overwrite that with false, so the toolbar would not come
    // back.
    if (!m_hiddenAll) {
        m_toolbarWasVisible = IsToolbarVisible();
        m_hiddenAll = true;
        const bool wasVisible = m_state.annotationsVisible;
        SetAnnotationsVisible(false);
        // With the marks already off, the state is pushed out here, so the canvases still get
        // hidden.
        if (!wasVisible)
            ApplyStateToCanvases();
    }
    HideToolbar();
    RestoreClickTarget();
}

void InkSessionController::ApplySettings()
{
    // Tracking follows the settings even when there is no toolbar to refresh.
    UpdatePointerTracking(true);
    if (m_toolbar == nullptr)
        return;
    m_toolbar->ApplyOrientation(static_cast<int>(m_application.Settings().toolbarOrientation));
    m_toolbar->RefreshTexts();
    m_toolbar->RefreshState();
}

bool InkSessionController::IsEditingText() const
{
    for (const std::shared_ptr<InkCanvasWindow>& canvas : m_canvases) {
        if (canvas->IsEditingText())
            return true;
    }
    return false;
}

// Called by the owner or by the destructor; a repeated run finds the members already empty. The
// flag comes first, since closing windows below can call back into OnCanvasClosing, HideAll or
// ActivateAppWindow, which check it. It stays set until Start.
void InkSessionController::Shutdown()
{
    m_shuttingDown = true;
    m_clickTarget.reset();
    m_desktopWindows.reset();

    // Timers, pointer events and captures stop before the canvases go, so that none of their
    // callbacks meets a session half taken down.
    m_pointerAnimationTimer.Reset();
    m_pointerSubscription.Reset();
    m_desktopPointer.reset();
    m_pointerHighlight.Reset();
    m_pointerTrackingWanted = false;

    m_fadeTimer.Reset();
    m_mosaicCapture.Cancel();
    m_displayCaptures.clear();
    m_mosaicQueue.clear();

    m_displaysChangedSubscription.Reset();
    m_toolbarActiveSubscription.Reset();
    m_canvasActiveSubscriptions.clear();
    m_canvasClosingSubscriptions.clear();
    m_canvasTransparencySubscriptions.clear();

    // The canvases share documents with m_state, so they are released before it is reset.
    m_canvases.clear();
    m_state.Reset();
    m_toolbar.reset();
}

} // namespace Scrivlet
