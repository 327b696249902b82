#pragma once

// XInput 2 device events read with every length the server states checked,
// the pen and touch devices among the server's input devices, and pen and
// touch events turned into the layer's pointer frames.

#include "tovalin/platform/win32/compat/WinUserPointer.h"

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>

namespace Win32Compat::Internal {

// One XInput 2 device event: motion, button or touch.
struct X11DeviceEvent {
    std::uint16_t type = 0;
    std::uint16_t deviceId = 0;
    std::uint16_t sourceId = 0;
    // The button, or the touch id.
    std::uint32_t detail = 0;
    std::uint32_t flags = 0;
    xcb_window_t window = XCB_NONE;
    // Screen pixels.
    POINT root {};
    // Buttons 1 to 31 held before the event: bit n for button n.
    std::uint32_t buttons = 0;
    // The sequence number of the last request the server had carried out
    // when it made the event, as xcb widens it.
    std::uint32_t sequence = 0;
    // The values the event carries, for the first 64 valuators.
    std::uint64_t valuatorMask = 0;
    std::array<double, 64> valuators {};

    std::optional<double> Valuator(int number) const;
};

// Reads an XInput generic event of a device event type; none for any other
// type or when the lengths it states do not fit the event.
std::optional<X11DeviceEvent> ReadX11DeviceEvent(const xcb_generic_event_t* event);

// A slave pointer device as far as pen and touch need it.
struct X11PointerDevice {
    enum class Kind { Mouse, Pen, Eraser, Touch };
    struct Axis {
        int number = -1;
        double minimum = 0;
        double maximum = 0;
        bool Present() const { return number >= 0; }
    };
    // A valuator that scrolls smoothly: `increment` of it is one notch.
    struct Scroll {
        int number = -1;
        bool horizontal = false;
        double increment = 0;
    };
    // A device scrolls with at most this many valuators.
    static constexpr std::size_t MaximumScrolls = 4;

    Kind kind = Kind::Mouse;
    Axis pressure;
    Axis tiltX;
    Axis tiltY;
    std::array<Scroll, MaximumScrolls> scrolls {};
    std::size_t scrollCount = 0;
};

// The valuator labels that tell a pen and its axes.
struct X11AxisLabels {
    xcb_atom_t pressure = XCB_ATOM_NONE;
    xcb_atom_t tiltX = XCB_ATOM_NONE;
    xcb_atom_t tiltY = XCB_ATOM_NONE;
    xcb_atom_t touchPressure = XCB_ATOM_NONE;
};

using X11PointerDevices = std::unordered_map<std::uint16_t, X11PointerDevice>;

// The slave pointers of an XIQueryDevice reply of `size` bytes; devices past
// the reply's end are left out.
X11PointerDevices ReadX11PointerDevices(const std::uint8_t* reply, std::size_t size, const X11AxisLabels& labels);

// Follows the pen and touch contacts of the server's devices from event to
// event and gives each event its pointer frame. The frames name no target
// window: the caller picks it.
class X11PointerFrames {
public:
    // At most this many touches are followed at once; more are dropped.
    static constexpr std::size_t MaximumTouches = 16;
    // Touch pointer ids are FirstTouchPointerId + a slot; a pen's is
    // FirstPenPointerId + its device id.
    static constexpr UINT32 FirstTouchPointerId = 2;
    static constexpr UINT32 FirstPenPointerId = 0x100;

    // A TouchBegin, TouchUpdate or TouchEnd; none for a touch not followed.
    std::optional<POINTER_TOUCH_INFO> Touch(const X11DeviceEvent& event, const X11PointerDevice* device);
    // A pen's motion, tip or barrel button; none for other buttons.
    std::optional<POINTER_PEN_INFO> Pen(const X11DeviceEvent& event, const X11PointerDevice& device);

    // Every contact ended (the devices changed).
    void Reset();

private:
    struct TouchSlot {
        bool used = false;
        std::uint16_t sourceId = 0;
        std::uint32_t touchId = 0;
        bool primary = false;
        UINT32 pressure = 0;
    };
    struct PenState {
        UINT32 pressure = 0;
        std::int32_t tiltX = 0;
        std::int32_t tiltY = 0;
    };

    std::array<TouchSlot, MaximumTouches> m_touches {};
    std::unordered_map<std::uint16_t, PenState> m_pens;
};

} // namespace Win32Compat::Internal
