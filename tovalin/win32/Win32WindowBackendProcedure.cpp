/*
 * Turns the messages Windows sends to one native window into calls on the backend object that owns
 * it. The static procedure ties the object to the handle during WM_NCCREATE, looks it up for later
 * messages and keeps exceptions from leaving the callback. The member procedure then picks an
 * answer: a fixed result, a helper of the backend, a stored handler, or the system's default
 * procedure, sometimes before and sometimes after the backend's own work. Teardown has two steps:
 * WM_DESTROY releases what needs a working handle, and WM_NCDESTROY breaks the tie and resets the
 * window's state.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/win32/Win32PendingException.h"
#include "tovalin/win32/Win32PlatformSettings.h"

#include <exception>

namespace Tovalin::Platform::Win32 {

// Messages and values the window procedure answers that the layer does not
// declare, by their Windows names, and the backend's private messages.
namespace ProcedureMessages {
constexpr UINT WM_COMPACTING = 0x0041;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_REQUEST = 0x0288;

// The backend's private messages and timers.
constexpr UINT AutomationCall = Win32AutomationBridge::AutomationCallMessage;
// Private message numbers lie in the range from WM_APP (0x8000) to 0xBFFF, which Windows leaves to
// applications, so they cannot collide with system messages.
constexpr UINT RedrawRequest = 0x81C4;
constexpr UINT FrameTick = 0x81C5;
constexpr UINT OutsidePointerPress = 0x81C6;
// WM_TIMER carries the timer's identifier in wParam, and the window procedure tells the three
// timers apart by it, so these values must stay distinct.
constexpr UINT_PTR RedrawTimer = 0xF17F;
constexpr UINT_PTR TrimTimer = 0xF17E;
constexpr UINT_PTR IdleReleaseTimer = 0xF17D;

constexpr WPARAM PBT_APMSUSPEND = 0x4;
constexpr WPARAM PBT_APMSTANDBY = 0x5;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x12;
constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = static_cast<LPARAM>(0x80000000u);
// Of WINDOWPOS::flags: SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW.
constexpr UINT PlacementChangeMask = 0xE3;

} // namespace ProcedureMessages

namespace {

namespace WndProcMsg = ProcedureMessages;

WORD ProcedureLowWord(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
WORD ProcedureHighWord(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

} // namespace

// Finds the backend for the handle and runs its window procedure inside a dispatch scope that
// lasts until the result has been computed. A handle without a backend gets default handling,
// which covers messages that arrive before WM_NCCREATE and those after OnNcDestroy has cleared the
// stored pointer.
LRESULT Win32WindowBackend::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        Win32WindowBackend* backend = nullptr;
        if (message == WM_NCCREATE) {
            // The creation parameter must be the Win32WindowBackend pointer itself, since it is
            // cast back from void* unchecked. The handle is stored before dispatch, so WindowProc
            // can already use m_hwnd for this very message.
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            backend = create != nullptr ? static_cast<Win32WindowBackend*>(create->lpCreateParams) : nullptr;
            if (backend != nullptr) {
                backend->m_hwnd = hwnd;
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend));
            }
        } else {
            backend = reinterpret_cast<Win32WindowBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (backend == nullptr)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        const WindowDispatchScope scope = backend->OpenDispatchScope();
        return backend->WindowProc(message, wParam, lParam);
    } catch (...) {
        // A C++ exception must not unwind through the system code that called this procedure. It
        // is stored for later instead, and the message is answered with 0.
        StorePendingException(std::current_exception());
        return 0;
    }
}

void Win32WindowBackend::RaiseHandler(const std::function<void()>& handler)
{
    if (!handler)
        return;
    // The handler may replace or clear the stored function while it runs. Calling a copy keeps the
    // running function and its captures alive until it returns.
    const std::function<void()> copy = handler;
    copy();
}

LRESULT Win32WindowBackend::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The handle is kept in a local because a handler may destroy the window during dispatch,
    // which sets m_hwnd to null. The default procedure then still receives the handle this message
    // was sent to.
    const HWND hwnd = m_hwnd;
    const auto defaultProcedure = [&] { return DefWindowProcW(hwnd, message, wParam, lParam); };

    switch (message) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            TrimForMinimize();
        else
            KillTrimTimer();
        UpdateExposure(true);
        StoreClientPixelSize();
        UpdateWindowState();
        UpdateCaretAndCandidateWindow();
        RequestFrame();
        return 0;
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // Default handling of WM_ACTIVATE gives the window the keyboard focus, so the input state
        // is updated after it rather than before.
        const LRESULT result = defaultProcedure();
        UpdateInputState();
        return result;
    }
    case WM_PAINT:
        return OnPaint();
    case WM_CLOSE:
        // The framework decides; the window is never destroyed here.
        RaiseHandler(m_closeRequestedHandler);
        return 0;
    case WM_ERASEBKGND:
        // A nonzero answer says the background is already erased, so Windows does not fill it with
        // the class brush before painting.
        return 1;
    case WM_SHOWWINDOW:
        if (wParam != 0) {
            KillTrimTimer();
            RequestFrame();
        }
        UpdateExposure(true);
        UpdateWindowState();
        return defaultProcedure();
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
        return OnSettingChange(message, wParam, lParam);
    case WM_ACTIVATEAPP:
        // A wParam of zero means the application is losing activation, the moment another
        // program's window may come to lie above an overlay.
        if (wParam == 0)
            ReassertOverlayTopmost();
        return defaultProcedure();
    case WM_SETCURSOR:
        // The low word of lParam is the hit-test code. The backend sets its own cursor over the
        // client area; over borders, or when ApplyCursor declines, the default procedure picks
        // one.
        if (ProcedureLowWord(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && ApplyCursor())
            return 1;
        return defaultProcedure();
    case WM_MOUSEACTIVATE:
        return OnMouseActivate(wParam, lParam);
    case WM_GETMINMAXINFO:
        OnGetMinMaxInfo(lParam);
        return 0;
    case WM_GETOBJECT:
        if (m_automationBridge) {
            // An answer of 0 means the bridge did not serve this object request, so it goes on to
            // the default procedure.
            if (const LRESULT answer = m_automationBridge->HandleGetObject(wParam, lParam); answer != 0)
                return answer;
        }
        return defaultProcedure();
    case WndProcMsg::WM_COMPACTING:
        TrimFrameSource(1);
        return 0;
    case WM_WINDOWPOSCHANGED:
        return OnWindowPosChanged(wParam, lParam);
    case WM_DISPLAYCHANGE:
        UpdateDisplayAssociation();
        return defaultProcedure();
    case WM_NCDESTROY:
        return OnNcDestroy(wParam, lParam);
    case WM_NCCALCSIZE: {
        LRESULT result = 0;
        if (OnNcCalcSize(wParam, lParam, result))
            return result;
        return defaultProcedure();
    }
    case WM_NCHITTEST:
        // HTTRANSPARENT makes Windows look for another window of the same thread underneath. This
        // comes before any other test, so resize borders and caption areas do not catch the
        // pointer either.
        if (m_options.inputPassthrough)
            return HTTRANSPARENT;
        return NonClientHitTest(lParam);
    case WndProcMsg::WM_NCPAINT:
        // Without a system frame, default handling would draw a standard frame over the window's
        // own content.
        return UsesSystemFrame() ? defaultProcedure() : 0;
    case WM_NCACTIVATE:
        // TRUE lets the change of activation go ahead while skipping the default procedure, which
        // would redraw the caption.
        return UsesSystemFrame() ? defaultProcedure() : TRUE;
    case WM_NCMOUSEMOVE:
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
    case WM_NCLBUTTONDBLCLK:
        // The backend gets the first chance at the message. A press it handles returns here and
        // does not reach the non-client press handler below; moves and releases do not raise that
        // handler at all.
        if (HandleNonClientMouseMessage(message, lParam))
            return 0;
        if (message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK)
            RaiseNonClientPointerPress();
        return defaultProcedure();
    case WM_NCRBUTTONDOWN:
    case WM_NCRBUTTONDBLCLK:
    case WM_NCMBUTTONDOWN:
    case WM_NCMBUTTONDBLCLK:
    case WM_NCXBUTTONDOWN:
    case WM_NCXBUTTONDBLCLK:
    case WM_NCPOINTERDOWN:
        RaiseNonClientPointerPress();
        return defaultProcedure();
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return HandleKeyMessage(message, wParam, lParam);
    case WM_CHAR:
        return HandleCharMessage(wParam, lParam);
    case WndProcMsg::WM_IME_STARTCOMPOSITION:
        OnImeStartComposition();
        return 0;
    case WndProcMsg::WM_IME_ENDCOMPOSITION:
        OnImeEndComposition();
        return 0;
    case WndProcMsg::WM_IME_COMPOSITION:
        OnImeComposition(lParam);
        return defaultProcedure();
    // The high word of wParam is 0 for a menu and 1 for an accelerator. A wParam of 0x000103E8 is
    // thus an accelerator with command 1000, which is looked up among the native menu's commands;
    // an unknown command goes to the default procedure.
    case WM_COMMAND:
        // Menus and accelerators only: a control's notification carries its window in lParam.
        if (lParam == 0 && ProcedureHighWord(wParam) <= 1 && RunMenuCommand(ProcedureLowWord(wParam)))
            return 0;
        return defaultProcedure();
    case WM_TIMER:
        if (wParam == WndProcMsg::RedrawTimer) {
            OnRedrawTimer();
            return 0;
        }
        if (wParam == WndProcMsg::TrimTimer) {
            OnTrimTimer();
            return 0;
        }
        if (wParam == WndProcMsg::IdleReleaseTimer) {
            OnIdleReleaseTimer();
            return 0;
        }
        return defaultProcedure();
    case WM_SIZING:
        RaiseHandler(m_userResizingHandler);
        return defaultProcedure();
    case WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. If that is this window, nothing has been
        // lost.
        if (reinterpret_cast<HWND>(lParam) != m_hwnd)
            OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_POWERBROADCAST:
        return OnPowerBroadcast(wParam, lParam);
    case WM_DEVICECHANGE:
        RaiseHandler(m_inputDevicesChangedHandler);
        return defaultProcedure();
    case WM_ENTERSIZEMOVE:
        EnterSizeMove();
        return 0;
    case WM_EXITSIZEMOVE:
        ExitSizeMove();
        return 0;
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERENTER:
    case WM_POINTERLEAVE:
    case WM_POINTERCAPTURECHANGED:
        if (HandlePointerMessage(message, wParam))
            return 0;
        return defaultProcedure();
    case WM_POINTERACTIVATE:
        return CanActivateOnPointer() ? PA_ACTIVATE : PA_NOACTIVATE;
    case WndProcMsg::WM_IME_SETCONTEXT:
        // The system's composition window is never shown: the framework draws the composition.
        DefWindowProcW(hwnd, message, wParam, lParam & ~WndProcMsg::ISC_SHOWUICOMPOSITIONWINDOW);
        return 0;
    case WndProcMsg::WM_IME_REQUEST:
        return OnImeRequest(wParam, lParam);
    case WM_NCMOUSELEAVE:
        // The argument tells leaving the non-client area (true) from leaving the client area
        // (false).
        if (HandleMouseLeave(true))
            return 0;
        return defaultProcedure();
    case WM_MOUSELEAVE:
        HandleMouseLeave(false);
        return 0;
    case WM_WTSSESSION_CHANGE:
        return OnSessionChange(wParam, lParam);
    case WM_DPICHANGED:
        OnDpiChanged(wParam, lParam);
        return 0;
    case WndProcMsg::AutomationCall:
        return OnAutomationCall(lParam);
    case WndProcMsg::RedrawRequest:
        OnRedrawRequest();
        return 0;
    case WndProcMsg::FrameTick:
        OnFrameTick();
        return 0;
    case WndProcMsg::OutsidePointerPress:
        OnOutsidePointerPress();
        return 0;
    default:
        break;
    }
    // Client-area mouse messages are tested as a range after the switch, so a case added above for
    // one of them would take it away from HandleMouseMessage.
    if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
        HandleMouseMessage(message, wParam, lParam);
        return 0;
    }
    return defaultProcedure();
}

LRESULT Win32WindowBackend::OnDestroy()
{
    // What is bound to the window handle goes while the handle still works.
    ReleaseFrameTimers();
    // Clearing the flag keeps unregistration paired with registration, so a second pass through
    // here would not unregister again.
    if (m_sessionNotificationRegistered) {
        WTSUnRegisterSessionNotification(m_hwnd);
        m_sessionNotificationRegistered = false;
    }
    RevokeDropTarget();
    DetachImeWindow();
    return 0;
}

// Handles the last message the window receives. The steps depend on order: default cleanup still
// needs the handle, then the link and the state are cleared, and the destroyed handler is told at
// the end.
LRESULT Win32WindowBackend::OnNcDestroy(WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = DefWindowProcW(m_hwnd, WM_NCDESTROY, wParam, lParam);
    // From here on the static procedure finds no backend for this handle.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    m_hwnd = nullptr;
    m_owner = nullptr;
    m_metrics.handles = {};
    m_metrics.handleCount = 0;
    ++m_metrics.generation;
    m_clientPixelSize = {};
    DetachPresentationSurfaces();
    // Inactive, focus elsewhere: nothing of the window is left to hold either.
    m_inputState = {};
    ResetPointerState();
    ForgetNativeMenu();
    if (m_automationBridge)
        m_automationBridge->SetRoot(nullptr);
    UpdateOutsidePressHook();
    // By now m_hwnd is null and the state is reset, so the handler sees a backend without a
    // window. After it returns, this method touches just the local result.
    RaiseHandler(m_nativeWindowDestroyedHandler);
    return result;
}

// Decides whether a click activates the window. When activation is allowed, a refusal from the
// default procedure is turned into the matching consent, and whether the click is swallowed stays
// as it was: MA_NOACTIVATEANDEAT becomes MA_ACTIVATEANDEAT.
LRESULT Win32WindowBackend::OnMouseActivate(WPARAM wParam, LPARAM lParam)
{
    if (!CanActivateOnPointer())
        return MA_NOACTIVATE;
    LRESULT result = DefWindowProcW(m_hwnd, WM_MOUSEACTIVATE, wParam, lParam);
    if (result == MA_NOACTIVATE)
        result = MA_ACTIVATE;
    else if (result == MA_NOACTIVATEANDEAT)
        result = MA_ACTIVATEANDEAT;
    // The MA_ codes run from 1 (MA_ACTIVATE) to 4 (MA_NOACTIVATEANDEAT), so the range check lets
    // known answers through and skips a result such as 0.
    if (result >= MA_ACTIVATE && result <= MA_NOACTIVATEANDEAT && GetForegroundWindow() != m_hwnd) {
        SetForegroundWindow(m_hwnd);
        BringWindowToTop(m_hwnd);
    }
    return result;
}

LRESULT Win32WindowBackend::OnWindowPosChanged(WPARAM wParam, LPARAM lParam)
{
    const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
    // A change counts as z-order only if both size and position are kept and no frame, show or
    // hide flag is set. Flags 0x13 (SWP_NOSIZE, SWP_NOMOVE, SWP_NOACTIVATE) masked with 0xE3 give
    // 0x03 and match; 0x23, with SWP_FRAMECHANGED, stays 0x23 and does not. A null position is
    // treated as a full change.
    const bool zOrderOnly
        = position != nullptr && (position->flags & WndProcMsg::PlacementChangeMask) == (SWP_NOSIZE | SWP_NOMOVE);
    if (!zOrderOnly) {
        if (position == nullptr || (position->flags & SWP_NOMOVE) == 0)
            UpdatePosition();
        UpdateExposure(true);
        UpdateDisplayAssociation();
        UpdateWindowState();
        UpdateCaretAndCandidateWindow();
        RequestFrame();
    }
    // The default procedure derives WM_SIZE and WM_MOVE from this message. Without this call the
    // WM_SIZE case would no longer run for ordinary resizes.
    return DefWindowProcW(m_hwnd, WM_WINDOWPOSCHANGED, wParam, lParam);
}

LRESULT Win32WindowBackend::OnSettingChange(UINT, WPARAM, LPARAM)
{
    // The settings object is refreshed first, so the frame and transparency steps run after it has
    // been brought up to date. Settings of another type are left alone.
    if (auto* settings = dynamic_cast<Win32PlatformSettings*>(m_settings.get()))
        settings->Refresh();
    ApplyFrameThemeAttributes();
    ApplyTransparencyLevels();
    RequestFrame();
    return 0;
}

// Suspend trims the frame source, and resume cancels a pending trim and asks for a new frame. Both
// resume events may arrive for one wake-up, in which case the steps simply run twice.
LRESULT Win32WindowBackend::OnPowerBroadcast(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case WndProcMsg::PBT_APMSUSPEND:
    case WndProcMsg::PBT_APMSTANDBY:
        TrimFrameSource(2);
        return TRUE;
    case WndProcMsg::PBT_APMRESUMESUSPEND:
    case WndProcMsg::PBT_APMRESUMEAUTOMATIC:
        KillTrimTimer();
        RequestFrame();
        return TRUE;
    default:
        return DefWindowProcW(m_hwnd, WM_POWERBROADCAST, wParam, lParam);
    }
}

// Locking the session trims as WM_COMPACTING does, with the argument 1, and unlocking takes the
// same path as a resume. Other session events get default handling.
LRESULT Win32WindowBackend::OnSessionChange(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case WTS_SESSION_LOCK:
        TrimFrameSource(1);
        return 0;
    case WTS_SESSION_UNLOCK:
        KillTrimTimer();
        RequestFrame();
        return 0;
    default:
        return DefWindowProcW(m_hwnd, WM_WTSSESSION_CHANGE, wParam, lParam);
    }
}

// Runs the call that lParam stands for on the thread that owns the window, because window messages
// are dispatched there. Without a bridge the answer is 0.
LRESULT Win32WindowBackend::OnAutomationCall(LPARAM lParam)
{
    if (!m_automationBridge)
        return 0;
    return m_automationBridge->ExecutePendingCall(lParam);
}

} // namespace Tovalin::Platform::Win32
