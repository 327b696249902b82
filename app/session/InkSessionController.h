#pragma once

#include "app/session/InkSessionState.h"
#include "app/canvas/PointerHighlightState.h"

#include "tovalin/platform/IDesktopCaptureService.h"
#include "tovalin/platform/WindowPlatformTypes.h"
#include "tovalin/properties/Rect.h"
#include "tovalin/runtime/AsyncOperationState.h"
#include "tovalin/runtime/DispatcherTimer.h"
#include "tovalin/runtime/Subscription.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tovalin {
class IDesktopActivationTarget;
class IDesktopPointerService;
class IDesktopWindowService;
class SteadyClock;
class Window;
struct WindowClosingEventArgs;
template <typename T> struct PlatformValueResult;
} // namespace Tovalin

namespace Scrivlet {

class InkApplication;
class InkCanvasWindow;
class InkToolbarWindow;

// The annotation session of the running application: one transparent canvas
// per display, the floating toolbar (the application's main window), the
// mode and styles, one document per display id and the session-wide undo
// order. Everything runs on the UI thread. Handlers keep its address, so it
// is made once on the heap and never copied or moved.
class InkSessionController {
public:
    explicit InkSessionController(InkApplication& application);
    InkSessionController(const InkSessionController&) = delete;
    InkSessionController& operator=(const InkSessionController&) = delete;
    ~InkSessionController();

    // Lifecycle, canvases per display, activation and showing.
    void Start();
    void Shutdown();
    void RebuildCanvases();
    void OnDisplaysChanged();
    InkCanvasWindow* FindCanvas(const std::string& displayId) const;
    bool ActivateAppWindow(Tovalin::Window& window);
    void FocusActiveCanvas();
    void CaptureForegroundWindow();
    void RestoreClickTarget();
    void RaiseWindows();
    void ShowToolbar();
    void HideToolbar();
    bool IsToolbarVisible() const;
    std::optional<Tovalin::ScreenPoint> ToolbarPosition() const;
    bool ShowToolbarPrompt(const std::string& text);
    void HideAll();
    void ApplySettings();
    void RefreshToolbar();
    // After a change of culture: window titles and the toolbar's texts.
    void RefreshLocalizedTexts();
    // A tool window is about to be activated by a click: remember the desktop's foreground window.
    void RefreshDesktopState();
    // Whether an update is available may have changed.
    void RefreshUpdateBadge();
    bool IsDrawingActive() const { return m_state.drawingActive; }
    bool IsEditingText() const;

    // Tool modes, styles, shortcuts and announcements.
    InkTool CurrentTool() const { return m_state.tool; }
    InkBoardMode BoardMode() const { return m_state.board; }
    InkToolStyles& ToolStyles() { return m_state.styles; }
    void SelectTool(InkTool tool);
    void SelectPreviousTool();
    void SetToolAndStyles(InkTool tool, const InkToolStyles& styles);
    void SetToolStyles(const InkToolStyles& styles);
    void SetDrawingActive(bool active);
    void ToggleDrawingActive();
    void ApplyColorShortcut(std::uint32_t index);
    void ApplySizeShortcut(int direction);
    void AnnounceTool(std::optional<std::string> messageKey = std::nullopt);

    // History, fade, board and marks visibility.
    void Undo();
    void Redo();
    bool CanUndo() const;
    bool CanRedo() const;
    void ClearAll();
    void ClearAllNow();
    void UpdateFade();
    bool IsAnyStrokeFading(std::int64_t now) const;
    InkFadeMode FadeMode() const { return m_state.fadeMode; }
    void CycleFadeMode();
    void SetFadeMode(InkFadeMode mode);
    void SetBoardMode(InkBoardMode board);
    bool AnnotationsVisible() const { return m_state.annotationsVisible; }
    void SetAnnotationsVisible(bool visible);
    void ToggleAnnotationsVisible();

    // Mosaic captures and desktop pointer tracking.
    bool IsCaptureAvailable() const;
    void RequestDisplayCapture(const std::string& displayId);
    // A mosaic stroke starts on the display: fresh colours for it, now or once its drag is over.
    void OnMosaicStrokeStarted(const std::string& displayId);
    void CaptureAllDisplays();
    void ClearMosaicSources();
    void QueueMosaic(const std::string& displayId, InkStroke stroke);
    void UpdatePointerTracking(bool force);
    bool IsPointerServiceAvailable() const;
    bool PointerTrackingFailed() const;

    // Read by the toolbar and by tests.
    const InkSessionState& State() const { return m_state; }
    const std::vector<std::shared_ptr<InkCanvasWindow>>& Canvases() const { return m_canvases; }
    InkToolbarWindow* Toolbar() const { return m_toolbar.get(); }
    const std::string& CurrentDisplayId() const { return m_currentDisplayId; }

    // Timers and the steady clock; tests put manual ones in. A scheduler of
    // one-shot callbacks also carries repeating ticks, re-armed on each run.
    void SetTimingForTesting(const Tovalin::SteadyClock* clock,
        Tovalin::DispatcherTimer::DelayedCallbackScheduler scheduler);
    // Whether windows can be excluded from captures, instead of asking the platform; empty asks it.
    void SetCaptureExclusionSupportForTesting(std::optional<bool> supported) { m_captureExclusionSupport = supported; }

private:
    void StoreActivationTarget(const Tovalin::PlatformValueResult<std::string>& foreground);
    void ApplyStateToCanvases();
    void ApplyStateToCanvas(InkCanvasWindow& canvas);
    void RefreshAll();
    void CompactAllDocuments();
    void ConnectCanvas(InkCanvasWindow& canvas, const std::string& displayId);
    void OnCanvasClosing(Tovalin::WindowClosingEventArgs& args);
    bool IsOwnWindow(const Tovalin::Window& window) const;
    Tovalin::IDesktopWindowService& DesktopWindows();
    InkCanvasWindow* AnnouncementTarget() const;
    // The toolbar's rectangle in the canvas's coordinates, when it shows on that canvas's display.
    std::optional<Tovalin::Rect> ToolbarRectOn(const InkCanvasWindow& canvas) const;
    // Mosaic needs a capture; without one the selection is refused.
    bool RefusesTool(InkTool tool) const;
    // Starts or stops the mosaic captures after a mode change.
    void FollowMosaicTool(bool wasMosaic);
    // Focus goes to the active canvas while drawing is engaged, else back to the window clicked before.
    void TakeOrReturnFocus(bool engaged);
    // The common tail of a tool or drawing switch: push the state out and follow it with focus,
    // the announcement and the mosaic captures.
    void AfterModeSwitch(bool engaged, bool changed, bool wasMosaic);
    void PersistToolStyles();
    // Shortcuts act only while drawing, outside a text note and a gesture in progress.
    bool AcceptsShortcut();
    void FinishStyleShortcut(const InkToolStyles& changed, int result, const char* missingKey);

    std::int64_t NowNanoseconds() const;
    Tovalin::Subscription ScheduleCallback(std::int64_t delayMs, std::function<void()> callback, bool repeating);

    // --- history, fade, boards and hiding; mosaic captures and pointer tracking ---
    void FadeTick();
    Tovalin::AsyncOperation StartDesktopCapture(const std::shared_ptr<Tovalin::IDesktopCaptureService>& service,
        const Tovalin::DesktopCaptureRequest& request, std::function<void(Tovalin::DesktopCaptureResult)> callback);
    void ProcessMosaicQueue();
    // Whether a capture of the display now would hide the program's windows.
    bool CaptureWouldHideWindows(const std::string& displayId) const;
    // A waiting stroke that gets no capture: one painted already goes in as it is, else it is lost.
    void AddUncapturedMosaic(InkMosaicRequest request, int failure);
    void OnMosaicCaptureDone(Tovalin::DesktopCaptureResult result);
    void OnDisplayCaptureDone(const std::string& displayId, Tovalin::DesktopCaptureResult result);
    void UpdatePointerViews();
    // An undo or redo during a stroke, move or reshape only cancels it.
    bool DiscardInteractions();
    struct CaptureShield;
    class CaptureShieldHold;
    bool HideWindowsForCapture(CaptureShield& shield);
    void ReleaseHiddenWindows(CaptureShield& shield);
    void ShowHiddenWindows(CaptureShield& shield);
    void SubscribeDesktopPointer();
    // --- end history, fade, boards and hiding; mosaic captures and pointer tracking ---

    InkApplication& m_application;
    InkSessionState m_state;
    // Held only here; shared because windows find their owner through it when they close.
    std::vector<std::shared_ptr<InkCanvasWindow>> m_canvases;
    std::shared_ptr<InkToolbarWindow> m_toolbar;
    Tovalin::Subscription m_displaysChangedSubscription;
    Tovalin::Subscription m_toolbarActiveSubscription;
    Tovalin::Subscription m_fadeTimer;
    bool m_fadeTimerRepeating = false;
    std::vector<Tovalin::Subscription> m_canvasActiveSubscriptions;
    std::vector<Tovalin::Subscription> m_canvasClosingSubscriptions;
    std::vector<Tovalin::Subscription> m_canvasTransparencySubscriptions;
    std::deque<InkMosaicRequest> m_mosaicQueue;
    Tovalin::AsyncOperation m_mosaicCapture;
    std::unordered_map<std::string, Tovalin::AsyncOperation> m_displayCaptures;
    // Displays whose mosaic drag took no capture at its press, as it would have hidden the windows.
    std::unordered_set<std::string> m_uncapturedMosaicDrags;
    bool m_raising = false;
    std::string m_currentDisplayId;
    std::shared_ptr<Tovalin::IDesktopWindowService> m_desktopWindows;
    std::shared_ptr<Tovalin::IDesktopActivationTarget> m_clickTarget;
    PointerHighlightState m_pointerHighlight;
    std::shared_ptr<Tovalin::IDesktopPointerService> m_desktopPointer;
    bool m_pointerTrackingWanted = false;
    bool m_shuttingDown = false;
    bool m_toolbarWasVisible = false;
    bool m_hiddenAll = false;
    std::uint32_t m_pointerStatus = 1;
    Tovalin::Subscription m_pointerSubscription;
    Tovalin::Subscription m_pointerAnimationTimer;

    // --- members of history, fade, boards and hiding; mosaic captures and pointer tracking ---
    // Windows hidden for captures in flight where the platform cannot exclude them.
    std::shared_ptr<CaptureShield> m_captureShield;
    // Whether captures may exclude the windows; empty asks the platform.
    std::optional<bool> m_captureExclusionSupport;
    // --- end members ---

    const Tovalin::SteadyClock* m_clock = nullptr;
    Tovalin::DispatcherTimer::DelayedCallbackScheduler m_scheduler;
};

} // namespace Scrivlet
