/*
 * Turns raw Win32 pointer, mouse, wheel and non-client messages into portable pointer frames and
 * scroll events, and manages capture, the cursor and notice of presses outside a window. The
 * pointer paths fill a PointerInputPoint, in DIPs relative to the client area, and pass it through
 * DispatchPointerPoint, which stamps it with a time that never runs backwards and calls the one
 * installed handler. The last known position is shared state: leave and capture-loss reports reuse
 * it because they carry no coordinates of their own. Outside presses take another route, from a
 * low-level mouse hook through a posted message to OnOutsidePointerPress.
 */
#include "tovalin/win32/Win32WindowBackend.h"

#include "tovalin/platform/Utf8ToWide.h"
#include "tovalin/win32/Win32IconConversion.h"
#include "tovalin/win32/Win32KeyboardTranslation.h"
#include "tovalin/platform/DpiScale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tovalin::Platform::Win32 {

namespace {

// Posted by the hook to a backend's own window, so the reaction to an outside press runs later
// from the message queue and not inside the hook.
constexpr UINT OutsidePressMessage = WM_APP + 454;
constexpr std::uint16_t PointerPenTouchMask = 0x300;
constexpr double PointerPressureUnit = 1.0 / 1024.0;
// A move with one of these flags set belongs to a drag, and HandleMouseMove then leaves the queue
// alone.
constexpr WPARAM MouseMoveHeldButtons = MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_XBUTTON1 | MK_XBUTTON2;

// The hit-test code of each resize edge, in edge order.
constexpr LRESULT ResizeEdgeHitTests[] = { HTLEFT, HTTOP, HTRIGHT, HTBOTTOM, HTTOPLEFT, HTTOPRIGHT, HTBOTTOMLEFT,
    HTBOTTOMRIGHT };

// The window backends that want outside presses, and the hook that watches
// for them; UI thread only, as the hook runs on the thread that set it.
struct OutsidePressRegistry {
    // Raw pointers without ownership: a backend has to be taken out, through
    // UpdateOutsidePressHook, before it is destroyed, or the hook would follow a dangling pointer.
    std::vector<Win32WindowBackend*> backends;
    // One hook serves all registered backends. It is non-null only while the list has entries, and
    // stays null after a failed install so that the next update tries again.
    HHOOK hook = nullptr;
};

OutsidePressRegistry& OutsidePresses()
{
    static OutsidePressRegistry registry;
    return registry;
}

// Degrees folded into (-180, 180].
double FoldDegrees(UINT32 angle)
{
    // The remainder is taken first, so 450 becomes 90. Then 270 becomes -90, while exactly 180
    // stays 180 because the comparison is strict.
    double folded = std::fmod(static_cast<double>(angle), 360.0);
    if (folded > 180.0)
        folded -= 360.0;
    return folded;
}

double PointerPressure(UINT32 reported)
{
    // 512 gives 0.5 and 1024 gives 1.0; a larger reading is held at 1.0 so that handlers can rely
    // on the range.
    return std::clamp(static_cast<double>(reported) * PointerPressureUnit, 0.0, 1.0);
}

PointerButton ButtonOfMouseMessage(UINT message, WPARAM wParam)
{
    // Button messages name their button themselves, and these cases win over the key flags. For
    // the X buttons the high word of wParam tells which one changed, and any value but XBUTTON1
    // counts as the second.
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        return PointerButton::Left;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        return PointerButton::Right;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        return PointerButton::Middle;
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        return ((wParam >> 16) & 0xFFFF) == XBUTTON1 ? PointerButton::XButton1 : PointerButton::XButton2;
    default:
        break;
    }
    // Reached only by messages that name no button. The held-button flags then decide, left before
    // middle before right, so a move with both left and right down yields Left.
    if ((wParam & MK_LBUTTON) != 0)
        return PointerButton::Left;
    if ((wParam & MK_MBUTTON) != 0)
        return PointerButton::Middle;
    if ((wParam & MK_RBUTTON) != 0)
        return PointerButton::Right;
    if ((wParam & MK_XBUTTON1) != 0)
        return PointerButton::XButton1;
    if ((wParam & MK_XBUTTON2) != 0)
        return PointerButton::XButton2;
    return PointerButton::None;
}

PointerButton ButtonOfPointerChange(POINTER_BUTTON_CHANGE_TYPE change)
{
    switch (change) {
    case POINTER_CHANGE_FIRSTBUTTON_DOWN:
    case POINTER_CHANGE_FIRSTBUTTON_UP:
        return PointerButton::Left;
    case POINTER_CHANGE_SECONDBUTTON_DOWN:
    case POINTER_CHANGE_SECONDBUTTON_UP:
        return PointerButton::Right;
    case POINTER_CHANGE_THIRDBUTTON_DOWN:
    case POINTER_CHANGE_THIRDBUTTON_UP:
        return PointerButton::Middle;
    case POINTER_CHANGE_FOURTHBUTTON_DOWN:
    case POINTER_CHANGE_FOURTHBUTTON_UP:
        return PointerButton::XButton1;
    case POINTER_CHANGE_FIFTHBUTTON_DOWN:
    case POINTER_CHANGE_FIFTHBUTTON_UP:
        return PointerButton::XButton2;
    // A change type that names no button counts as the left one, so a plain contact down or up
    // still has a button to press or release.
    default:
        return PointerButton::Left;
    }
}

LPCWSTR SystemCursorOfStandardId(std::int32_t id)
{
    // Several ids share a system cursor because Windows has just one double arrow per axis or
    // diagonal: 5, 14 and 15 all give IDC_SIZEWE. Id 0 and unknown ids end at the arrow.
    switch (id) {
    case 1: return IDC_IBEAM;
    case 2: return IDC_WAIT;
    case 3: return IDC_CROSS;
    case 4: return IDC_UPARROW;
    case 5:
    case 14:
    case 15: return IDC_SIZEWE;
    case 6:
    case 12:
    case 13: return IDC_SIZENS;
    case 7: return IDC_SIZEALL;
    case 8: return IDC_NO;
    case 9: return IDC_HAND;
    case 10: return IDC_APPSTARTING;
    case 11: return IDC_HELP;
    case 16:
    case 19: return IDC_SIZENWSE;
    case 17:
    case 18: return IDC_SIZENESW;
    default: return IDC_ARROW;
    }
}

// SetCursor tests for this id before it asks SystemCursorOfStandardId, which would answer with the
// arrow.
constexpr std::int32_t HiddenCursorId = 23;

LONG SignedLowWord(LPARAM value)
{
    // The cast to SHORT keeps the sign. Coordinates left of or above the origin are negative, as
    // on a second monitor or during a captured drag: 0xFFF6 must read as -10, not 65526.
    return static_cast<LONG>(static_cast<SHORT>(static_cast<WORD>(value & 0xFFFF)));
}

LONG SignedHighWord(LPARAM value)
{
    return static_cast<LONG>(static_cast<SHORT>(static_cast<WORD>((value >> 16) & 0xFFFF)));
}

} // namespace

// Message clock

std::int64_t Win32WindowBackend::MessageTimestamp(DWORD messageTime)
{
    // Extends the 32-bit millisecond message time, which wraps after about 49.7 days, to 64 bits
    // and returns microseconds. The upper half comes from the last extended value and the lower
    // half from the message.
    constexpr std::uint64_t Low = 0xFFFFFFFFull;
    constexpr std::uint64_t Step = 0x100000000ull;
    // The first message seeds the clock as it is, since there is no earlier time to compare with.
    if (!m_clockSeeded) {
        m_clockSeeded = true;
        m_clockLast = messageTime;
        m_clockExtended = messageTime;
        m_clockResult = static_cast<std::int64_t>(m_clockExtended * 1000);
        m_clockProduced = std::chrono::steady_clock::now();
        return m_clockResult;
    }
    std::uint64_t candidate = (m_clockExtended & ~Low) | messageTime;
    // A fall of more than half the range means the counter wrapped. With the last time 0xFFFFFFF0
    // and a new one of 0x10, the fall is 0xFFFFFFE0, so one step is added and the result is
    // 0x100000010. A smaller fall is only a message out of order and adds nothing.
    if (messageTime < m_clockLast && m_clockLast - messageTime > 0x80000000u)
        candidate += Step;
    else if (messageTime > m_clockLast && messageTime - m_clockLast > 0x80000000u && m_clockExtended > Low)
        candidate -= Step;
    m_clockLast = messageTime;
    // Taking the maximum keeps the clock from running back: an older message gets the same
    // timestamp as the newest one before it.
    m_clockExtended = std::max(m_clockExtended, candidate);
    m_clockResult = std::max(m_clockResult, static_cast<std::int64_t>(m_clockExtended * 1000));
    m_clockProduced = std::chrono::steady_clock::now();
    return m_clockResult;
}

// Dispatch

void Win32WindowBackend::DispatchPointerPoint(
    const PointerInputPoint& point, std::optional<DWORD> messageTime, void* deviceId, std::uint64_t sourceFlag)
{
    if (!m_pointerHandler)
        return;
    // The call goes through a copy, so a handler that replaces or clears itself by
    // SetPointerInputHandler does not destroy the function object that is still running.
    const std::function<void(const PointerInputFrame&)> handler = m_pointerHandler;
    PointerInputFrame frame;
    // Without an explicit time the frame takes that of the message last retrieved from the queue.
    // Callers that pulled further messages themselves pass the time of the record they report.
    frame.header.timestamp = MessageTimestamp(messageTime.value_or(static_cast<DWORD>(GetMessageTime())));
    frame.header.deviceHandle = deviceId;
    frame.header.deviceId = sourceFlag;
    frame.frameTag = 0;
    // The frame only borrows the caller's point, so the pointer is good until the handler returns;
    // a handler that needs the point later must copy it.
    frame.points = &point;
    frame.count = 1;
    handler(frame);
}

void Win32WindowBackend::DispatchMousePoint(PointerAction action, Point position, PointerButton button,
    std::int32_t clickCount, std::optional<DWORD> messageTime)
{
    PointerInputPoint point;
    point.action = action;
    point.position = position;
    point.changedButton = button;
    point.clickCount = clickCount;
    // Every mouse shares this one pointer id and the made-up device handle 1 below, so two
    // physical mice look like a single pointer to the handler.
    point.pointerId = 1;
    point.pointerType = PointerType::Mouse;
    point.isPrimary = true;
    point.modifiers = CurrentKeyModifiers();
    DispatchPointerPoint(point, messageTime, reinterpret_cast<void*>(std::uintptr_t { 1 }), 1);
}

Point Win32WindowBackend::ClientPointToDips(LONG x, LONG y) const
{
    // Divides physical client pixels by the scale of each axis: at a scale of 1.5, pixel 300
    // becomes 200 DIPs. The division is in floating point, so fractions survive.
    const DpiScale scale = GetDpiScale();
    return Point { x / DpiScale::SanitizeComponent(scale.x), y / DpiScale::SanitizeComponent(scale.y) };
}

Point Win32WindowBackend::ScreenPointToDips(POINT screen) const
{
    // The point came in by value, so the conversion to client coordinates changes only the local
    // copy.
    ScreenToClient(m_hwnd, &screen);
    return ClientPointToDips(screen.x, screen.y);
}

void Win32WindowBackend::SetPointerInputHandler(std::function<void(const PointerInputFrame&)> handler)
{
    // The old callable and whatever it captured are let go before the new one moves in. An empty
    // handler turns pointer dispatch off.
    m_pointerHandler = {};
    m_pointerHandler = std::move(handler);
}

// Pen and touch

bool Win32WindowBackend::HandlePointerMessage(UINT message, WPARAM wParam)
{
    // The number is cast straight to PointerAction below, so these values must stay in step with
    // that enum. Pointer messages not listed here keep 0.
    std::int32_t kind = 0;
    if (message == WM_POINTERDOWN)
        kind = 1;
    else if (message == WM_POINTERUP)
        kind = 2;
    else if (message == WM_POINTERLEAVE)
        kind = 3;
    else if (message == WM_POINTERCAPTURECHANGED)
        kind = 4;
    const UINT32 pointerId = GET_POINTERID_WPARAM(wParam);

    POINTER_INFO info {};
    if (!GetPointerInfo(pointerId, &info)) {
        // The pointer is gone; a capture loss still cancels a pointer that was down or moving.
        const auto found = m_contacts.find(pointerId);
        if (message != WM_POINTERCAPTURECHANGED || found == m_contacts.end())
            return false;
        // Copied before the erase, which invalidates the iterator and the stored contact. The
        // entry then supplies the position, kind and device that Windows can no longer report.
        const PointerContact contact = found->second;
        m_contacts.erase(found);
        PointerInputPoint point;
        point.action = PointerAction::CaptureLost;
        point.position = contact.position;
        point.pointerId = static_cast<std::int32_t>(pointerId);
        point.pointerType = contact.deviceKind;
        point.isPrimary = contact.isPrimary;
        point.modifiers = CurrentKeyModifiers();
        point.properties.validityMask = PointerPenTouchMask;
        DispatchPointerPoint(point, std::nullopt, contact.deviceId, 1);
        return true;
    }
    // Returns false for other kinds of pointer, such as a mouse, which is reported through
    // HandleMouseMessage instead.
    if (info.pointerType != PT_TOUCH && info.pointerType != PT_PEN)
        return false;

    PointerInputPoint point;
    point.action = static_cast<PointerAction>(kind);
    point.position = ScreenPointToDips(info.ptPixelLocation);
    m_lastPointerPosition = point.position;

    PointerPointProperties& properties = point.properties;
    // Optional readings add their bit only when Windows marks them as present, so a handler can
    // tell a missing pressure from a pressure of zero. A touch with contact area and pressure ends
    // up with 0x300 | 0x020 | 0x001 = 0x321.
    properties.validityMask = PointerPenTouchMask;
    const POINTER_FLAGS flags = info.pointerFlags;
    std::uint8_t buttons = 0;
    if ((flags & POINTER_FLAG_FIRSTBUTTON) != 0)
        buttons |= 1;
    // The bits do not follow the order of the Windows flags: the second button is 4 and the third
    // is 2, so a plain shift of the flags would swap them.
    if ((flags & POINTER_FLAG_SECONDBUTTON) != 0)
        buttons |= 4;
    if ((flags & POINTER_FLAG_THIRDBUTTON) != 0)
        buttons |= 2;
    if ((flags & POINTER_FLAG_FOURTHBUTTON) != 0)
        buttons |= 8;
    if ((flags & POINTER_FLAG_FIFTHBUTTON) != 0)
        buttons |= 16;
    properties.inContact = (flags & POINTER_FLAG_INCONTACT) != 0;
    // A contact for which no button flag is set still counts as the first button held, so that a
    // finger drag looks like a left-button drag.
    if (properties.inContact && buttons == 0)
        buttons = 1;
    properties.pressedButtons = buttons;

    const bool touch = info.pointerType == PT_TOUCH;
    if (touch) {
        POINTER_TOUCH_INFO touchInfo {};
        if (GetPointerTouchInfo(pointerId, &touchInfo)) {
            const DpiScale scale = GetDpiScale();
            if ((touchInfo.touchMask & TOUCH_MASK_CONTACTAREA) != 0) {
                properties.validityMask |= 0x020;
                // The contact rectangle is in pixels; only its size is kept, converted to DIPs
                // axis by axis.
                properties.contactWidth = (touchInfo.rcContact.right - touchInfo.rcContact.left)
                    / DpiScale::SanitizeComponent(scale.x);
                properties.contactHeight = (touchInfo.rcContact.bottom - touchInfo.rcContact.top)
                    / DpiScale::SanitizeComponent(scale.y);
            }
            if ((touchInfo.touchMask & TOUCH_MASK_PRESSURE) != 0) {
                properties.validityMask |= 0x001;
                properties.pressure = PointerPressure(touchInfo.pressure);
            }
            if ((touchInfo.touchMask & TOUCH_MASK_ORIENTATION) != 0) {
                properties.validityMask |= 0x040;
                properties.orientation = FoldDegrees(touchInfo.orientation);
            }
        }
        properties.kind = 0;
    } else {
        properties.kind = 1;
        POINTER_PEN_INFO penInfo {};
        if (GetPointerPenInfo(pointerId, &penInfo)) {
            // Either flag turns the point from a pen tip (1) into an eraser (2): a pen held upside
            // down, or one whose eraser button is pressed.
            if ((penInfo.penFlags & (PEN_FLAG_INVERTED | PEN_FLAG_ERASER)) != 0)
                properties.kind = 2;
            if ((penInfo.penMask & PEN_MASK_PRESSURE) != 0) {
                properties.validityMask |= 0x001;
                properties.pressure = PointerPressure(penInfo.pressure);
            }
            // One validity bit covers both tilt axes. If the pen reports just one of them, the
            // other keeps its default value.
            if ((penInfo.penMask & (PEN_MASK_TILT_X | PEN_MASK_TILT_Y)) != 0) {
                properties.validityMask |= 0x008;
                if ((penInfo.penMask & PEN_MASK_TILT_X) != 0)
                    properties.tiltX = penInfo.tiltX;
                if ((penInfo.penMask & PEN_MASK_TILT_Y) != 0)
                    properties.tiltY = penInfo.tiltY;
            }
            if ((penInfo.penMask & PEN_MASK_ROTATION) != 0) {
                properties.validityMask |= 0x010;
                properties.twist = FoldDegrees(penInfo.rotation);
            }
        }
    }

    // Windows names a changed button only for a transition, so moves, leaves and capture losses
    // keep the default.
    if (kind == 1 || kind == 2)
        point.changedButton = ButtonOfPointerChange(info.ButtonChangeType);
    point.clickCount = kind == 1 ? 1 : 0;
    point.pointerId = static_cast<std::int32_t>(pointerId);
    point.pointerType = touch ? PointerType::Touch : PointerType::Pen;
    point.isPrimary = (flags & POINTER_FLAG_PRIMARY) != 0;
    point.modifiers = CurrentKeyModifiers();

    // Falls back to a made-up handle when no source device is given, 2 for touch and 3 for pen,
    // which keeps them apart from the mouse's 1.
    void* deviceId = info.sourceDevice != nullptr
        ? info.sourceDevice
        : reinterpret_cast<void*>(std::uintptr_t { touch ? 2u : 3u });
    // The table remembers what a later capture loss needs in case GetPointerInfo fails by then. A
    // pointer that went up or lost its capture has nothing left to cancel. This runs before the
    // dispatch, so the handler sees the table already up to date.
    if (kind == 2 || kind == 4)
        m_contacts.erase(pointerId);
    else
        m_contacts[pointerId] = PointerContact { point.position, point.pointerType, deviceId, point.isPrimary };

    DispatchPointerPoint(point, info.dwTime, deviceId, 1);
    return true;
}

// Mouse

LRESULT Win32WindowBackend::HandleMouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        return HandleMouseMove(wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
        HandleMousePress(message, wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_XBUTTONUP:
        HandleMouseRelease(message, wParam, lParam);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        HandleMouseWheel(message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

LRESULT Win32WindowBackend::HandleMouseMove(WPARAM wParam, LPARAM lParam)
{
    DWORD time = static_cast<DWORD>(GetMessageTime());
    // A run of queued hover moves for this window is one record. While a
    // button is held every move stays its own: a drag draws its whole path,
    // and folding a late burst would cut its corners.
    MSG next {};
    // The first peek has no filter because it must see the true head of the queue: a filtered peek
    // alone would pull a move past a click or key press waiting before it. Only when the head is a
    // hover move for this window does the second peek remove it. The last move's position and time
    // stand for the run.
    while ((wParam & MouseMoveHeldButtons) == 0 && PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE)
        && next.message == WM_MOUSEMOVE && next.hwnd == m_hwnd && (next.wParam & MouseMoveHeldButtons) == 0) {
        if (!PeekMessageW(&next, m_hwnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
            break;
        lParam = next.lParam;
        time = next.time;
    }
    m_lastPointerPosition = ClientPointToDips(SignedLowWord(lParam), SignedHighWord(lParam));
    if (!m_pointerHandler)
        return 0;
    // Windows sends one leave message per request, so tracking is asked for once and again after
    // HandleMouseLeave clears the flag. If the request fails the flag stays false and the next
    // move retries.
    if (!m_trackingClientLeave) {
        TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hwnd, 0 };
        m_trackingClientLeave = TrackMouseEvent(&track) != FALSE;
    }
    DispatchMousePoint(PointerAction::Move, m_lastPointerPosition, PointerButton::None, 0, time);
    return 0;
}

void Win32WindowBackend::HandleMousePress(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counts clicks by comparing each press with the one just before it, not with the first of the
    // series. Four quick left presses in one spot give 1, 2, 3, 4, although Windows sends the
    // third as an ordinary button-down message.
    const PointerButton button = ButtonOfMouseMessage(message, wParam);
    const DpiScale scale = GetDpiScale();
    const double scaleX = DpiScale::SanitizeComponent(scale.x);
    const double scaleY = DpiScale::SanitizeComponent(scale.y);
    const Point position { SignedLowWord(lParam) / scaleX, SignedHighWord(lParam) / scaleY };
    const DWORD time = static_cast<DWORD>(GetMessageTime());
    // Positions are kept in DIPs, so the system's pixel tolerance is divided by the scale too; a
    // tolerance of 4 pixels at scale 2 allows 2 DIPs each way.
    const bool near = std::abs(position.x - m_lastPressPosition.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / scaleX
        && std::abs(position.y - m_lastPressPosition.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / scaleY;
    // Unsigned subtraction stays right across the wrap of the message time: from 0xFFFFFF00 to
    // 0x40 is 0x140, or 320 ms.
    const bool inTime = static_cast<DWORD>(time - m_lastPressTime) <= GetDoubleClickTime();
    const bool doubleClickMessage = message == WM_LBUTTONDBLCLK || message == WM_RBUTTONDBLCLK
        || message == WM_MBUTTONDBLCLK || message == WM_XBUTTONDBLCLK;
    std::int32_t count = 1;
    if (button == m_lastPressButton && near && inTime)
        count = m_lastClickCount + 1;
    // Windows has already judged this to be a double click, so the count is at least 2 even if the
    // comparison above did not match, for instance after a press this window never saw.
    if (doubleClickMessage)
        count = std::max(count, 2);
    m_lastPressButton = button;
    m_lastPressPosition = position;
    m_lastPressTime = time;
    m_lastClickCount = count;
    m_lastPointerPosition = position;
    DispatchMousePoint(PointerAction::Press, position, button, count, std::nullopt);
}

void Win32WindowBackend::HandleMouseRelease(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Stored before the dispatch, so that a capture loss raised by the release handler reports the
    // place of the release.
    m_lastPointerPosition = ClientPointToDips(SignedLowWord(lParam), SignedHighWord(lParam));
    DispatchMousePoint(
        PointerAction::Release, m_lastPointerPosition, ButtonOfMouseMessage(message, wParam), 0, std::nullopt);
}

void Win32WindowBackend::HandleMouseWheel(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_scrollInputHandler)
        return;
    // The high word is signed: negative steps scroll the other way.
    std::int32_t delta = static_cast<SHORT>(static_cast<WORD>((wParam >> 16) & 0xFFFF));
    DWORD time = static_cast<DWORD>(GetMessageTime());
    // Queued wheel steps of the same kind and keys add up into one record.
    MSG next {};
    // Merging stops at the first message of another kind, window or key state, so a wheel step
    // with Ctrl held is never added to one without it. The unfiltered peek keeps the queue order,
    // as in HandleMouseMove.
    while (PeekMessageW(&next, nullptr, 0, 0, PM_NOREMOVE) && next.hwnd == m_hwnd && next.message == message
        && (next.wParam & 0xFFFF) == (wParam & 0xFFFF)) {
        if (!PeekMessageW(&next, m_hwnd, message, message, PM_REMOVE))
            break;
        delta += static_cast<SHORT>(static_cast<WORD>((next.wParam >> 16) & 0xFFFF));
        lParam = next.lParam;
        time = next.time;
    }
    ScrollInputEvent event;
    event.header.timestamp = MessageTimestamp(time);
    event.header.deviceHandle = reinterpret_cast<void*>(std::uintptr_t { 1 });
    event.header.deviceId = 1;
    event.scrollId = 0;
    // Wheel messages carry screen coordinates, unlike moves and presses, so the point goes through
    // ScreenToClient first.
    event.position = ScreenPointToDips(POINT { SignedLowWord(lParam), SignedHighWord(lParam) });
    // Windows counts 120 units per notch. Queued steps of 120, 120 and -60 add up to 180 and are
    // reported as 1.5 notches; finer wheels give fractions.
    const double notches = delta / 120.0;
    if (message == WM_MOUSEHWHEEL)
        event.deltaX = notches;
    else
        event.deltaY = notches;
    event.modifiers = CurrentKeyModifiers();
    const std::function<void(const ScrollInputEvent&)> handler = m_scrollInputHandler;
    handler(event);
}

bool Win32WindowBackend::HandleMouseLeave(bool nonClient)
{
    // The request that led to this message is used up, so clearing its flag lets the next move
    // start a new one. Client and non-client tracking are separate requests with separate flags.
    if (nonClient)
        m_trackingNonClientLeave = false;
    else
        m_trackingClientLeave = false;
    if (!m_pointerHandler)
        return false;
    DispatchMousePoint(PointerAction::Leave, m_lastPointerPosition, PointerButton::None, 0, std::nullopt);
    return true;
}

bool Win32WindowBackend::HandleNonClientMouseMessage(UINT message, LPARAM lParam)
{
    // Reports caption buttons as ordinary mouse input when the window does not use the system
    // frame. A result of false means the message was not consumed here.
    if (!m_pointerHandler || UsesSystemFrame())
        return false;
    const LRESULT hit = NonClientHitTest(lParam);
    const bool button = hit == HTMINBUTTON || hit == HTMAXBUTTON || hit == HTCLOSE
        || hit == HTSYSMENU;
    if (!button) {
        // The cursor went from a caption button to another part of the frame. It is still in the
        // non-client area, so Windows would send no leave message; the request is cancelled and
        // the leave is raised by hand, or the button would keep its hover look.
        if (message == WM_NCMOUSEMOVE && m_trackingNonClientLeave) {
            TRACKMOUSEEVENT cancel { sizeof(TRACKMOUSEEVENT), TME_CANCEL | TME_LEAVE | TME_NONCLIENT, m_hwnd, 0 };
            TrackMouseEvent(&cancel);
            m_trackingNonClientLeave = false;
            DispatchMousePoint(PointerAction::Leave, m_lastPointerPosition, PointerButton::None, 0, std::nullopt);
        }
        return false;
    }
    m_lastPointerPosition = ScreenPointToDips(POINT { SignedLowWord(lParam), SignedHighWord(lParam) });
    if (message == WM_NCMOUSEMOVE && !m_trackingNonClientLeave) {
        TRACKMOUSEEVENT track { sizeof(TRACKMOUSEEVENT), TME_LEAVE | TME_NONCLIENT, m_hwnd, 0 };
        m_trackingNonClientLeave = TrackMouseEvent(&track) != FALSE;
    }
    switch (message) {
    case WM_NCMOUSEMOVE:
        DispatchMousePoint(PointerAction::Move, m_lastPointerPosition, PointerButton::None, 0, std::nullopt);
        break;
    case WM_NCLBUTTONDOWN:
        DispatchMousePoint(PointerAction::Press, m_lastPointerPosition, PointerButton::Left, 1, std::nullopt);
        break;
    case WM_NCLBUTTONUP:
        DispatchMousePoint(PointerAction::Release, m_lastPointerPosition, PointerButton::Left, 0, std::nullopt);
        break;
    // Here the click count comes from the message itself, 1 for a press and 2 for a double click,
    // and the press history of HandleMousePress is not touched.
    case WM_NCLBUTTONDBLCLK:
        DispatchMousePoint(PointerAction::Press, m_lastPointerPosition, PointerButton::Left, 2, std::nullopt);
        break;
    default:
        return false;
    }
    return true;
}

// Capture

void Win32WindowBackend::RaiseCaptureLost(const PointerCaptureOwner& owner)
{
    // A target of 0 means that nobody held the capture, so there is no one to tell.
    if (owner.target == 0 || !m_pointerHandler)
        return;
    PointerInputPoint point;
    point.action = PointerAction::CaptureLost;
    point.position = m_lastPointerPosition;
    point.pointerId = owner.pointerId;
    point.pointerType = owner.deviceKind;
    point.isPrimary = true;
    point.modifiers = CurrentKeyModifiers();
    point.captureToken = owner.target;
    DispatchPointerPoint(point, std::nullopt, owner.deviceId, owner.sourceFlag);
}

void Win32WindowBackend::CapturePointer(const PointerCaptureOwner& owner)
{
    if (m_hwnd != nullptr) {
        // The capture is checked again after the request, and the owner is stored only once this
        // window really holds it. Otherwise the would-be owner gets a capture loss at once and
        // does not wait for events that will not come. If the window already has the capture, the
        // new owner simply replaces the old one without a report.
        if (GetCapture() != m_hwnd)
            ::SetCapture(m_hwnd);
        if (GetCapture() == m_hwnd) {
            m_captureOwner = owner;
            return;
        }
    }
    RaiseCaptureLost(owner);
}

void Win32WindowBackend::ReleasePointerCapture(std::uint64_t target)
{
    // A target of 0 releases whoever holds the capture. Any other value must match the current
    // owner, so a late release from a former owner cannot take the capture from the present one.
    if (target != 0 && target != m_captureOwner.target)
        return;
    // Cleared first because ReleaseCapture sends WM_CAPTURECHANGED before it returns;
    // OnCaptureChanged then finds no owner, and a deliberate release raises no loss.
    m_captureOwner = {};
    if (m_hwnd != nullptr && GetCapture() == m_hwnd)
        ::ReleaseCapture();
}

void Win32WindowBackend::OnCaptureChanged(HWND)
{
    // The owner is taken out before the handler runs, so a capture made inside the handler is not
    // wiped afterwards and one loss is reported only once.
    const PointerCaptureOwner owner = std::exchange(m_captureOwner, PointerCaptureOwner {});
    RaiseCaptureLost(owner);
}

// System move and size drags

void Win32WindowBackend::SurrenderCaptureForSystemDrag()
{
    // The system's move and size loop takes the mouse for itself, so the current owner would never
    // see its release. It is emptied, the capture is let go, and the loss is reported last,
    // exactly once.
    const PointerCaptureOwner owner = std::exchange(m_captureOwner, PointerCaptureOwner {});
    if (GetCapture() == m_hwnd)
        ::ReleaseCapture();
    RaiseCaptureLost(owner);
}

void Win32WindowBackend::BeginMoveDrag()
{
    if (m_hwnd == nullptr)
        return;
    SurrenderCaptureForSystemDrag();
    // Checked again because the capture-loss handler may have closed the window. A press on
    // HTCAPTION makes the default window procedure run its modal move loop, so this call may not
    // return until the drag ends.
    if (m_hwnd != nullptr)
        SendMessageW(m_hwnd, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
}

void Win32WindowBackend::BeginResizeDrag(std::int32_t edge)
{
    if (m_hwnd == nullptr)
        return;
    SurrenderCaptureForSystemDrag();
    // Edge 4, for example, gives HTTOPLEFT. An index outside 0 to 7 becomes HTCLIENT, which names
    // no border and so starts no sizing, though the capture has been given up by then.
    const WPARAM hit = static_cast<WPARAM>(edge >= 0 && edge < 8 ? ResizeEdgeHitTests[edge] : HTCLIENT);
    if (m_hwnd != nullptr)
        SendMessageW(m_hwnd, WM_NCLBUTTONDOWN, hit, 0);
}

// Cursor

void Win32WindowBackend::DestroyOwnedCursor()
{
    // Cursors from LoadCursorW are shared system objects and must not be destroyed; only those
    // made from a bitmap or a file are marked as owned.
    if (m_cursor.owned && m_cursor.handle != nullptr)
        DestroyCursor(m_cursor.handle);
    m_cursor.owned = false;
    m_cursor.handle = nullptr;
}

void Win32WindowBackend::SetCursor(const Cursor& cursor)
{
    DestroyOwnedCursor();
    m_cursorHidden = false;
    HCURSOR handle = nullptr;
    bool owned = false;
    switch (cursor.GetKind()) {
    case Cursor::Image:
        if (cursor.GetImage() != nullptr) {
            handle = CreateCursorFromBitmap(*cursor.GetImage(), cursor.GetHotSpot().x, cursor.GetHotSpot().y);
            // Ownership follows success: after a failed load the arrow below takes the place of
            // the handle, and it must not be marked as owned.
            owned = handle != nullptr;
        }
        break;
    case Cursor::File:
        if (!cursor.GetPath().empty()) {
            const std::u16string path = Utf8ToWide(cursor.GetPath());
            handle = static_cast<HCURSOR>(
                LoadImageW(nullptr, path.c_str(), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_LOADFROMFILE));
            owned = handle != nullptr;
        }
        break;
    default:
        if (cursor.GetStandardId() == HiddenCursorId) {
            m_cursorHidden = true;
            break;
        }
        handle = LoadCursorW(nullptr, SystemCursorOfStandardId(cursor.GetStandardId()));
        break;
    }
    // An image or file that yields no cursor falls back to the arrow, whereas a hidden cursor
    // keeps its null handle on purpose.
    if (handle == nullptr && !m_cursorHidden)
        handle = LoadCursorW(nullptr, IDC_ARROW);
    m_cursor.handle = handle;
    m_cursor.owned = owned;
    ::SetCursor(m_cursorHidden ? nullptr : m_cursor.handle);
}

bool Win32WindowBackend::ApplyCursor()
{
    // Hidden counts as applied, so the result is still true; false comes back only when not even
    // the arrow can be loaded.
    if (m_cursorHidden) {
        ::SetCursor(nullptr);
        return true;
    }
    if (m_cursor.handle == nullptr)
        m_cursor.handle = LoadCursorW(nullptr, IDC_ARROW);
    if (m_cursor.handle == nullptr)
        return false;
    ::SetCursor(m_cursor.handle);
    return true;
}

// Outside presses

void Win32WindowBackend::SetOutsidePointerPressHandler(std::function<void()> handler)
{
    m_outsidePointerPressHandler = {};
    m_outsidePointerPressHandler = std::move(handler);
    UpdateOutsidePressHook();
}

void Win32WindowBackend::UpdateOutsidePressHook()
{
    OutsidePressRegistry& registry = OutsidePresses();
    // Visibility and handle are read only at this moment, so this must be called again whenever
    // the window is shown, hidden, created or destroyed.
    const bool wanted = m_hwnd != nullptr && IsWindowVisible(m_hwnd) && m_outsidePointerPressHandler;
    const auto found = std::find(registry.backends.begin(), registry.backends.end(), this);
    if (wanted && found == registry.backends.end())
        registry.backends.push_back(this);
    if (!wanted && found != registry.backends.end())
        registry.backends.erase(found);
    // The hook sees mouse input for the whole desktop, so it is removed as soon as the last
    // backend leaves the list.
    if (registry.backends.empty()) {
        if (registry.hook != nullptr) {
            UnhookWindowsHookEx(registry.hook);
            registry.hook = nullptr;
        }
        return;
    }
    if (registry.hook != nullptr)
        return;
    HMODULE module = nullptr;
    // Finds the module that holds the hook procedure, which need not be the executable. The
    // reference count is left unchanged, so there is nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(&Win32WindowBackend::OutsidePressHookProc), &module);
    registry.hook = SetWindowsHookExW(WH_MOUSE_LL, &Win32WindowBackend::OutsidePressHookProc, module, 0);
}

Win32WindowBackend* Win32WindowBackend::BackendFromWindowHandle(HWND hwnd)
{
    if (hwnd == nullptr)
        return nullptr;
    DWORD processId = 0;
    // The user-data slot can be trusted to hold a backend only for windows of this thread that run
    // StaticWindowProc; for others it may hold anything, so the checks come before the cast. An
    // invalid handle gives thread id 0 and fails here too.
    if (GetWindowThreadProcessId(hwnd, &processId) != GetCurrentThreadId())
        return nullptr;
    if (GetAncestor(hwnd, GA_ROOT) != hwnd)
        return nullptr;
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC)) != &Win32WindowBackend::StaticWindowProc)
        return nullptr;
    return reinterpret_cast<Win32WindowBackend*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

HWND Win32WindowBackend::PopupGroupOf(HWND hwnd)
{
    Win32WindowBackend* backend = BackendFromWindowHandle(hwnd);
    if (backend == nullptr)
        return nullptr;
    // A window that belongs to no popup group is the root of its own, so an owner and its popups
    // compare as equal.
    return backend->m_popupGroupRoot != nullptr ? backend->m_popupGroupRoot : hwnd;
}

LRESULT Win32WindowBackend::OutsidePressHookProc(int code, WPARAM wParam, LPARAM lParam)
{
    const bool press = wParam == WM_LBUTTONDOWN || wParam == WM_RBUTTONDOWN || wParam == WM_MBUTTONDOWN
        || wParam == WM_XBUTTONDOWN;
    // A negative code must be passed on untouched. The low-level hook reports these same button
    // messages over title bars and over other programs' windows.
    if (code >= 0 && press && lParam != 0) {
        const POINT point = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam)->pt;
        const HWND pressed = WindowFromPoint(point);
        const HWND pressedGroup = PopupGroupOf(pressed);
        // A copy: posting never changes the registry, but a handle may go meanwhile.
        const std::vector<Win32WindowBackend*> backends = OutsidePresses().backends;
        for (Win32WindowBackend* backend : backends) {
            const HWND window = backend->m_hwnd;
            if (window == nullptr)
                continue;
            RECT rect {};
            // A press within the window's own rectangle is never an outside press for it.
            if (GetWindowRect(window, &rect) && PtInRect(&rect, point))
                continue;
            const HWND group = PopupGroupOf(window);
            // If window W has popups A and B, a press on A posts nothing to B, since both have the
            // root W. A press on the desktop or on another program has no group and reaches both.
            // Posting keeps the hook short, as mouse input waits for it to return.
            if (group == nullptr || group != pressedGroup)
                PostMessageW(window, OutsidePressMessage, 0, 0);
        }
    }
    // The press is always passed along, so it also acts on the window it hit.
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void Win32WindowBackend::OnOutsidePointerPress()
{
    WindowDispatchScope scope = OpenDispatchScope();
    // The handler may have been removed between the post and the delivery of the message. The copy
    // below lets it remove itself while it runs, as closing a popup may do.
    if (!m_outsidePointerPressHandler)
        return;
    const std::function<void()> handler = m_outsidePointerPressHandler;
    handler();
}

void Win32WindowBackend::ResetPointerState()
{
    // Forgets contacts and owner silently: no capture loss is raised, and the Win32 capture itself
    // is not released.
    m_contacts.clear();
    m_captureOwner = {};
}

} // namespace Tovalin::Platform::Win32
