/*
 * Decodes XInput 2 device events and device-query replies from raw bytes, then turns decoded
 * events into Windows pointer structures. Both parsers keep a byte offset that does not pass the
 * stated size, and compare each length with what is left before reading. A device's axes and kind
 * come from the query reply, while an event carries only valuator numbers and values, so frames
 * need both. Touch and Pen keep state between events, because an event may omit an axis that has
 * not changed. That state has no lock, so calls on one X11PointerFrames must not overlap.
 */
#include "tovalin/platform/win32/compat/x11/X11PointerFrames.h"

#include <xcb/xinput.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace Win32Compat::Internal {

namespace {

// Windows reports pen and touch pressure from 0 to 1024.
constexpr double PointerFramesFullPressure = 1024.0;
constexpr int PointerFramesMaximumTilt = 90;

// A device event's fixed part as xcb keeps it, with the sequence number xcb
// inserts after the first 32 bytes; the button mask follows.
constexpr std::size_t PointerFramesDeviceEventSize = sizeof(xcb_input_button_press_event_t);
// The button mask is read right after this struct, so another size would shift the mask and each
// value behind it. Motion and touch events share the button press layout, which lets one struct
// serve them all.
static_assert(PointerFramesDeviceEventSize == 84);

// Copies rather than casts, since a field in the byte buffer need not be aligned for Value. The
// caller must have checked that sizeof(Value) bytes remain.
template <typename Value>
Value PointerFramesRead(const std::uint8_t* bytes)
{
    Value value {};
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

// The input is 16.16 fixed point: 98304 is 1.5 and gives pixel 1, while -32768 is -0.5 and gives
// pixel -1, not 0.
LONG PointerFramesPixel(xcb_input_fp1616_t value)
{
    // Floor, so that a fraction left of zero stays on the pixel it is in.
    return static_cast<LONG>(std::floor(static_cast<double>(value) / 65536.0));
}

// The integral word is signed and the fraction always adds to it, so -0.5 arrives as integral -1
// with fraction 0x80000000. The words are read in host order, integral first.
double PointerFramesFp3232(const std::uint8_t* bytes)
{
    const auto integral = PointerFramesRead<std::int32_t>(bytes);
    const auto fraction = PointerFramesRead<std::uint32_t>(bytes + 4);
    return static_cast<double>(integral) + static_cast<double>(fraction) / 4294967296.0;
}

// Lists the types that share the layout ReadX11DeviceEvent decodes. A type with a different layout
// must not be added here.
bool PointerFramesIsDeviceEvent(std::uint16_t type)
{
    switch (type) {
    case XCB_INPUT_MOTION:
    case XCB_INPUT_BUTTON_PRESS:
    case XCB_INPUT_BUTTON_RELEASE:
    case XCB_INPUT_TOUCH_BEGIN:
    case XCB_INPUT_TOUCH_UPDATE:
    case XCB_INPUT_TOUCH_END:
        return true;
    default:
        return false;
    }
}

// A value on `axis` as a fraction of its range, 0 to 1.
std::optional<double> PointerFramesFraction(const X11DeviceEvent& event, const X11PointerDevice::Axis& axis)
{
    if (!axis.Present())
        return std::nullopt;
    const std::optional<double> value = event.Valuator(axis.number);
    // An empty or reversed range is refused before the division. A missing value also gives none,
    // so callers can tell "not in this event" from zero.
    if (!value || !(axis.maximum > axis.minimum))
        return std::nullopt;
    return std::clamp((*value - axis.minimum) / (axis.maximum - axis.minimum), 0.0, 1.0);
}

std::optional<UINT32> PointerFramesPressure(const X11DeviceEvent& event, const X11PointerDevice::Axis& axis)
{
    const std::optional<double> fraction = PointerFramesFraction(event, axis);
    if (!fraction)
        return std::nullopt;
    // On an axis from 0 to 2047, a value of 1024 is 0.50024 of the range, which gives 512.25 and
    // rounds to 512.
    return static_cast<UINT32>(std::lround(*fraction * PointerFramesFullPressure));
}

// Tablets report tilt either in degrees (a range within ±90) or in steps of
// their own; the latter are spread over ±90 degrees.
std::optional<std::int32_t> PointerFramesTilt(const X11DeviceEvent& event, const X11PointerDevice::Axis& axis)
{
    if (!axis.Present())
        return std::nullopt;
    const std::optional<double> value = event.Valuator(axis.number);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // The axis's range, not the value, picks the unit. A range of -64 to 63 is taken as degrees,
    // so 30 stays 30.
    if (axis.minimum >= -PointerFramesMaximumTilt && axis.maximum <= PointerFramesMaximumTilt)
        return static_cast<std::int32_t>(std::lround(std::clamp(*value, -90.0, 90.0)));
    const std::optional<double> fraction = PointerFramesFraction(event, axis);
    if (!fraction)
        return std::nullopt;
    // For a range of -9000 to 9000, the value 4500 is 0.75 of the range, and 0.75 * 180 - 90 gives
    // 45 degrees.
    return static_cast<std::int32_t>(std::lround(*fraction * 180.0 - 90.0));
}

// Fills what pen and touch frames have in common. Flags, button change and target window stay
// zero, and Touch and Pen set the first two.
POINTER_INFO PointerFramesInfo(const X11DeviceEvent& event, UINT32 pointerId)
{
    POINTER_INFO info {};
    info.pointerId = pointerId;
    // Distinct from the ids 1 to 3 that stand for the mouse, touch and pen
    // when no device is named.
    info.sourceDevice = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x10000u | event.sourceId));
    info.ptPixelLocation = event.root;
    info.ptPixelLocationRaw = event.root;
    return info;
}

} // namespace

std::optional<double> X11DeviceEvent::Valuator(int number) const
{
    // The range test must come first: shifting a 64-bit one by 64 or more, or by a negative
    // number, is undefined. An absent axis has number -1 and so gives none.
    if (number < 0 || number >= static_cast<int>(valuators.size()) || (valuatorMask & (1ull << number)) == 0)
        return std::nullopt;
    return valuators[static_cast<std::size_t>(number)];
}

std::optional<X11DeviceEvent> ReadX11DeviceEvent(const xcb_generic_event_t* generic)
{
    // The top bit of response_type marks an event sent by another client, so it is masked off
    // before comparing.
    if (generic == nullptr || (generic->response_type & 0x7F) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto* event = reinterpret_cast<const xcb_input_button_press_event_t*>(generic);
    // xcb holds the 32-byte header, its own 4 bytes, then the length the
    // server stated in 4-byte units.
    const std::size_t size = 36 + static_cast<std::size_t>(event->length) * 4;
    // Only header fields are read before this test. Passing it means size is at least 84, so the
    // unsigned size - offset below cannot wrap.
    if (!PointerFramesIsDeviceEvent(event->event_type) || size < PointerFramesDeviceEventSize)
        return std::nullopt;
    X11DeviceEvent read;
    read.type = event->event_type;
    read.deviceId = event->deviceid;
    read.sourceId = event->sourceid;
    read.detail = event->detail;
    read.flags = event->flags;
    read.window = event->event;
    read.sequence = event->full_sequence;
    read.root = POINT { PointerFramesPixel(event->root_x), PointerFramesPixel(event->root_y) };

    const auto* bytes = reinterpret_cast<const std::uint8_t*>(event);
    const std::size_t buttonBytes = static_cast<std::size_t>(event->buttons_len) * 4;
    const std::size_t maskBytes = static_cast<std::size_t>(event->valuators_len) * 4;
    std::size_t offset = PointerFramesDeviceEventSize;
    // Comparing with the bytes left, rather than adding to offset first, keeps offset <= size true
    // throughout.
    if (buttonBytes > size - offset)
        return std::nullopt;
    // Only the first mask word is kept, which covers the buttons Pen looks at. Later words are
    // skipped by the full buttonBytes.
    if (buttonBytes >= 4)
        read.buttons = PointerFramesRead<std::uint32_t>(bytes + offset);
    offset += buttonBytes;
    if (maskBytes > size - offset)
        return std::nullopt;
    const std::uint8_t* mask = bytes + offset;
    offset += maskBytes;
    // The values follow the mask, one for each bit set, in bit order.
    for (std::size_t word = 0; word < maskBytes / 4; ++word) {
        auto bits = PointerFramesRead<std::uint32_t>(mask + word * 4);
        while (bits != 0) {
            // Bit 3 of the second word (word 1) is valuator 1 * 32 + 3 = 35.
            const std::size_t number = word * 32 + static_cast<std::size_t>(std::countr_zero(bits));
            // Clears the lowest set bit, so the loop runs once for each value present: 0b1100
            // becomes 0b1000, then 0.
            bits &= bits - 1;
            if (8 > size - offset)
                return std::nullopt;
            if (number < read.valuators.size()) {
                read.valuators[number] = PointerFramesFp3232(bytes + offset);
                read.valuatorMask |= 1ull << number;
            }
            // Advances even for a valuator past the array, since its value still takes 8 bytes.
            // With mask 0b101, valuator 0 is the first 8 bytes and valuator 2 the next 8.
            offset += 8;
        }
    }
    return read;
}

X11PointerDevices ReadX11PointerDevices(const std::uint8_t* reply, std::size_t size, const X11AxisLabels& labels)
{
    X11PointerDevices devices;
    if (reply == nullptr || size < sizeof(xcb_input_xi_query_device_reply_t))
        return devices;
    const auto count = PointerFramesRead<xcb_input_xi_query_device_reply_t>(reply).num_infos;
    std::size_t offset = sizeof(xcb_input_xi_query_device_reply_t);
    for (std::uint16_t index = 0; index < count; ++index) {
        // Running out of bytes ends the walk but keeps the devices already read.
        if (sizeof(xcb_input_xi_device_info_t) > size - offset)
            break;
        const auto info = PointerFramesRead<xcb_input_xi_device_info_t>(reply + offset);
        offset += sizeof(xcb_input_xi_device_info_t);
        // Names are padded to a multiple of 4 bytes: a length of 5 takes 8. The view below uses
        // the unpadded length and points into the reply, so it lasts only as long as the reply.
        const std::size_t nameBytes = (static_cast<std::size_t>(info.name_len) + 3) & ~std::size_t { 3 };
        if (nameBytes > size - offset)
            break;
        std::string_view name(reinterpret_cast<const char*>(reply + offset), info.name_len);
        offset += nameBytes;

        X11PointerDevice device;
        bool directTouch = false;
        bool complete = true;
        for (std::uint16_t classIndex = 0; classIndex < info.num_classes; ++classIndex) {
            if (sizeof(xcb_input_device_class_t) > size - offset) {
                complete = false;
                break;
            }
            const auto header = PointerFramesRead<xcb_input_device_class_t>(reply + offset);
            const std::size_t classBytes = static_cast<std::size_t>(header.len) * 4;
            // A class shorter than its own header is refused too. With length 0 the offset would
            // stand still and the same bytes would be read again as the next class.
            if (classBytes < sizeof(xcb_input_device_class_t) || classBytes > size - offset) {
                complete = false;
                break;
            }
            if (header.type == XCB_INPUT_DEVICE_CLASS_TYPE_VALUATOR
                && classBytes >= sizeof(xcb_input_valuator_class_t)) {
                const auto valuator = PointerFramesRead<xcb_input_valuator_class_t>(reply + offset);
                const auto* base = reply + offset;
                X11PointerDevice::Axis axis { valuator.number,
                    PointerFramesFp3232(base + offsetof(xcb_input_valuator_class_t, min)),
                    PointerFramesFp3232(base + offsetof(xcb_input_valuator_class_t, max)) };
                if (valuator.label == labels.pressure || valuator.label == labels.touchPressure)
                    device.pressure = axis;
                else if (valuator.label == labels.tiltX)
                    device.tiltX = axis;
                else if (valuator.label == labels.tiltY)
                    device.tiltY = axis;
                // Only the pressure label makes a pen; touchPressure sets the axis and leaves the
                // kind alone. The test for XCB_ATOM_NONE keeps an unlabelled valuator from turning
                // a mouse into a pen when the label is unset.
                if (valuator.label == labels.pressure && labels.pressure != XCB_ATOM_NONE
                    && device.kind == X11PointerDevice::Kind::Mouse)
                    device.kind = X11PointerDevice::Kind::Pen;
            } else if (header.type == XCB_INPUT_DEVICE_CLASS_TYPE_SCROLL
                && classBytes >= sizeof(xcb_input_scroll_class_t)
                && device.scrollCount < X11PointerDevice::MaximumScrolls) {
                const auto scroll = PointerFramesRead<xcb_input_scroll_class_t>(reply + offset);
                const double increment
                    = PointerFramesFp3232(reply + offset + offsetof(xcb_input_scroll_class_t, increment));
                // A valuator kept past the event's first 64 is never read.
                if (scroll.number < 64 && std::isfinite(increment) && increment != 0) {
                    device.scrolls[device.scrollCount++] = X11PointerDevice::Scroll {
                        scroll.number, scroll.scroll_type == XCB_INPUT_SCROLL_TYPE_HORIZONTAL, increment };
                }
            } else if (header.type == XCB_INPUT_DEVICE_CLASS_TYPE_TOUCH
                && classBytes >= sizeof(xcb_input_touch_class_t)) {
                const auto touch = PointerFramesRead<xcb_input_touch_class_t>(reply + offset);
                // Only direct mode counts as a touch device, so a touchpad with dependent touches
                // keeps the kind its other classes gave it.
                directTouch = touch.mode == XCB_INPUT_TOUCH_MODE_DIRECT;
            }
            // Steps by the stated length, not the struct's size, so unknown classes and trailing
            // data such as button labels are passed over.
            offset += classBytes;
        }
        // Once a class does not fit, the start of the next device is unknown. The partial device
        // is dropped and the walk ends.
        if (!complete)
            break;
        // Tested only after the classes are walked, because offset must reach the next device even
        // when this one is skipped.
        if (info.type != XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER)
            continue;
        // Direct touch wins over a pressure label, whichever class came first.
        if (directTouch) {
            device.kind = X11PointerDevice::Kind::Touch;
        } else if (device.kind == X11PointerDevice::Kind::Pen) {
            // An eraser has the same axes as a pen, so only its name tells them apart. Lowering
            // ASCII letters by hand keeps the match independent of the locale.
            std::string lower(name);
            std::transform(lower.begin(), lower.end(), lower.begin(),
                [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
            if (lower.find("eraser") != std::string::npos)
                device.kind = X11PointerDevice::Kind::Eraser;
        }
        devices[info.deviceid] = device;
    }
    return devices;
}

// A begin claims a slot, updates look it up and the end frees it, so a contact keeps one pointer
// id throughout. A null device still gives frames, only without pressure.
std::optional<POINTER_TOUCH_INFO> X11PointerFrames::Touch(const X11DeviceEvent& event, const X11PointerDevice* device)
{
    const auto matches = [&](const TouchSlot& slot) {
        return slot.used && slot.sourceId == event.sourceId && slot.touchId == event.detail;
    };
    auto slot = std::find_if(m_touches.begin(), m_touches.end(), matches);
    if (event.type == XCB_INPUT_TOUCH_BEGIN) {
        // A second begin for a contact already followed gives no frame and leaves its slot as it
        // was.
        if (slot != m_touches.end())
            return std::nullopt;
        // The first touch while none is down is the primary one.
        const bool primary
            = std::none_of(m_touches.begin(), m_touches.end(), [](const TouchSlot& other) { return other.used; });
        // Takes the lowest free slot, so the ids of ended touches are used again. The primary mark
        // was worked out before this: if A (primary) lifts while B is down, a new touch C is not
        // primary.
        slot = std::find_if(m_touches.begin(), m_touches.end(), [](const TouchSlot& s) { return !s.used; });
        if (slot == m_touches.end())
            return std::nullopt;
        *slot = TouchSlot { true, event.sourceId, event.detail, primary, 0 };
    } else if (slot == m_touches.end() || (event.type != XCB_INPUT_TOUCH_UPDATE && event.type != XCB_INPUT_TOUCH_END)) {
        // Covers updates and ends whose begin was dropped or came before a Reset, as well as
        // events that are not touches.
        return std::nullopt;
    }

    POINTER_TOUCH_INFO touch {};
    // The slot's index gives the id, so slot 3 is pointer 5 and touch ids run from 2 to 17.
    touch.pointerInfo = PointerFramesInfo(event, FirstTouchPointerId + static_cast<UINT32>(slot - m_touches.begin()));
    POINTER_FLAGS& flags = touch.pointerInfo.pointerFlags;
    flags = POINTER_FLAG_CONFIDENCE;
    if (slot->primary)
        flags |= POINTER_FLAG_PRIMARY;
    if (event.type == XCB_INPUT_TOUCH_END) {
        // The last frame has neither INRANGE nor INCONTACT, since a lifted finger does not hover
        // as a pen does.
        flags |= POINTER_FLAG_UP;
        touch.pointerInfo.ButtonChangeType = POINTER_CHANGE_FIRSTBUTTON_UP;
    } else {
        flags |= POINTER_FLAG_INRANGE | POINTER_FLAG_INCONTACT | POINTER_FLAG_FIRSTBUTTON;
        if (event.type == XCB_INPUT_TOUCH_BEGIN) {
            flags |= POINTER_FLAG_NEW | POINTER_FLAG_DOWN;
            touch.pointerInfo.ButtonChangeType = POINTER_CHANGE_FIRSTBUTTON_DOWN;
        } else {
            flags |= POINTER_FLAG_UPDATE;
        }
    }
    if (device != nullptr) {
        // A touch states its pressure when it changes; between, the last holds.
        if (const std::optional<UINT32> pressure = PointerFramesPressure(event, device->pressure))
            slot->pressure = *pressure;
        // The mask depends on the device having the axis, not on this event carrying it. Pressure
        // reads 0 until the first value arrives.
        if (device->pressure.Present()) {
            touch.touchMask |= TOUCH_MASK_PRESSURE;
            touch.pressure = slot->pressure;
        }
    }
    // Freed only now, since the frame's id, primary flag and pressure were taken from the slot
    // above.
    if (event.type == XCB_INPUT_TOUCH_END)
        *slot = TouchSlot {};
    return touch;
}

// Works out the buttons held after the event, refreshes the device's remembered axes, then builds
// the frame from both. Unlike a touch, a pen needs no begin: its state is made on first use.
std::optional<POINTER_PEN_INFO> X11PointerFrames::Pen(const X11DeviceEvent& event, const X11PointerDevice& device)
{
    constexpr std::uint32_t tipBit = 1u << 1;
    // A stylus's two barrel buttons come as buttons 2 and 3.
    constexpr std::uint32_t barrelBits = (1u << 2) | (1u << 3);
    std::uint32_t held = event.buttons;
    POINTER_BUTTON_CHANGE_TYPE change = POINTER_CHANGE_NONE;
    bool down = false;
    bool up = false;
    if (event.type == XCB_INPUT_BUTTON_PRESS || event.type == XCB_INPUT_BUTTON_RELEASE) {
        const bool press = event.type == XCB_INPUT_BUTTON_PRESS;
        if (event.detail == 1) {
            change = press ? POINTER_CHANGE_FIRSTBUTTON_DOWN : POINTER_CHANGE_FIRSTBUTTON_UP;
            down = press;
            up = !press;
        } else if (event.detail == 2 || event.detail == 3) {
            // Barrel buttons leave down and up false, so the frame is an UPDATE with a button
            // change: DOWN and UP belong to the tip.
            change = press ? POINTER_CHANGE_SECONDBUTTON_DOWN : POINTER_CHANGE_SECONDBUTTON_UP;
        } else {
            // Leaves before the pen's state is touched, and also keeps the shift below to bits 1
            // to 3.
            return std::nullopt;
        }
        // The mask tells the state before the event; the frame tells it after.
        const std::uint32_t bit = 1u << event.detail;
        // A tip press with mask 0 gives held 0b10, so its DOWN frame is in contact. The release
        // arrives with 0b10 and gives 0, so its UP frame is not.
        held = press ? (held | bit) : (held & ~bit);
    } else if (event.type != XCB_INPUT_MOTION) {
        return std::nullopt;
    }

    // Keyed by the physical device, so two pens do not mix their values. A new entry starts at
    // zero, and an axis missing from the event keeps its last value.
    PenState& state = m_pens[event.sourceId];
    if (const std::optional<UINT32> pressure = PointerFramesPressure(event, device.pressure))
        state.pressure = *pressure;
    if (const std::optional<std::int32_t> tilt = PointerFramesTilt(event, device.tiltX))
        state.tiltX = *tilt;
    if (const std::optional<std::int32_t> tilt = PointerFramesTilt(event, device.tiltY))
        state.tiltY = *tilt;

    POINTER_PEN_INFO pen {};
    // Source device 11 gets id 0x10B. Starting at 0x100 keeps pen ids clear of the touch ids.
    pen.pointerInfo = PointerFramesInfo(event, FirstPenPointerId + event.sourceId);
    pen.pointerInfo.ButtonChangeType = change;
    POINTER_FLAGS& flags = pen.pointerInfo.pointerFlags;
    // A lifted pen still hovers in range; XInput 2 tells nothing of proximity.
    flags = POINTER_FLAG_PRIMARY | POINTER_FLAG_CONFIDENCE | POINTER_FLAG_INRANGE;
    flags |= down ? POINTER_FLAG_DOWN : (up ? POINTER_FLAG_UP : POINTER_FLAG_UPDATE);
    const bool contact = (held & tipBit) != 0;
    if (contact)
        flags |= POINTER_FLAG_INCONTACT | POINTER_FLAG_FIRSTBUTTON;
    if ((held & barrelBits) != 0) {
        flags |= POINTER_FLAG_SECONDBUTTON;
        pen.penFlags |= PEN_FLAG_BARREL;
    }
    // An eraser end is INVERTED even while hovering, and ERASER is added only while it touches.
    if (device.kind == X11PointerDevice::Kind::Eraser) {
        pen.penFlags |= PEN_FLAG_INVERTED;
        if (contact)
            pen.penFlags |= PEN_FLAG_ERASER;
    }
    if (device.pressure.Present()) {
        pen.penMask |= PEN_MASK_PRESSURE;
        // A pen that is not touching presses with nothing.
        pen.pressure = contact ? state.pressure : 0;
    }
    if (device.tiltX.Present()) {
        pen.penMask |= PEN_MASK_TILT_X;
        pen.tiltX = state.tiltX;
    }
    if (device.tiltY.Present()) {
        pen.penMask |= PEN_MASK_TILT_Y;
        pen.tiltY = state.tiltY;
    }
    return pen;
}

void X11PointerFrames::Reset()
{
    // Drops contacts without giving UP frames, so a caller that needs them must make its own.
    // Touches still down give no frames until a new begin.
    m_touches = {};
    m_pens.clear();
}

} // namespace Win32Compat::Internal
