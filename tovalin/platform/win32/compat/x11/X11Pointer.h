#pragma once

// The X pointer as the layer's mouse: XInput 2 motion, button, wheel and
// crossing events on the layer's X windows become hardware mouse input; pen
// and touch events become pointer frames; raw events on the root, selected
// while a low-level mouse hook is installed, show the hooks the pointer over
// other programs' windows. The pointer is never grabbed. The keyboard's keys
// and hot keys reach the layer through the same input thread, so that keys
// and buttons keep the server's order.

#include "tovalin/platform/win32/compat/InputMethodDelivery.h"
#include "tovalin/platform/win32/compat/WinTypes.h"
#include "tovalin/platform/win32/compat/x11/X11PointerFrames.h"
#include "tovalin/platform/win32/compat/x11/X11SmoothScroll.h"

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Win32Compat::Internal {

class X11Desktop;

class X11Pointer {
public:
    explicit X11Pointer(X11Desktop& desktop);
    ~X11Pointer();
    X11Pointer(const X11Pointer&) = delete;
    X11Pointer& operator=(const X11Pointer&) = delete;

    // Called on the event thread once every area exists, before the first event.
    void Start();
    // Called on the event thread; true when the event was this area's.
    bool HandleEvent(const xcb_generic_event_t* event);

    // A layer window got its X window: its pointer, touch and crossing events
    // are selected, before it is first mapped.
    void SelectWindowInput(xcb_window_t window);

    // One of the layer's X windows was mapped. Event thread. The pointer's
    // implicit grab ends with the window that holds it: a window hidden while
    // a button pressed on it was down (the program's windows hidden for a
    // capture) does not hear that button's release, which the layer is given
    // once the server says the button is up.
    void WindowMapped();

    // Where the pointer is, in root pixels; none when the server does not say.
    std::optional<POINT> CursorPosition() const;

    // A program moved the cursor (SendInput): the desktop's pointer goes
    // there, as Windows' does, and the motion the server reports for it is
    // not given to the layer a second time. Any thread.
    void WarpTo(POINT point);

    // Selects raw pointer events on the root exactly while a WH_MOUSE_LL hook
    // is installed. Any thread, holding no lock of the layer.
    void UpdateRawSelection();

    // A key (InjectKeyboardEvent) or a hot key (DeliverHotKey) for the layer,
    // after the pointer input the server reported before it. Event thread.
    void QueueKey(UINT virtualKey, UINT scanCode, bool extended, bool down, HWND desktopFocus);
    void QueueHotKey(UINT virtualKey, UINT modifiers, bool repeat);
    // What the input method server gave, after the keys queued before it.
    void QueueIme(DesktopImeInput input);

private:
    // What the event thread hands the input thread for the layer: the
    // low-level hooks may take their time, and the event thread serves every
    // area meanwhile.
    struct KeyInput {
        UINT virtualKey = 0;
        UINT scanCode = 0;
        // A hot key's modifiers.
        UINT modifiers = 0;
        bool extended = false;
        bool down = false;
        bool repeat = false;
        HWND desktopFocus = nullptr;
    };
    struct Input {
        enum class Kind : std::uint8_t { Mouse, Observed, Left, Pen, Touch, Key, HotKey, Ime };
        Kind kind = Kind::Mouse;
        UINT message = 0;
        POINT point {};
        DWORD mouseData = 0;
        POINTER_PEN_INFO pen {};
        POINTER_TOUCH_INFO touch {};
        KeyInput key {};
        // A move made while a button is held: part of a drag's path.
        bool held = false;
        std::shared_ptr<const DesktopImeInput> ime {};
    };
    void Queue(const Input& input);
    void InputLoop();
    static void Deliver(const Input& input);

    void HandleDeviceEvent(const X11DeviceEvent& event);
    void HandleMouseEvent(const X11DeviceEvent& event);
    void HandlePenEvent(const X11DeviceEvent& event, const X11PointerDevice& device);
    void HandleTouchEvent(const X11DeviceEvent& event);
    bool HandleCrossing(const xcb_generic_event_t* event);
    void HandleRawEvent(const xcb_generic_event_t* event);
    void ReadDevices();
    void ReadButtonMapping();
    // The logical button of a raw event's physical one; 0 when it is disabled.
    std::uint32_t MappedButton(std::uint32_t physical) const;
    void SelectRootEvents(bool raw);
    // Whether the pointer is over one of the layer's X windows, and where.
    bool PointerOverLayerWindow(POINT& point) const;
    HWND TargetAt(POINT point, xcb_window_t window) const;
    // A pen or touch contact's frames go to the window it came down on,
    // from its down to its up.
    void AimAtContactTarget(POINTER_INFO& info, xcb_window_t window);
    // Moves the layer's cursor there unless it is there already.
    void MoveTo(POINT point);
    // Releases the buttons the layer holds that are not in `down` (bit n for
    // button n), as the server had them at `point` when `sequence` was its
    // last request: their releases reached no window of the layer.
    void SettleButtons(std::uint32_t down, POINT point, std::uint32_t sequence);
    // Whether a mouse event repeats a release SettleButtons already gave.
    bool AlreadySettled(const X11DeviceEvent& event);

    X11Desktop& m_desktop;
    std::uint8_t m_opcode = 0;
    // Set once by Start, before any other thread reaches the area.
    bool m_available = false;
    bool m_touch = false;

    // Event thread only.
    X11PointerDevices m_devices;
    X11AxisLabels m_labels;
    X11PointerFrames m_frames;
    X11SmoothScroll m_scroll;
    // The server's pointer mapping, physical button n at n - 1: raw events
    // tell the physical button, the others the mapped one.
    std::vector<std::uint8_t> m_buttonMapping;
    // The windows pen and touch contacts landed on, by pointer id.
    std::unordered_map<UINT32, HWND> m_contactTargets;
    // Buttons pressed over a layer window and not yet released: the server
    // keeps sending that window the pointer's events until all are up.
    std::uint32_t m_heldButtons = 0;
    // The pointer left the layer's windows while a button held it.
    bool m_leftWhileHeld = false;
    // Buttons released by SettleButtons from the server's state after
    // m_settledSequence: a release the server made before that, still on its
    // way, is not given again.
    std::uint32_t m_settledButtons = 0;
    std::uint32_t m_settledSequence = 0;
    // The last move given to the layer, so that entering where the pointer
    // already is does not move it twice.
    std::optional<POINT> m_lastMove;
    // Where the layer's cursor was last put; kept when m_lastMove is reset.
    std::optional<POINT> m_layerCursor;

    std::mutex m_inputMutex;
    std::condition_variable m_inputQueued;
    std::deque<Input> m_inputs;

    std::mutex m_rawMutex;
    bool m_rawSelected = false;

    // Where programs moved the pointer, oldest first, until the server
    // reports the motion (a move outside the layer's windows reports none).
    std::mutex m_warpMutex;
    std::deque<POINT> m_warps;
};

} // namespace Win32Compat::Internal
