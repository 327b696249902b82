#include "tovalin/platform/win32/compat/x11/X11Pointer.h"

#include "tovalin/platform/win32/compat/DesktopBridge.h"
#include "tovalin/platform/win32/compat/HotKeyDelivery.h"
#include "tovalin/platform/win32/compat/KeyboardState.h"
#include "tovalin/platform/win32/compat/LowLevelHooks.h"
#include "tovalin/platform/win32/compat/MouseInputDelivery.h"
#include "tovalin/platform/win32/compat/PointerFrameDelivery.h"
#include "tovalin/platform/win32/compat/WinUserCoordinates.h"
#include "tovalin/platform/win32/compat/WinUserWindowState.h"
#include "tovalin/platform/win32/compat/x11/X11Desktop.h"
#include "tovalin/platform/win32/compat/x11/X11Windows.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace Win32Compat::Internal {

namespace {

constexpr WORD PointerWheelDelta = 120;
// How deep the pointer's window is looked for below the root: a window
// manager's frame and a window of ours inside it, with room to spare.
constexpr int PointerMaximumWindowDepth = 8;
// Input waiting for a hook that does not answer is dropped beyond this, as
// Windows drops it.
constexpr std::size_t PointerMaximumQueuedInputs = 512;
// A drag's moves are each kept while fewer inputs than this wait: far
// enough behind (a hook that keeps timing out), keeping up comes first and
// the last move goes on to the newest point.
constexpr std::size_t PointerMaximumQueuedDragInputs = 128;
// Program moves whose motion the server has not reported yet; a move outside
// the layer's windows is never reported, so the oldest are let go.
constexpr std::size_t PointerMaximumPendingWarps = 64;

struct PointerReplyFree {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename Reply>
using PointerReply = std::unique_ptr<Reply, PointerReplyFree>;

// One mask of an XISelectEvents request: its header and one word of bits.
struct PointerEventMask {
    xcb_input_event_mask_t header;
    std::uint32_t bits;
};

std::size_t PointerEventSize(const xcb_generic_event_t* event)
{
    // An extension's generic event as xcb holds it: the 32-byte header, the
    // sequence number xcb adds, then the length the server stated.
    return 36 + static_cast<std::size_t>(reinterpret_cast<const xcb_ge_generic_event_t*>(event)->length) * 4;
}

bool PointerIsWheelButton(std::uint32_t button)
{
    return button >= 4 && button <= 7;
}

// The held-button bit of a button a window keeps the pointer for; 0 for wheels.
std::uint32_t PointerButtonBit(std::uint32_t button)
{
    if (button == 0 || button > 31 || PointerIsWheelButton(button))
        return 0;
    return 1u << button;
}

DWORD PointerHighWord(WORD value)
{
    return static_cast<DWORD>(value) << 16;
}

DWORD PointerWheelData(int delta)
{
    return PointerHighWord(static_cast<WORD>(static_cast<std::int16_t>(std::clamp(delta, -32768, 32767))));
}

// The mouse message of an X button going down or up, with its mouse data;
// none for buttons the layer has no message for.
struct PointerButtonMessage {
    UINT message = 0;
    DWORD mouseData = 0;
};

std::optional<PointerButtonMessage> PointerMessageOfButton(std::uint32_t button, bool press)
{
    switch (button) {
    case 1:
        return PointerButtonMessage { press ? WM_LBUTTONDOWN : WM_LBUTTONUP };
    case 2:
        return PointerButtonMessage { press ? WM_MBUTTONDOWN : WM_MBUTTONUP };
    case 3:
        return PointerButtonMessage { press ? WM_RBUTTONDOWN : WM_RBUTTONUP };
    case 8:
        return PointerButtonMessage { press ? WM_XBUTTONDOWN : WM_XBUTTONUP, PointerHighWord(XBUTTON1) };
    case 9:
        return PointerButtonMessage { press ? WM_XBUTTONDOWN : WM_XBUTTONUP, PointerHighWord(XBUTTON2) };
    default:
        break;
    }
    // Wheels turn as presses of buttons 4 to 7, one notch each; their
    // releases mean nothing. Up and right are positive, as on Windows.
    if (!press)
        return std::nullopt;
    switch (button) {
    case 4:
        return PointerButtonMessage { WM_MOUSEWHEEL, PointerHighWord(PointerWheelDelta) };
    case 5:
        return PointerButtonMessage { WM_MOUSEWHEEL, PointerHighWord(static_cast<WORD>(-PointerWheelDelta)) };
    case 6:
        return PointerButtonMessage { WM_MOUSEHWHEEL, PointerHighWord(static_cast<WORD>(-PointerWheelDelta)) };
    case 7:
        return PointerButtonMessage { WM_MOUSEHWHEEL, PointerHighWord(PointerWheelDelta) };
    default:
        return std::nullopt;
    }
}

LONG PointerPixel(xcb_input_fp1616_t value)
{
    return static_cast<LONG>(value >> 16);
}

bool PointerSamePoint(const std::optional<POINT>& last, POINT point)
{
    return last && last->x == point.x && last->y == point.y;
}

// Whether the server made an event or reply stamped `sequence` before
// carrying out request `request`.
bool PointerBefore(std::uint32_t sequence, std::uint32_t request)
{
    return static_cast<std::int32_t>(sequence - request) < 0;
}

// The buttons of a core button mask (buttons 1 to 5) in the bits the XInput
// events use, bit n for button n.
std::uint32_t PointerCoreButtons(std::uint16_t mask)
{
    std::uint32_t down = 0;
    for (std::uint32_t button = 1; button <= 5; ++button) {
        if ((mask & (XCB_BUTTON_MASK_1 << (button - 1))) != 0)
            down |= 1u << button;
    }
    return down;
}

} // namespace

X11Pointer::X11Pointer(X11Desktop& desktop)
    : m_desktop(desktop)
{
}

X11Pointer::~X11Pointer() = default;

void X11Pointer::Start()
{
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (extension == nullptr || extension->present == 0)
        return;
    // Touch needs 2.2; a server that knows less gets the pointer alone.
    PointerReply<xcb_input_xi_query_version_reply_t> version(
        xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr));
    if (!version || version->major_version < 2)
        return;
    m_opcode = extension->major_opcode;
    m_touch = version->major_version > 2 || version->minor_version >= 2;
    m_available = true;
    m_labels.pressure = m_desktop.Atom("Abs Pressure");
    m_labels.tiltX = m_desktop.Atom("Abs Tilt X");
    m_labels.tiltY = m_desktop.Atom("Abs Tilt Y");
    m_labels.touchPressure = m_desktop.Atom("Abs MT Pressure");
    ReadDevices();
    ReadButtonMapping();
    {
        std::lock_guard lock(m_rawMutex);
        SelectRootEvents(m_rawSelected);
    }
    // Lives as long as the desktop, which lives as long as the process.
    std::thread([this] { InputLoop(); }).detach();
}

void X11Pointer::Queue(const Input& input)
{
    {
        std::lock_guard lock(m_inputMutex);
        const bool move = input.message == WM_MOUSEMOVE
            && (input.kind == Input::Kind::Mouse || input.kind == Input::Kind::Observed);
        // Hover moves waiting in a row are one move to the last point. A
        // drag's moves are each kept, so that its path keeps its corners,
        // unless the queue is far behind.
        const bool behind = m_inputs.size() >= PointerMaximumQueuedDragInputs;
        if (move && !m_inputs.empty() && m_inputs.back().kind == input.kind
            && m_inputs.back().message == WM_MOUSEMOVE && ((!input.held && !m_inputs.back().held) || behind)) {
            m_inputs.back().point = input.point;
            m_inputs.back().held = m_inputs.back().held || input.held;
            return;
        }
        if (m_inputs.size() >= PointerMaximumQueuedInputs)
            return;
        m_inputs.push_back(input);
    }
    m_inputQueued.notify_one();
}

void X11Pointer::InputLoop()
{
    for (;;) {
        Input input;
        {
            std::unique_lock lock(m_inputMutex);
            m_inputQueued.wait(lock, [this] { return !m_inputs.empty(); });
            input = m_inputs.front();
            m_inputs.pop_front();
        }
        Deliver(input);
    }
}

void X11Pointer::Deliver(const Input& input)
{
    switch (input.kind) {
    case Input::Kind::Mouse:
        InjectDesktopMouseEvent(input.message, input.point, input.mouseData);
        break;
    case Input::Kind::Observed:
        ObserveDesktopMouseEvent(input.message, input.point, input.mouseData);
        break;
    case Input::Kind::Left:
        MouseLeftDesktopWindows(input.point);
        break;
    case Input::Kind::Pen:
        PostPenFrame(input.pen);
        break;
    case Input::Kind::Touch:
        PostTouchFrame(input.touch);
        break;
    case Input::Kind::Key:
        InjectKeyboardEvent(input.key.virtualKey, input.key.scanCode, input.key.extended, input.key.down, true,
            input.key.desktopFocus);
        break;
    case Input::Kind::HotKey:
        DeliverHotKey(input.key.virtualKey, input.key.modifiers, input.key.repeat);
        break;
    case Input::Kind::Ime:
        QueueImeInput(*input.ime);
        break;
    }
}

void X11Pointer::QueueKey(UINT virtualKey, UINT scanCode, bool extended, bool down, HWND desktopFocus)
{
    Input input { Input::Kind::Key };
    input.key = KeyInput { virtualKey, scanCode, 0, extended, down, false, desktopFocus };
    // Without XInput 2 no input thread runs, and the pointer sends nothing.
    if (!m_available) {
        Deliver(input);
        return;
    }
    Queue(input);
}

void X11Pointer::QueueIme(DesktopImeInput ime)
{
    Input input { Input::Kind::Ime };
    input.ime = std::make_shared<const DesktopImeInput>(std::move(ime));
    if (!m_available) {
        Deliver(input);
        return;
    }
    Queue(input);
}

void X11Pointer::QueueHotKey(UINT virtualKey, UINT modifiers, bool repeat)
{
    Input input { Input::Kind::HotKey };
    input.key = KeyInput { virtualKey, 0, modifiers, false, true, repeat, nullptr };
    if (!m_available) {
        Deliver(input);
        return;
    }
    Queue(input);
}

void X11Pointer::SelectWindowInput(xcb_window_t window)
{
    if (!m_available)
        return;
    std::uint32_t bits = XCB_INPUT_XI_EVENT_MASK_MOTION | XCB_INPUT_XI_EVENT_MASK_BUTTON_PRESS
        | XCB_INPUT_XI_EVENT_MASK_BUTTON_RELEASE | XCB_INPUT_XI_EVENT_MASK_ENTER | XCB_INPUT_XI_EVENT_MASK_LEAVE;
    if (m_touch) {
        bits |= XCB_INPUT_XI_EVENT_MASK_TOUCH_BEGIN | XCB_INPUT_XI_EVENT_MASK_TOUCH_UPDATE
            | XCB_INPUT_XI_EVENT_MASK_TOUCH_END;
    }
    const PointerEventMask mask { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, bits };
    xcb_input_xi_select_events(m_desktop.Connection(), window, 1, &mask.header);
}

void X11Pointer::SelectRootEvents(bool raw)
{
    // Device changes from every device, raw events from the master pointers
    // only: a slave's raw event would come again through its master.
    constexpr std::uint32_t rawBits = XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS
        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    const PointerEventMask masks[] = {
        { { XCB_INPUT_DEVICE_ALL, 1 }, XCB_INPUT_XI_EVENT_MASK_HIERARCHY | XCB_INPUT_XI_EVENT_MASK_DEVICE_CHANGED },
        { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, raw ? rawBits : 0u },
    };
    static_assert(sizeof(PointerEventMask) == 8, "each mask is its header and one word, packed");
    xcb_input_xi_select_events(m_desktop.Connection(), m_desktop.Root(), 2, &masks[0].header);
    m_desktop.Flush();
}

void X11Pointer::UpdateRawSelection()
{
    if (!m_available)
        return;
    // Hooks come and go on several threads: apply what is wanted until what
    // is selected stays what is wanted.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool wanted = AnyLowLevelHook(WH_MOUSE_LL);
        std::lock_guard lock(m_rawMutex);
        if (wanted == m_rawSelected)
            return;
        SelectRootEvents(wanted);
        m_rawSelected = wanted;
    }
}

void X11Pointer::WindowMapped()
{
    if (!m_available || m_heldButtons == 0)
        return;
    xcb_connection_t* connection = m_desktop.Connection();
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection, m_desktop.Root());
    PointerReply<xcb_query_pointer_reply_t> reply(xcb_query_pointer_reply(connection, cookie, nullptr));
    if (!reply || reply->same_screen == 0)
        return;
    // The core mask knows buttons 1 to 5 only: the others stay as they are.
    constexpr std::uint32_t coreButtons = 0x3Eu;
    const std::uint32_t down = PointerCoreButtons(reply->mask) | (m_heldButtons & ~coreButtons);
    SettleButtons(down, POINT { reply->root_x, reply->root_y }, cookie.sequence);
}

std::optional<POINT> X11Pointer::CursorPosition() const
{
    xcb_connection_t* connection = m_desktop.Connection();
    PointerReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_desktop.Root()), nullptr));
    if (!reply || reply->same_screen == 0)
        return std::nullopt;
    return POINT { reply->root_x, reply->root_y };
}

void X11Pointer::WarpTo(POINT point)
{
    {
        std::lock_guard lock(m_warpMutex);
        if (m_warps.size() >= PointerMaximumPendingWarps)
            m_warps.pop_front();
        m_warps.push_back(point);
    }
    xcb_connection_t* connection = m_desktop.Connection();
    xcb_warp_pointer(connection, XCB_NONE, m_desktop.Root(), 0, 0, 0, 0,
        static_cast<std::int16_t>(std::clamp<LONG>(point.x, INT16_MIN, INT16_MAX)),
        static_cast<std::int16_t>(std::clamp<LONG>(point.y, INT16_MIN, INT16_MAX)));
    m_desktop.Flush();
}

bool X11Pointer::PointerOverLayerWindow(POINT& point) const
{
    xcb_connection_t* connection = m_desktop.Connection();
    PointerReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_desktop.Root()), nullptr));
    // Where the pointer is unknown, the hooks are not told of it.
    if (!reply || reply->same_screen == 0)
        return true;
    point = POINT { reply->root_x, reply->root_y };
    xcb_window_t window = reply->child;
    for (int depth = 0; window != XCB_NONE && depth < PointerMaximumWindowDepth; ++depth) {
        if (m_desktop.Windows().WindowOf(window) != nullptr)
            return true;
        reply.reset(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, window), nullptr));
        if (!reply)
            return false;
        window = reply->child;
    }
    return false;
}

bool X11Pointer::HandleEvent(const xcb_generic_event_t* event)
{
    if (!m_available)
        return false;
    if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) {
        if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request != XCB_MAPPING_POINTER)
            return false;
        ReadButtonMapping();
        return true;
    }
    if ((event->response_type & 0x7F) != XCB_GE_GENERIC)
        return false;
    const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
    if (generic->extension != m_opcode)
        return false;
    switch (generic->event_type) {
    case XCB_INPUT_MOTION:
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_TOUCH_BEGIN:
    case XCB_INPUT_TOUCH_UPDATE:
    case XCB_INPUT_TOUCH_END: {
        const std::optional<X11DeviceEvent> read = ReadX11DeviceEvent(event);
        if (!read || m_desktop.Windows().WindowOf(read->window) == nullptr)
            return false;
        HandleDeviceEvent(*read);
        return true;
    }
    case XCB_INPUT_ENTER:
    case XCB_INPUT_LEAVE:
        return HandleCrossing(event);
    case XCB_INPUT_RAW_MOTION:
    case XCB_INPUT_RAW_BUTTON_PRESS:
    case XCB_INPUT_RAW_BUTTON_RELEASE:
        HandleRawEvent(event);
        return true;
    case XCB_INPUT_HIERARCHY:
        ReadDevices();
        return false;
    case XCB_INPUT_DEVICE_CHANGED: {
        // A master switching between its slaves keeps the devices, but the
        // slave's scroll valuators may have moved meanwhile.
        m_scroll.Reset();
        if (PointerEventSize(event) >= sizeof(xcb_input_device_changed_event_t)
            && reinterpret_cast<const xcb_input_device_changed_event_t*>(event)->reason
                == XCB_INPUT_CHANGE_REASON_DEVICE_CHANGE)
            ReadDevices();
        return false;
    }
    default:
        return false;
    }
}

void X11Pointer::HandleDeviceEvent(const X11DeviceEvent& event)
{
    if (event.type == XCB_INPUT_TOUCH_BEGIN || event.type == XCB_INPUT_TOUCH_UPDATE
        || event.type == XCB_INPUT_TOUCH_END) {
        HandleTouchEvent(event);
        return;
    }
    const auto device = m_devices.find(event.sourceId);
    if (device != m_devices.end()
        && (device->second.kind == X11PointerDevice::Kind::Pen
            || device->second.kind == X11PointerDevice::Kind::Eraser)) {
        HandlePenEvent(event, device->second);
        return;
    }
    HandleMouseEvent(event);
}

void X11Pointer::HandleMouseEvent(const X11DeviceEvent& event)
{
    // Events the server made up from other input (a touch driving the
    // pointer, a wheel's clicks from smooth scrolling or the reverse) come
    // here in their own form as well.
    const bool emulated = (event.flags & XCB_INPUT_POINTER_EVENT_FLAGS_POINTER_EMULATED) != 0;
    if (event.type == XCB_INPUT_MOTION) {
        X11SmoothScroll::Deltas wheel;
        const auto device = m_devices.find(event.sourceId);
        // Emulated scrolling still moves where counting goes on from.
        if (device != m_devices.end() && device->second.scrollCount > 0)
            wheel = m_scroll.Read(event, device->second);
        if (emulated)
            return;
        // Asked for its bookkeeping only: a motion is never a repeated release.
        AlreadySettled(event);
        SettleButtons(event.buttons, event.root, event.sequence);
        MoveTo(event.root);
        if (wheel.vertical != 0)
            Queue(Input { Input::Kind::Mouse, WM_MOUSEWHEEL, event.root, PointerWheelData(wheel.vertical) });
        if (wheel.horizontal != 0)
            Queue(Input { Input::Kind::Mouse, WM_MOUSEHWHEEL, event.root, PointerWheelData(wheel.horizontal) });
        return;
    }
    if (emulated || AlreadySettled(event))
        return;
    SettleButtons(event.buttons, event.root, event.sequence);
    // The cursor is where the button goes down, as on Windows.
    MoveTo(event.root);
    const bool press = event.type == XCB_INPUT_BUTTON_PRESS;
    const std::uint32_t bit = PointerButtonBit(event.detail);
    if (press) {
        m_heldButtons |= bit;
    } else if (bit != 0 && (m_heldButtons & bit) != 0) {
        m_heldButtons &= ~bit;
    }
    if (const std::optional<PointerButtonMessage> button = PointerMessageOfButton(event.detail, press))
        Queue(Input { Input::Kind::Mouse, button->message, event.root, button->mouseData });
    // The pointer left while a button held it here; with the last button up
    // it is over another program's window.
    if (!press && m_heldButtons == 0 && m_leftWhileHeld) {
        m_leftWhileHeld = false;
        m_lastMove.reset();
        Queue(Input { Input::Kind::Left, 0, event.root });
    }
}

void X11Pointer::HandlePenEvent(const X11DeviceEvent& event, const X11PointerDevice& device)
{
    std::optional<POINTER_PEN_INFO> pen = m_frames.Pen(event, device);
    if (!pen)
        return;
    // A pen touching stays with the window it touched; a hovering one is
    // over whatever window is under it.
    AimAtContactTarget(pen->pointerInfo, event.window);
    Input input { Input::Kind::Pen };
    input.pen = *pen;
    Queue(input);
}

void X11Pointer::HandleTouchEvent(const X11DeviceEvent& event)
{
    const auto device = m_devices.find(event.sourceId);
    std::optional<POINTER_TOUCH_INFO> touch
        = m_frames.Touch(event, device != m_devices.end() ? &device->second : nullptr);
    if (!touch)
        return;
    // The server sends a touch's every event to the window it began on; its
    // frames go to the window that was under it then.
    AimAtContactTarget(touch->pointerInfo, event.window);
    Input input { Input::Kind::Touch };
    input.touch = *touch;
    Queue(input);
}

void X11Pointer::AimAtContactTarget(POINTER_INFO& info, xcb_window_t window)
{
    if ((info.pointerFlags & POINTER_FLAG_DOWN) != 0)
        m_contactTargets[info.pointerId] = TargetAt(info.ptPixelLocation, window);
    if (const auto target = m_contactTargets.find(info.pointerId); target != m_contactTargets.end())
        info.hwndTarget = target->second;
    if ((info.pointerFlags & POINTER_FLAG_UP) != 0)
        m_contactTargets.erase(info.pointerId);
}

bool X11Pointer::HandleCrossing(const xcb_generic_event_t* event)
{
    if (PointerEventSize(event) < sizeof(xcb_input_enter_event_t))
        return false;
    const auto* crossing = reinterpret_cast<const xcb_input_enter_event_t*>(event);
    if (m_desktop.Windows().WindowOf(crossing->event) == nullptr)
        return false;
    // Moving between a window and windows inside it is no crossing for the
    // layer, which sees only its top-level X windows.
    if (crossing->detail == XCB_INPUT_NOTIFY_DETAIL_INFERIOR)
        return true;
    const POINT point { PointerPixel(crossing->root_x), PointerPixel(crossing->root_y) };
    // The buttons held as the pointer crossed; without a mask, as the layer has them.
    std::uint32_t down = m_heldButtons;
    if (crossing->buttons_len >= 1 && PointerEventSize(event) >= sizeof(xcb_input_enter_event_t) + 4)
        std::memcpy(&down, reinterpret_cast<const std::uint8_t*>(event) + sizeof(xcb_input_enter_event_t), 4);
    if (crossing->event_type == XCB_INPUT_ENTER) {
        m_leftWhileHeld = false;
        // A window shown again under the pointer: a button let go while it was hidden is up.
        SettleButtons(down, point, crossing->full_sequence);
        // Scroll valuators may have turned while the pointer was elsewhere.
        m_scroll.Reset();
        // A window that appears under a resting pointer gets no motion: the
        // enter is its move. The last move may have been over a window since
        // destroyed, which tells no leave: an enter always moves.
        m_lastMove.reset();
        if (crossing->mode != XCB_INPUT_NOTIFY_MODE_GRAB)
            MoveTo(point);
        return true;
    }
    SettleButtons(down, point, crossing->full_sequence);
    if (m_heldButtons != 0) {
        m_leftWhileHeld = true;
        return true;
    }
    m_lastMove.reset();
    Queue(Input { Input::Kind::Left, 0, point });
    return true;
}

void X11Pointer::HandleRawEvent(const xcb_generic_event_t* event)
{
    if (PointerEventSize(event) < sizeof(xcb_input_raw_button_press_event_t))
        return;
    if (!AnyLowLevelHook(WH_MOUSE_LL)) {
        // The last hook went with its thread: stop watching.
        UpdateRawSelection();
        return;
    }
    // While a button pressed over a layer window is down, that window gets
    // the pointer's events itself, and the hooks see them there.
    if (m_heldButtons != 0)
        return;
    const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
    PointerButtonMessage message { WM_MOUSEMOVE };
    if (raw->event_type != XCB_INPUT_RAW_MOTION) {
        const std::uint32_t logical = MappedButton(raw->detail);
        if (logical == 0)
            return;
        const std::optional<PointerButtonMessage> button
            = PointerMessageOfButton(logical, raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS);
        if (!button)
            return;
        message = *button;
    }
    POINT point {};
    if (PointerOverLayerWindow(point))
        return;
    Queue(Input { Input::Kind::Observed, message.message, point, message.mouseData });
}

void X11Pointer::MoveTo(POINT point)
{
    m_layerCursor = point;
    {
        // The layer is already there: a program's SendInput put it there.
        // Earlier moves the server reported none for are done with too.
        std::lock_guard lock(m_warpMutex);
        const auto warp = std::find_if(m_warps.begin(), m_warps.end(),
            [&](const POINT& warped) { return warped.x == point.x && warped.y == point.y; });
        if (warp != m_warps.end()) {
            m_warps.erase(m_warps.begin(), warp + 1);
            m_lastMove = point;
            return;
        }
    }
    if (PointerSamePoint(m_lastMove, point))
        return;
    m_lastMove = point;
    Input move { Input::Kind::Mouse, WM_MOUSEMOVE, point };
    move.held = m_heldButtons != 0;
    Queue(move);
}

void X11Pointer::SettleButtons(std::uint32_t down, POINT point, std::uint32_t sequence)
{
    const std::uint32_t lost = m_heldButtons & ~down;
    if (lost == 0)
        return;
    m_heldButtons &= ~lost;
    m_settledButtons |= lost;
    m_settledSequence = sequence;
    // Where the button went up no window of the layer heard: the release is
    // where the layer last saw the pointer, not where it has gone since, so a
    // drag ends where it was last drawn. Through the hooks to the capture, or
    // the window under the pointer, as Windows gives a release made anywhere.
    const POINT at = m_layerCursor.value_or(point);
    for (std::uint32_t button = 1; button < 32; ++button) {
        if ((lost & (1u << button)) == 0)
            continue;
        if (const std::optional<PointerButtonMessage> message = PointerMessageOfButton(button, false))
            Queue(Input { Input::Kind::Mouse, message->message, at, message->mouseData });
    }
    if (m_heldButtons == 0 && m_leftWhileHeld) {
        m_leftWhileHeld = false;
        m_lastMove.reset();
        Queue(Input { Input::Kind::Left, 0, point });
    }
}

bool X11Pointer::AlreadySettled(const X11DeviceEvent& event)
{
    if (m_settledButtons == 0)
        return false;
    // Made after the state the buttons were settled from: news.
    if (!PointerBefore(event.sequence, m_settledSequence)) {
        m_settledButtons = 0;
        return false;
    }
    const std::uint32_t bit = PointerButtonBit(event.detail);
    if (event.type == XCB_INPUT_MOTION || (m_settledButtons & bit) == 0)
        return false;
    m_settledButtons &= ~bit;
    // A press since is a new one, whose release is news.
    return event.type == XCB_INPUT_BUTTON_RELEASE;
}

HWND X11Pointer::TargetAt(POINT point, xcb_window_t window) const
{
    const HWND top = m_desktop.Windows().WindowOf(window);
    const HWND under = WindowFromPoint(point);
    if (under != nullptr && GetAncestor(under, GA_ROOT) == top)
        return under;
    return top;
}

void X11Pointer::ReadDevices()
{
    xcb_connection_t* connection = m_desktop.Connection();
    PointerReply<xcb_input_xi_query_device_reply_t> reply(xcb_input_xi_query_device_reply(
        connection, xcb_input_xi_query_device(connection, XCB_INPUT_DEVICE_ALL), nullptr));
    m_frames.Reset();
    m_scroll.Reset();
    m_contactTargets.clear();
    if (!reply) {
        m_devices.clear();
        return;
    }
    const std::size_t size = 32 + static_cast<std::size_t>(reply->length) * 4;
    m_devices = ReadX11PointerDevices(reinterpret_cast<const std::uint8_t*>(reply.get()), size, m_labels);
}

void X11Pointer::ReadButtonMapping()
{
    xcb_connection_t* connection = m_desktop.Connection();
    PointerReply<xcb_get_pointer_mapping_reply_t> reply(
        xcb_get_pointer_mapping_reply(connection, xcb_get_pointer_mapping(connection), nullptr));
    m_buttonMapping.clear();
    if (!reply)
        return;
    // The length the server states is trusted only as far as the reply's own size.
    const int length = xcb_get_pointer_mapping_map_length(reply.get());
    const std::size_t available = static_cast<std::size_t>(reply->length) * 4;
    const std::size_t count = std::min<std::size_t>(length > 0 ? static_cast<std::size_t>(length) : 0u, available);
    const std::uint8_t* map = xcb_get_pointer_mapping_map(reply.get());
    m_buttonMapping.assign(map, map + count);
}

std::uint32_t X11Pointer::MappedButton(std::uint32_t physical) const
{
    // Buttons past the mapping, or with no mapping read, keep their number.
    if (physical == 0 || physical > m_buttonMapping.size())
        return physical;
    return m_buttonMapping[physical - 1];
}

std::optional<POINT> DesktopBridge::CursorPosition()
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop == nullptr || desktop->Lost())
        return std::nullopt;
    return desktop->Pointer().CursorPosition();
}

void DesktopBridge::MoveCursor(POINT point)
{
    X11Desktop* desktop = X11Desktop::Instance();
    if (desktop != nullptr && !desktop->Lost())
        desktop->Pointer().WarpTo(point);
}

void DesktopBridge::LowLevelMouseHooksChanged()
{
    if (X11Desktop* desktop = X11Desktop::Instance())
        desktop->Pointer().UpdateRawSelection();
}

} // namespace Win32Compat::Internal
