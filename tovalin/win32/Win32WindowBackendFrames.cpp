/*
 * Decides when the window draws and limits the memory its frames hold. Requests collapse into
 * m_redrawPending, which a posted message, a timer during a size or move loop, or a paint message
 * turns into one RenderFrame call. Drawing can run handlers that destroy the window, so m_hwnd is
 * tested again afterwards. Two timers release memory after a delay, one for hidden or minimized
 * windows and one for idle visible ones, while a separate frame clock delivers one tick per
 * request. Show and PresentHidden draw before the window is visible and share m_hiddenPresented to
 * avoid drawing twice.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace Tovalin::Platform::Win32 {

namespace {

// An opaque dark grey behind opaque windows; transparent ones clear to nothing.
constexpr Color OpaqueWindowClearColor { 0x202020FFu };
// A shown window's CPU frame below this is kept while the window idles: it
// costs little, and the next frame may draw only what changed.
constexpr std::size_t IdleReleaseMinimumBytes = std::size_t { 1 } << 20;

std::int64_t FrameSteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// ---- Frame requests ----

void Win32WindowBackend::RequestFrame()
{
    // Further requests before the next frame are absorbed here. Whoever draws must clear the flag
    // first, or requests made while drawing would be lost.
    if (m_redrawPending)
        return;
    m_redrawPending = true;
    if (m_hwnd == nullptr)
        return;
    ArmRedrawTimerOrPost();
}

void Win32WindowBackend::ArmRedrawTimerOrPost()
{
    // Windows' modal size and move loop keeps dispatching timers: 16 ms
    // paces the redraws while the user drags the frame.
    if (m_inSizeMove && !m_redrawTimerFailed) {
        if (m_redrawTimerArmed)
            return;
        if (SetTimer(m_hwnd, RedrawTimerId, RedrawTimerIntervalMs, nullptr) != 0) {
            m_redrawTimerArmed = true;
            return;
        }
        // Remembered until the size or move loop ends, so that later requests go straight to
        // posting instead of trying the timer again.
        m_redrawTimerFailed = true;
    }
    PostRedrawRequest();
}

void Win32WindowBackend::PostRedrawRequest()
{
    // If the message cannot be posted, for example because the queue is full, an invalid client
    // area makes Windows send a paint message, and OnPaint draws instead.
    if (!PostMessageW(m_hwnd, RedrawRequestMessage, 0, 0))
        InvalidateRect(m_hwnd, nullptr, FALSE);
}

void Win32WindowBackend::KillRedrawTimer()
{
    if (m_redrawTimerArmed && m_hwnd != nullptr)
        KillTimer(m_hwnd, RedrawTimerId);
    // KillTimer does not remove a timer message already in the queue; the cleared flag makes
    // OnRedrawTimer ignore it.
    m_redrawTimerArmed = false;
}

// Keeps a frame from being lost when drawing throws. Callers clear m_redrawPending beforehand,
// without which the RequestFrame below would return early and schedule nothing.
void Win32WindowBackend::RenderFrameRequestingAgainOnThrow()
{
    try {
        RenderFrame(nullptr, 0);
    } catch (...) {
        RequestFrame();
        throw;
    }
}

void Win32WindowBackend::OnRedrawRequest()
{
    // A paint or timer may have served the request while this message was queued; then nothing is
    // left to do.
    if (!m_redrawPending || m_hwnd == nullptr)
        return;
    // A message posted before the loop began is moved to the timer's pace, with the request still
    // pending.
    if (m_inSizeMove && !m_redrawTimerFailed) {
        ArmRedrawTimerOrPost();
        return;
    }
    m_redrawPending = false;
    RenderFrameRequestingAgainOnThrow();
}

void Win32WindowBackend::OnRedrawTimer()
{
    if (!m_redrawTimerArmed)
        return;
    // Windows timers repeat, so this one is stopped at each firing and armed again only by a new
    // request.
    KillRedrawTimer();
    if (!m_redrawPending)
        return;
    m_redrawPending = false;
    RenderFrameRequestingAgainOnThrow();
}

LRESULT Win32WindowBackend::OnPaint()
{
    PAINTSTRUCT paint {};
    BeginPaint(m_hwnd, &paint);
    // Ends the paint on every way out, including a throw. It holds its own copy of the window
    // handle because m_hwnd may be cleared while drawing.
    struct PaintEnd {
        HWND window;
        PAINTSTRUCT& paint;
        ~PaintEnd() { EndPaint(window, &paint); }
    } end { m_hwnd, paint };
    if (m_inSizeMove && m_redrawPending && !m_redrawTimerFailed) {
        ArmRedrawTimerOrPost();
        return 0;
    }
    m_redrawPending = false;
    // Windows gives edges, the rectangle takes a width and height: left 10, top 20, right 110,
    // bottom 70 becomes 10, 20, 100, 50.
    const PixelRect damage { paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
        paint.rcPaint.bottom - paint.rcPaint.top };
    try {
        RenderFrame(&damage, 1);
    } catch (...) {
        RequestFrame();
        throw;
    }
    return 0;
}

void Win32WindowBackend::EnterSizeMove()
{
    m_inSizeMove = true;
}

void Win32WindowBackend::ExitSizeMove()
{
    m_inSizeMove = false;
    KillRedrawTimer();
    m_redrawTimerFailed = false;
    if (m_hwnd == nullptr)
        return;
    // A pending request has just lost its timer, and RequestFrame would return early on the set
    // flag, so the message is posted directly. Otherwise a fresh frame is requested for the final
    // size.
    if (m_redrawPending)
        PostRedrawRequest();
    else
        RequestFrame();
}

void Win32WindowBackend::ReleaseFrameTimers()
{
    m_inSizeMove = false;
    KillRedrawTimer();
    m_redrawTimerFailed = false;
    StopFrameClock();
    KillTrimTimer();
    KillIdleReleaseTimer();
}

// ---- Rendering ----

void Win32WindowBackend::SetFrameSource(std::unique_ptr<IRenderTarget> target)
{
    m_frameSource = std::move(target);
    // A new source gets its own single retry.
    m_renderAskedForMore = false;
    RequestFrame();
}

void Win32WindowBackend::SetRenderHandler(WindowRenderHandler handler)
{
    m_renderHandler = std::move(handler);
    RequestFrame();
}

// Draws one frame through the frame source, with the damage given added to the request. Null
// damage with a count of 0 adds none. Without a window, a source or a client area it does nothing,
// and a minimized window gives up memory instead of drawing.
void Win32WindowBackend::RenderFrame(const PixelRect* damage, std::size_t damageCount)
{
    if (m_hwnd == nullptr || !m_frameSource)
        return;
    const WindowDispatchScope scope = OpenDispatchScope();
    if (IsIconic(m_hwnd)) {
        TrimFrameSource(0);
        ScheduleResourceTrim();
        return;
    }
    const WindowClientPixelSize size = GetClientPixelSize();
    if (size.width <= 0 || size.height <= 0)
        return;
    const DpiScale scale = GetDpiScale();
    RenderTargetRequest request;
    request.size = PixelSize { size.width, size.height };
    request.scaleX = scale.x;
    request.scaleY = scale.y;
    request.background = GetTransparencyLevel() == WindowTransparencyLevel::None ? OpaqueWindowClearColor : Color {};
    request.surfaceGeneration = m_metrics.generation;
    request.extraDamage = damage;
    request.extraDamageCount = damageCount;
    // Taken and cleared in one step. A first RetryNextFrame requests another frame and sets the
    // flag; if that frame also asks for a retry, the old value is true and nothing more is
    // requested. The flag is then clear again for a later frame.
    const bool askedForMore = std::exchange(m_renderAskedForMore, false);
    // Copied: a handler may replace the pair while it draws.
    RenderTargetCallbacks callbacks { m_renderHandler.prepare, m_renderHandler.render };
    const RenderTargetStatus status = m_frameSource->Render(request, callbacks);
    // The callbacks may have destroyed the window, and the steps below need it.
    if (m_hwnd == nullptr)
        return;
    ScheduleIdleRelease();
    // A frame that could not be drawn now is tried once more, not in a loop.
    if (status == RenderTargetStatus::RetryNextFrame && !askedForMore) {
        RequestFrame();
        m_renderAskedForMore = true;
    }
    if (status == RenderTargetStatus::SurfaceLost)
        RaiseHandler(m_nativeWindowDestroyedHandler);
}

// ---- Resource trimming ----

void Win32WindowBackend::TrimFrameSource(std::uint8_t level)
{
    if (m_frameSource)
        m_frameSource->Trim(level);
}

void Win32WindowBackend::TrimForMinimize()
{
    TrimFrameSource(0);
    ScheduleResourceTrim();
}

void Win32WindowBackend::KillTrimTimer()
{
    if (m_trimTimerArmed && m_hwnd != nullptr)
        KillTimer(m_hwnd, TrimTimerId);
    m_trimTimerArmed = false;
}

// Plans the deeper trim, level 1, that follows the level 0 trim done at once by the callers that
// hide or minimize. An armed timer keeps its first deadline.
void Win32WindowBackend::ScheduleResourceTrim()
{
    if (m_hwnd == nullptr || m_trimTimerArmed)
        return;
    const std::int64_t delay = RendererOptions::Normalize(m_rendererOptions).hiddenReleaseDelayMs;
    // The upper bound keeps the cast to UINT from cutting off high bits. A delay of zero or less,
    // one too large, or a failed SetTimer leads to the level 1 trim right away.
    if (delay > 0 && delay <= 0xFFFFFFFE && SetTimer(m_hwnd, TrimTimerId, static_cast<UINT>(delay), nullptr) != 0) {
        m_trimTimerArmed = true;
        return;
    }
    TrimFrameSource(1);
}

void Win32WindowBackend::OnTrimTimer()
{
    if (!m_trimTimerArmed)
        return;
    KillTrimTimer();
    TrimFrameSource(1);
}

void Win32WindowBackend::ScheduleIdleRelease()
{
    // Recorded before the early return, because a timer already running reads it to find out how
    // long the window has been idle.
    m_lastFrameTime = std::chrono::steady_clock::now();
    if (m_idleReleaseTimerArmed || m_hwnd == nullptr || m_cpuSurface.Capacity() < IdleReleaseMinimumBytes
        || !IsWindowVisible(m_hwnd))
        return;
    const std::int64_t delay = RendererOptions::Normalize(m_rendererOptions).hiddenReleaseDelayMs;
    // If no timer can be set the memory simply stays; the next frame tries again.
    if (delay > 0 && delay <= 0xFFFFFFFE && SetTimer(m_hwnd, IdleReleaseTimerId, static_cast<UINT>(delay), nullptr) != 0)
        m_idleReleaseTimerArmed = true;
}

void Win32WindowBackend::KillIdleReleaseTimer()
{
    if (m_idleReleaseTimerArmed && m_hwnd != nullptr)
        KillTimer(m_hwnd, IdleReleaseTimerId);
    m_idleReleaseTimerArmed = false;
}

void Win32WindowBackend::OnIdleReleaseTimer()
{
    if (!m_idleReleaseTimerArmed)
        return;
    KillIdleReleaseTimer();
    // The timer is armed once, not again for every frame: a window that drew
    // since waits out the rest of the delay from its last frame.
    const auto delay = std::chrono::milliseconds(RendererOptions::Normalize(m_rendererOptions).hiddenReleaseDelayMs);
    const auto idle = std::chrono::steady_clock::now() - m_lastFrameTime;
    if (idle < delay) {
        // With a delay of 5000 ms and a last frame 2000 ms ago, the timer is set for another 3000
        // ms. Rounding up avoids firing just short of the delay, and the minimum of 1 avoids a
        // zero timeout.
        const auto rest = std::chrono::ceil<std::chrono::milliseconds>(delay - idle).count();
        if (SetTimer(m_hwnd, IdleReleaseTimerId, static_cast<UINT>(std::max<std::int64_t>(rest, 1)), nullptr) != 0)
            m_idleReleaseTimerArmed = true;
        return;
    }
    // Pixels that are still acquired must not be freed under whoever draws into them. No timer is
    // set here; the next frame drawn starts the wait again.
    if (m_cpuSurface.IsAcquired() || !IsWindowVisible(m_hwnd))
        return;
    // The window keeps what it presented; the frame it drew that from goes,
    // and the next frame is drawn whole.
    TrimFrameSource(0);
    // Freed directly, since the level 0 trim above leaves the pixel memory alone.
    m_cpuSurface.ReleaseStorage();
}

void Win32WindowBackend::SetGpuOptions(const RendererOptions& options)
{
    // A running wait starts over with the new delay. It must be killed first, or
    // ScheduleResourceTrim would see it armed and keep the old deadline.
    const bool wasArmed = m_trimTimerArmed;
    KillTrimTimer();
    m_rendererOptions = RendererOptions::Normalize(options);
    if (wasArmed)
        ScheduleResourceTrim();
}

// ---- Frame clock ----

void Win32WindowBackend::SetFrameTickHandler(std::function<void(const FrameTick&)> handler)
{
    m_frameTickHandler = std::move(handler);
    if (!m_frameTickHandler)
        StopFrameClock();
}

// Arms one tick for the next frame time and reports the outcome as a code. A second call before
// the tick arrives returns TickArmed without arming again; the failing results leave nothing
// pending.
std::int32_t Win32WindowBackend::RequestFrameTick()
{
    if (m_hwnd == nullptr || !IsWindowVisible(m_hwnd) || IsIconic(m_hwnd) || !m_frameTickHandler)
        return NotPresentable;
    if (m_frameTickPending)
        return TickArmed;
    const std::optional<FrameTiming> timing = ComputeFrameTiming();
    if (!timing)
        return TimingUnavailable;
    m_refreshPeriod = timing->refreshPeriod * 100;
    if (m_frameClock.Arm(m_hwnd, timing->dueTime) != Win32FrameClock::Armed)
        return TimerUnavailable;
    m_frameTickPending = true;
    return TickArmed;
}

void Win32WindowBackend::OnFrameTick()
{
    if (!m_frameTickPending)
        return;
    // The callback has run (it posted this message): no need to wait for it.
    m_frameClock.Disarm(false);
    // Cleared before the handler runs, so the handler can request the next tick from inside its
    // own call.
    m_frameTickPending = false;
    if (!m_frameTickHandler)
        return;
    const WindowDispatchScope scope = OpenDispatchScope();
    // Frame number 0 is skipped when the counter wraps.
    if (++m_frameNumber == 0)
        m_frameNumber = 1;
    FrameTick tick;
    tick.timestamp = FrameSteadyNanoseconds();
    if (m_refreshPeriod > 0)
        tick.refreshPeriod = m_refreshPeriod;
    tick.frameNumber = m_frameNumber;
    // The copy stays alive if the handler replaces or clears itself while it runs.
    const std::function<void(const FrameTick&)> handler = m_frameTickHandler;
    handler(tick);
}

void Win32WindowBackend::StopFrameClock()
{
    // Waits for a callback still running, unlike the call in OnFrameTick. A tick message already
    // posted is then ignored because nothing is pending.
    m_frameClock.Disarm(true);
    m_frameTickPending = false;
}

// ---- CPU presentation ----

CpuFrameFormat Win32WindowBackend::GetCpuFrameFormat() const
{
    return { 1, 1 };
}

CpuFrameAcquireResult Win32WindowBackend::AcquireFrame(const CpuFrameRequest& request)
{
    return m_cpuSurface.Acquire(m_hwnd, request.size.width, request.size.height);
}

void Win32WindowBackend::Trim(std::uint8_t level)
{
    // The render target trims its frame provider with it: the pixel memory
    // goes when the window stayed hidden or memory is short.
    if (level >= 1)
        m_cpuSurface.ReleaseStorage();
}

void Win32WindowBackend::DetachPresentationSurfaces()
{
    m_cpuSurface.Detach();
    // The next window counts as never shown, so its first Show goes through the opacity step
    // again.
    m_shownOnce = false;
    m_redrawPending = false;
    m_frameTickPending = false;
}

// Composition surfaces cannot exist here: the GPU side offers nothing.
GpuFrameCapabilities Win32WindowBackend::GetGpuCapabilities() const { return {}; }
bool Win32WindowBackend::Attach(const GpuDeviceBinding&) { return false; }
void Win32WindowBackend::Detach(void*) { }
GpuSurfaceResult Win32WindowBackend::EnsureSurface(const GpuDeviceBinding&, PixelSize) { return {}; }
GpuFrameAcquireResult Win32WindowBackend::AcquireFrame(const GpuDeviceBinding&, const CpuFrameRequest&) { return {}; }

// ---- Show, hide and hidden presentation ----

bool Win32WindowBackend::NeedsLayeredOpacity() const
{
    if (m_hwnd == nullptr)
        return false;
    // Input passthrough windows are click-through layered windows.
    return GetTransparencyLevel() != WindowTransparencyLevel::None
        || (GetWindowLongPtrW(m_hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT) != 0;
}

// Draws first and shows after, so that the window appears with its content in place. Until the end
// it can be held back twice: by zero opacity on the first show of a layered window, and by
// cloaking when it was not visible.
void Win32WindowBackend::Show(bool activate)
{
    if (m_hwnd == nullptr)
        return;
    KillTrimTimer();
    const bool wasVisible = IsWindowVisible(m_hwnd) != FALSE;
    const bool layeredOpacity = !m_shownOnce && NeedsLayeredOpacity();
    // Nothing shows before the first frame.
    if (layeredOpacity)
        SetLayeredWindowAttributes(m_hwnd, 0, 0, LWA_ALPHA);
    ApplyDwmFrame();
    // Skipped when PresentHidden has already drawn the frame.
    if (!wasVisible && m_frameSource && !m_hiddenPresented) {
        m_redrawPending = false;
        RenderFrame(nullptr, 0);
        if (m_hwnd == nullptr)
            return;
        GdiFlush();
        // The client area is up to date, so the paint message Windows would otherwise send is
        // dropped.
        ValidateRect(m_hwnd, nullptr);
        m_hiddenPresented = true;
        m_hiddenPresentedSize = GetClientPixelSize();
    }
    bool cloaked = false;
    if (!wasVisible) {
        const BOOL cloak = TRUE;
        // A cloaked window is shown as far as Windows is concerned but is not seen on screen,
        // which hides the steps between showing it and its final frame.
        cloaked = SUCCEEDED(DwmSetWindowAttribute(m_hwnd, DWMWA_CLOAK, &cloak, sizeof(cloak)));
    }
    m_shownOnce = true;
    m_insideShowOrHide = true;
    // Does nothing if cloaking failed or was already undone, so both the normal path and the catch
    // block can call it.
    const auto uncloak = [this, &cloaked] {
        if (!cloaked || m_hwnd == nullptr)
            return;
        cloaked = false;
        const BOOL value = FALSE;
        DwmSetWindowAttribute(m_hwnd, DWMWA_CLOAK, &value, sizeof(value));
    };
    try {
        ApplyWindowState(m_requestedWindowState, activate, true);
        if (m_hwnd == nullptr) {
            m_insideShowOrHide = false;
            return;
        }
        ApplyDwmFrame();
        const WindowClientPixelSize size = GetClientPixelSize();
        // Applying the window state may change the size: a frame drawn at 800 by 600 does not fit
        // a window that has just been maximized.
        bool needRender = !m_hiddenPresented || !(size == m_hiddenPresentedSize);
        if (!wasVisible && !needRender) {
            // The frame drawn while hidden is presented again without drawing; if that fails, a
            // full frame is drawn below.
            if (m_cpuSurface.RepresentLastFrame(m_hwnd))
                GdiFlush();
            else
                needRender = true;
        }
        if (needRender && m_frameSource) {
            m_redrawPending = false;
            const PixelRect whole { 0, 0, size.width, size.height };
            RenderFrame(&whole, 1);
            if (m_hwnd == nullptr) {
                m_insideShowOrHide = false;
                return;
            }
            GdiFlush();
            ValidateRect(m_hwnd, nullptr);
            // A request made during the drawing would wait for its message; invalidating lets
            // UpdateWindow paint it now, before the window is uncovered.
            if (m_redrawPending)
                InvalidateRect(m_hwnd, nullptr, FALSE);
        }
        UpdateWindow(m_hwnd);
        // Watched before it can be seen: a press outside it that comes the
        // moment it shows must already close it.
        UpdateOutsidePressHook();
        if (cloaked) {
            // Waits for the compositor to take up the finished frame before the cloak is lifted.
            DwmFlush();
            uncloak();
        }
        UpdateExposure(false);
        m_insideShowOrHide = false;
        // The hidden frame is used up; after a Hide, the next Show must draw again.
        m_hiddenPresented = false;
        m_hiddenPresentedSize = {};
        if (layeredOpacity && m_hwnd != nullptr)
            SetLayeredWindowAttributes(m_hwnd, 0, 255, LWA_ALPHA);
        // A frame presented while hidden and shown again starts the wait too.
        ScheduleIdleRelease();
    } catch (...) {
        m_insideShowOrHide = false;
        uncloak();
        throw;
    }
    UpdateOutsidePressHook();
}

// Hides the window and ends a size or move loop in progress. The idle timer is replaced by the
// trim pair for hidden windows: level 0 now, level 1 after the delay.
void Win32WindowBackend::Hide()
{
    m_inSizeMove = false;
    KillRedrawTimer();
    m_redrawTimerFailed = false;
    m_hiddenPresented = false;
    m_hiddenPresentedSize = {};
    if (m_hwnd != nullptr) {
        m_insideShowOrHide = true;
        ShowWindow(m_hwnd, SW_HIDE);
        UpdateExposure(false);
        m_insideShowOrHide = false;
    }
    UpdateOutsidePressHook();
    KillIdleReleaseTimer();
    TrimFrameSource(0);
    ScheduleResourceTrim();
}

// Draws a frame ahead of time for a later Show, which then only presents it again if the size
// still matches.
void Win32WindowBackend::PresentHidden()
{
    if (m_hwnd == nullptr || !m_frameSource || m_hiddenPresented || IsWindowVisible(m_hwnd))
        return;
    // A trim still due from an earlier Hide could otherwise throw away the frame about to be
    // drawn.
    KillTrimTimer();
    ApplyDwmFrame();
    m_redrawPending = false;
    RenderFrame(nullptr, 0);
    if (m_hwnd == nullptr)
        return;
    // A zero result means a batched GDI call failed. The frame is then not marked as presented,
    // and Show draws it itself.
    if (!GdiFlush())
        return;
    ValidateRect(m_hwnd, nullptr);
    m_hiddenPresented = true;
    m_hiddenPresentedSize = GetClientPixelSize();
}

} // namespace Tovalin::Platform::Win32
