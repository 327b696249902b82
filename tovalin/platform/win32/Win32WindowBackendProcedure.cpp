/*
 * Receives the messages Windows sends to a window and routes them to the backend's methods.
 * StaticWindowProc finds the backend through the window's user data, opens a dispatch scope and
 * calls WindowProc, whose switch handles a message itself, hands it to a helper or leaves it to
 * DefWindowProcW. The link is made on WM_NCCREATE and cut in OnNcDestroy; in between, m_hwnd names
 * the window. Exceptions stop at StaticWindowProc, which stores them and answers 0.
 */
#include "tovalin/platform/win32/Win32WindowBackend.h"

#include "tovalin/platform/win32/Win32PendingException.h"
#include "tovalin/platform/win32/Win32PlatformSettings.h"

#include <exception>

namespace Tovalin::Platform::Win32 {

// The messages the window procedure answers, by their Windows names; kept in a
// namespace of their own beside the layer's declarations.
namespace ProcedureMessages {
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_GETOBJECT = 0x003D;
constexpr UINT WM_COMPACTING = 0x0041;
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NCCALCSIZE = 0x0083;
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
constexpr UINT WM_NCXBUTTONDOWN = 0x00AB;
constexpr UINT WM_NCXBUTTONDBLCLK = 0x00AD;
constexpr UINT WM_IME_STARTCOMPOSITION = 0x010D;
constexpr UINT WM_IME_ENDCOMPOSITION = 0x010E;
constexpr UINT WM_IME_COMPOSITION = 0x010F;
// Upper end of the range WindowProc tests after its switch; 0x020E is the horizontal wheel, so the
// wheel and extra button messages fall inside it.
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_SIZING = 0x0214;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_NCPOINTERDOWN = 0x0242;
constexpr UINT WM_POINTERUPDATE = 0x0245;
constexpr UINT WM_POINTERDOWN = 0x0246;
constexpr UINT WM_POINTERUP = 0x0247;
constexpr UINT WM_POINTERENTER = 0x0249;
constexpr UINT WM_POINTERLEAVE = 0x024A;
constexpr UINT WM_POINTERACTIVATE = 0x024B;
constexpr UINT WM_POINTERCAPTURECHANGED = 0x024C;
constexpr UINT WM_IME_SETCONTEXT = 0x0281;
constexpr UINT WM_IME_REQUEST = 0x0288;
constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
constexpr UINT WM_MOUSELEAVE = 0x02A3;

// The backend's private messages and timers.
constexpr UINT AutomationCall = Win32AutomationBridge::AutomationCallMessage;
// These lie in the WM_APP range, 0x8000 to 0xBFFF. They must differ from one another and from
// AutomationCall, because all of them are cases of the same switch.
constexpr UINT RedrawRequest = 0x81C4;
constexpr UINT FrameTick = 0x81C5;
constexpr UINT OutsidePointerPress = 0x81C6;
// Both timers arrive as WM_TIMER with this id in wParam, so the two values must stay distinct.
constexpr UINT_PTR RedrawTimer = 0xF17F;
constexpr UINT_PTR TrimTimer = 0xF17E;

constexpr WPARAM SIZE_MINIMIZED = 1;
// OnMouseActivate tests for the range from MA_ACTIVATE to MA_NOACTIVATEANDEAT, which works because
// the four values run from 1 to 4 without a gap.
constexpr LRESULT MA_ACTIVATE = 1;
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;
constexpr LRESULT PA_ACTIVATE = 1;
constexpr LRESULT PA_NOACTIVATE = 3;
constexpr WORD HTCLIENT = 1;
constexpr WPARAM PBT_APMSUSPEND = 0x4;
constexpr WPARAM PBT_APMSTANDBY = 0x5;
constexpr WPARAM PBT_APMRESUMESUSPEND = 0x7;
constexpr WPARAM PBT_APMRESUMEAUTOMATIC = 0x12;
// The unsigned literal widens to 0x0000000080000000 in a 64-bit LPARAM, so masking with its
// complement clears bit 31 alone and keeps the upper half.
constexpr LPARAM ISC_SHOWUICOMPOSITIONWINDOW = static_cast<LPARAM>(0x80000000u);
// Of WINDOWPOS::flags: SWP_NOSIZE | SWP_NOMOVE | SWP_FRAMECHANGED | SWP_SHOWWINDOW | SWP_HIDEWINDOW.
constexpr UINT PlacementChangeMask = 0xE3;

// The fields of WINDOWPOS, in its layout.
struct WindowPosFields {
    // OnWindowPosChanged reads the system's own structure through this type; a field moved or
    // resized here would make it read the flags from the wrong place.
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};
} // namespace ProcedureMessages

namespace {

namespace Msg = ProcedureMessages;

// For lParam 0x02000001 this gives 0x0001 and HighWord gives 0x0200. WM_SETCURSOR uses the low
// half as the hit-test code.
WORD LowWord(std::uintptr_t value) { return static_cast<WORD>(value & 0xFFFF); }
WORD HighWord(std::uintptr_t value) { return static_cast<WORD>((value >> 16) & 0xFFFF); }

} // namespace

// Windows calls this directly, so no exception may leave it. Messages that come before
// WM_NCCREATE, such as the first WM_GETMINMAXINFO, find no backend and get the default handling.
LRESULT Win32WindowBackend::StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    try {
        Win32WindowBackend* backend = nullptr;
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            backend = create != nullptr ? static_cast<Win32WindowBackend*>(create->lpCreateParams) : nullptr;
            if (backend != nullptr) {
                // The handle is stored here because further messages arrive before the call that
                // creates the window returns, and their handlers already use m_hwnd.
                backend->m_hwnd = hwnd;
                SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(backend));
            }
        } else {
            backend = reinterpret_cast<Win32WindowBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        }
        if (backend == nullptr)
            return DefWindowProcW(hwnd, message, wParam, lParam);
        // The scope stays open until WindowProc has returned or thrown, so nested calls made by
        // handlers fall inside it.
        const WindowDispatchScope scope = backend->OpenDispatchScope();
        return backend->WindowProc(message, wParam, lParam);
    } catch (...) {
        // Unwinding must not cross the system code that called this procedure, so the exception is
        // parked. On WM_NCCREATE the answer 0 also makes the window's creation fail.
        StorePendingException(std::current_exception());
        return 0;
    }
}

void Win32WindowBackend::RaiseHandler(const std::function<void()>& handler)
{
    if (!handler)
        return;
    // The handler may replace or clear the member it came from while it runs. The copy keeps the
    // running function alive through that.
    const std::function<void()> copy = handler;
    copy();
}

LRESULT Win32WindowBackend::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // A local copy, so that the default procedure still gets the real handle if a handler destroys
    // the window and OnNcDestroy sets m_hwnd to null.
    const HWND hwnd = m_hwnd;
    const auto defaultProcedure = [&] { return DefWindowProcW(hwnd, message, wParam, lParam); };
    // A frame that fails to render asks for another before the failure goes on.
    const auto renderOrRetry = [this](auto&& render) {
        try {
            render();
        } catch (...) {
            RequestFrame();
            throw;
        }
    };

    switch (message) {
    case WM_DESTROY:
        return OnDestroy();
    case WM_SIZE:
        // Minimizing starts the trim path, while any other size ends a pending trim. The frame is
        // requested last, after the size and state updates.
        if (wParam == Msg::SIZE_MINIMIZED)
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
        // The default handling of WM_ACTIVATE moves the keyboard focus to the window, so the input
        // state is updated afterwards.
        const LRESULT result = defaultProcedure();
        UpdateInputState();
        return result;
    }
    case WM_PAINT: {
        LRESULT result = 0;
        renderOrRetry([&] { result = OnPaint(); });
        return result;
    }
    case WM_CLOSE:
        // The framework decides; the window is never destroyed here.
        RaiseHandler(m_closeRequestedHandler);
        return 0;
    case Msg::WM_ERASEBKGND:
        // A nonzero answer tells Windows the background is done, so it is not filled before the
        // next frame is drawn.
        return 1;
    case WM_SHOWWINDOW:
        // wParam is nonzero when the window is being shown. Hiding requests no frame, but exposure
        // and state are updated both ways.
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
    case Msg::WM_ACTIVATEAPP:
        if (wParam == 0)
            ReassertOverlayTopmost();
        return defaultProcedure();
    case Msg::WM_SETCURSOR:
        // ApplyCursor is asked only over the client area; 1 stops further cursor handling.
        // Elsewhere the default procedure picks the cursor, such as the resize arrows on a border.
        if (LowWord(static_cast<std::uintptr_t>(lParam)) == Msg::HTCLIENT && ApplyCursor())
            return 1;
        return defaultProcedure();
    case Msg::WM_MOUSEACTIVATE:
        return OnMouseActivate(wParam, lParam);
    case Msg::WM_GETMINMAXINFO:
        OnGetMinMaxInfo(lParam);
        return 0;
    case Msg::WM_GETOBJECT:
        if (m_automationBridge) {
            if (const LRESULT answer = m_automationBridge->HandleGetObject(wParam, lParam); answer != 0)
                return answer;
        }
        return defaultProcedure();
    case Msg::WM_COMPACTING:
        TrimFrameSource(1);
        return 0;
    case Msg::WM_WINDOWPOSCHANGED:
        return OnWindowPosChanged(wParam, lParam);
    case WM_DISPLAYCHANGE:
        UpdateDisplayAssociation();
        return defaultProcedure();
    case WM_NCDESTROY:
        return OnNcDestroy(wParam, lParam);
    case Msg::WM_NCCALCSIZE: {
        LRESULT result = 0;
        if (OnNcCalcSize(wParam, lParam, result))
            return result;
        return defaultProcedure();
    }
    case Msg::WM_NCHITTEST:
        // Input passthrough answers HTTRANSPARENT there.
        return NonClientHitTest(lParam);
    case Msg::WM_NCPAINT:
        return UsesSystemFrame() ? defaultProcedure() : 0;
    case Msg::WM_NCACTIVATE:
        // TRUE lets the activation change go ahead, while skipping the default procedure keeps it
        // from drawing a system caption over a custom frame.
        return UsesSystemFrame() ? defaultProcedure() : TRUE;
    case Msg::WM_NCMOUSEMOVE:
    case Msg::WM_NCLBUTTONDOWN:
    case Msg::WM_NCLBUTTONUP:
    case Msg::WM_NCLBUTTONDBLCLK:
        if (HandleNonClientMouseMessage(message, lParam))
            return 0;
        // Only presses count, not moves or releases; a double click arrives in place of the second
        // press. The press is raised first because the default procedure can enter the modal move
        // or size loop and return only when that ends.
        if (message == Msg::WM_NCLBUTTONDOWN || message == Msg::WM_NCLBUTTONDBLCLK)
            RaiseNonClientPointerPress();
        return defaultProcedure();
    case Msg::WM_NCRBUTTONDOWN:
    case Msg::WM_NCRBUTTONDBLCLK:
    case Msg::WM_NCMBUTTONDOWN:
    case Msg::WM_NCMBUTTONDBLCLK:
    case Msg::WM_NCXBUTTONDOWN:
    case Msg::WM_NCXBUTTONDBLCLK:
    case Msg::WM_NCPOINTERDOWN:
        RaiseNonClientPointerPress();
        return defaultProcedure();
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        return HandleKeyMessage(message, wParam, lParam);
    case WM_CHAR:
        return HandleCharMessage(wParam, lParam);
    case Msg::WM_IME_STARTCOMPOSITION:
        OnImeStartComposition();
        return 0;
    case Msg::WM_IME_ENDCOMPOSITION:
        OnImeEndComposition();
        return 0;
    case Msg::WM_IME_COMPOSITION:
        OnImeComposition(lParam);
        // The default procedure turns a finished composition into character messages, which is why
        // this case goes on to it while start and end answer 0.
        return defaultProcedure();
    // The high word is 0 for a menu and 1 for an accelerator: wParam 0x00010005 with lParam 0 runs
    // command 5. A command that RunMenuCommand declines goes to the default procedure.
    case WM_COMMAND:
        // Menus and accelerators only: a control's notification carries its window in lParam.
        if (lParam == 0 && HighWord(wParam) <= 1 && RunMenuCommand(LowWord(wParam)))
            return 0;
        return defaultProcedure();
    case WM_TIMER:
        if (wParam == Msg::RedrawTimer) {
            renderOrRetry([&] { OnRedrawTimer(); });
            return 0;
        }
        if (wParam == Msg::TrimTimer) {
            OnTrimTimer();
            return 0;
        }
        return defaultProcedure();
    case Msg::WM_SIZING:
        RaiseHandler(m_userResizingHandler);
        return defaultProcedure();
    case Msg::WM_CAPTURECHANGED:
        // lParam names the window that gains the capture. When it is this window, nothing was
        // lost.
        if (reinterpret_cast<HWND>(lParam) != m_hwnd)
            OnCaptureChanged(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_POWERBROADCAST:
        return OnPowerBroadcast(wParam, lParam);
    case WM_DEVICECHANGE:
        RaiseHandler(m_inputDevicesChangedHandler);
        return defaultProcedure();
    case Msg::WM_ENTERSIZEMOVE:
        EnterSizeMove();
        return 0;
    case Msg::WM_EXITSIZEMOVE:
        ExitSizeMove();
        return 0;
    case Msg::WM_POINTERUPDATE:
    case Msg::WM_POINTERDOWN:
    case Msg::WM_POINTERUP:
    case Msg::WM_POINTERENTER:
    case Msg::WM_POINTERLEAVE:
    case Msg::WM_POINTERCAPTURECHANGED:
        // The default procedure turns an unhandled pointer message into mouse messages, so a
        // handled one must stop here or the same input would arrive twice.
        if (HandlePointerMessage(message, wParam))
            return 0;
        return defaultProcedure();
    case Msg::WM_POINTERACTIVATE:
        return CanActivateOnPointer() ? Msg::PA_ACTIVATE : Msg::PA_NOACTIVATE;
    case Msg::WM_IME_SETCONTEXT:
        // The system's composition window is never shown: the framework draws the composition.
        DefWindowProcW(hwnd, message, wParam, lParam & ~Msg::ISC_SHOWUICOMPOSITIONWINDOW);
        return 0;
    case Msg::WM_IME_REQUEST:
        return OnImeRequest(wParam, lParam);
    case Msg::WM_NCMOUSELEAVE:
        // The argument tells leaving the frame area, true, from leaving the client area, false.
        if (HandleMouseLeave(true))
            return 0;
        return defaultProcedure();
    case Msg::WM_MOUSELEAVE:
        HandleMouseLeave(false);
        return 0;
    case WM_WTSSESSION_CHANGE:
        return OnSessionChange(wParam, lParam);
    case WM_DPICHANGED:
        OnDpiChanged(wParam, lParam);
        return 0;
    case Msg::AutomationCall:
        return OnAutomationCall(lParam);
    case Msg::RedrawRequest:
        renderOrRetry([&] { OnRedrawRequest(); });
        return 0;
    case Msg::FrameTick:
        OnFrameTick();
        return 0;
    case Msg::OutsidePointerPress:
        OnOutsidePointerPress();
        return 0;
    default:
        break;
    }
    if (message >= WM_MOUSEFIRST && message <= Msg::WM_MOUSELAST) {
        HandleMouseMessage(message, wParam, lParam);
        return 0;
    }
    return defaultProcedure();
}

LRESULT Win32WindowBackend::OnDestroy()
{
    // What is bound to the window handle goes while the handle still works.
    KillTimer(m_hwnd, Msg::RedrawTimer);
    StopFrameClock();
    KillTrimTimer();
    // The flag ties the unregistering to a registration that was made, and clearing it keeps a
    // second pass from unregistering again.
    if (m_sessionNotificationRegistered) {
        WTSUnRegisterSessionNotification(m_hwnd);
        m_sessionNotificationRegistered = false;
    }
    RevokeDropTarget();
    DetachImeWindow();
    return 0;
}

LRESULT Win32WindowBackend::OnNcDestroy(WPARAM wParam, LPARAM lParam)
{
    // The default procedure needs the live handle, so it runs before the link and m_hwnd are
    // cleared. Its result is kept and returned at the end.
    const LRESULT result = DefWindowProcW(m_hwnd, WM_NCDESTROY, wParam, lParam);
    // From here on the static procedure finds no backend for this handle.
    SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, 0);
    m_hwnd = nullptr;
    m_owner = nullptr;
    m_metrics.handles = {};
    m_metrics.handleCount = 0;
    ++m_metrics.generation;
    DetachPresentationSurfaces();
    UpdateInputState();
    ResetPointerState();
    ForgetNativeMenu();
    // The bridge itself stays, but without a root its calls answer failure from here on.
    if (m_automationBridge)
        m_automationBridge->SetRoot(nullptr);
    UpdateOutsidePressHook();
    // Raised last, so the handler meets a backend whose handle, metrics and automation root are
    // already cleared.
    RaiseHandler(m_nativeWindowDestroyedHandler);
    return result;
}

// A window that may activate on a pointer press does so even when the default procedure declines:
// 3 becomes 1, and 4 becomes 2, which still swallows the click. A window that may not answers
// MA_NOACTIVATE before the default procedure is asked.
LRESULT Win32WindowBackend::OnMouseActivate(WPARAM wParam, LPARAM lParam)
{
    if (!CanActivateOnPointer())
        return Msg::MA_NOACTIVATE;
    LRESULT result = DefWindowProcW(m_hwnd, Msg::WM_MOUSEACTIVATE, wParam, lParam);
    if (result == Msg::MA_NOACTIVATE)
        result = Msg::MA_ACTIVATE;
    else if (result == Msg::MA_NOACTIVATEANDEAT)
        result = Msg::MA_ACTIVATEANDEAT;
    // Values outside 1 to 4 bring nothing forward, and a window already in the foreground is left
    // as it is.
    if (result >= Msg::MA_ACTIVATE && result <= Msg::MA_NOACTIVATEANDEAT && GetForegroundWindow() != m_hwnd) {
        SetForegroundWindow(m_hwnd);
        BringWindowToTop(m_hwnd);
    }
    return result;
}

LRESULT Win32WindowBackend::OnWindowPosChanged(WPARAM wParam, LPARAM lParam)
{
    const auto* position = reinterpret_cast<const Msg::WindowPosFields*>(lParam);
    // Flags 0x13, no size, no move and no activation, masked with 0xE3 leave 0x03, so only the
    // stacking order changed and the updates are skipped. With SWP_SHOWWINDOW added, 0x53 leaves
    // 0x43 and they run. A null position also counts as a full change.
    const bool zOrderOnly
        = position != nullptr && (position->flags & Msg::PlacementChangeMask) == (SWP_NOSIZE | SWP_NOMOVE);
    if (!zOrderOnly) {
        if (position == nullptr || (position->flags & SWP_NOMOVE) == 0)
            UpdatePosition();
        UpdateExposure(true);
        UpdateDisplayAssociation();
        UpdateWindowState();
        UpdateCaretAndCandidateWindow();
        RequestFrame();
    }
    // The default procedure sends WM_SIZE and WM_MOVE from this message. Without this call the
    // WM_SIZE case would not run and the client pixel size would not be stored.
    return DefWindowProcW(m_hwnd, Msg::WM_WINDOWPOSCHANGED, wParam, lParam);
}

LRESULT Win32WindowBackend::OnSettingChange(UINT, WPARAM, LPARAM)
{
    // Settings of another type, or none, give null here and are not refreshed; the theme,
    // transparency and frame steps run all the same.
    if (auto* settings = dynamic_cast<Win32PlatformSettings*>(m_settings.get()))
        settings->Refresh();
    ApplyFrameThemeAttributes();
    ApplyTransparencyLevels();
    RequestFrame();
    return 0;
}

LRESULT Win32WindowBackend::OnPowerBroadcast(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case Msg::PBT_APMSUSPEND:
    case Msg::PBT_APMSTANDBY:
        TrimFrameSource(2);
        return TRUE;
    // Windows can send both codes for one wake-up, the automatic one first, so these steps have to
    // bear running twice.
    case Msg::PBT_APMRESUMESUSPEND:
    case Msg::PBT_APMRESUMEAUTOMATIC:
        KillTrimTimer();
        RequestFrame();
        return TRUE;
    default:
        return DefWindowProcW(m_hwnd, WM_POWERBROADCAST, wParam, lParam);
    }
}

// Locking trims the frame source at level 1; unlocking ends a pending trim and asks for a new
// frame. Other session codes get the default handling.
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

// lParam carries the id of a pending call, not a pointer, and the bridge looks it up in its own
// table. Without a bridge the answer is 0, the same as for an unknown id.
LRESULT Win32WindowBackend::OnAutomationCall(LPARAM lParam)
{
    if (!m_automationBridge)
        return 0;
    return m_automationBridge->ExecutePendingCall(lParam);
}

} // namespace Tovalin::Platform::Win32
