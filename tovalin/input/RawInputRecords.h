#pragma once

#include "tovalin/input/InputRecordHeader.h"
#include "tovalin/input/KeyGesture.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/PointerPointProperties.h"
#include "tovalin/input/TextCandidateEventArgs.h"
#include "tovalin/input/TextInputEventArgs.h"
#include "tovalin/properties/Point.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tovalin {

class DataTransfer;

// The raw input that window backends hand to the input manager. Every record
// starts with the common header; fields the input manager only passes on
// keep the names of where they sit.

enum class PointerAction : std::int32_t {
    Move = 0,
    Press = 1,
    Release = 2,
    Leave = 3,
    CaptureLost = 4,
    Cancel = 5,
};

struct PointerInputPoint {
    PointerAction action = PointerAction::Move;
    Point position;
    PointerButton changedButton = PointerButton::None;
    std::int32_t clickCount = 0;
    std::int32_t pointerId = 0;
    PointerType pointerType = PointerType::Mouse;
    bool isPrimary = false;
    KeyModifiers modifiers = 0;
    PointerPointProperties properties;
    // Left null by window backends; a point that sets it is never merged.
    void* platformData = nullptr;
    // A capture loss of a native capture the window asked for carries that
    // request's token, so the window can drop losses of captures it has
    // since replaced; 0 otherwise.
    std::uint64_t captureToken = 0;
};

struct PointerInputFrame {
    InputRecordHeader header;
    // Sits where text records carry their session id; passed on unread.
    std::uint64_t frameTag = 0;
    const PointerInputPoint* points = nullptr;
    std::size_t count = 0;
};

struct ScrollInputEvent {
    InputRecordHeader header;
    // 0 for a discrete wheel step, nonzero for the steps of one continuous scroll.
    std::uint64_t scrollId = 0;
    Point position;
    double deltaX = 0.0;
    double deltaY = 0.0;
    // 1 device-independent pixels, 0 wheel notches.
    std::int32_t deltaUnit = 0;
    // 0 single, 1 begin, 2 update, 3 end, 4 cancel.
    std::int32_t phase = 0;
    std::uint16_t platformFlags = 0;
    std::uint8_t platformSource = 0;
    KeyModifiers modifiers = 0;
};

struct NativeGestureInputEvent {
    InputRecordHeader header;
    std::int32_t kind = 0;
    // Bit 1 translation, 2 scale, 4 rotation.
    std::uint8_t components = 0;
    std::uint64_t platformData = 0;
    std::uint64_t gestureId = 0;
    Point position;
    double translationX = 0.0;
    double translationY = 0.0;
    double scale = 1.0;
    double rotation = 0.0; // degrees
    std::int32_t phase = 0;
    KeyModifiers modifiers = 0;
    std::int32_t contactCount = 0;
};

struct KeyboardInputEvent {
    InputRecordHeader header;
    // 0 key down, 1 key up.
    std::int32_t kind = 0;
    Key key = Key::None;
    PhysicalKey physicalKey = PhysicalKey::None;
    // The platform scan code, or-ed with 0xE000 for an extended key.
    std::int32_t nativeScanCode = 0;
    KeyModifiers modifiers = 0;
    bool isRepeat = false;
    std::string text;
};

// Both members carry the Handled flag of the key event; the window backend
// reads the second.
struct InputDispatchResult {
    bool handled = false;
    bool handledForPlatform = false;

    bool operator==(const InputDispatchResult&) const = default;
};

struct DragInputEvent {
    InputRecordHeader header;
    // 0 enter, 1 over, 2 leave, 3 drop; anything else counts as over.
    std::int32_t kind = 1;
    Point position;
    std::shared_ptr<DataTransfer> payload;
    // In: what the source allows. Out: what the target accepts (1 copy, 2 move, 4 link).
    std::int32_t effects = 0;
    KeyModifiers modifiers = 0;
    // With the device id, the identity of the drag (0 counts as 1).
    std::uint64_t pointerId = 0;
    // In and out: whether a handler took the event.
    bool handled = false;
};

struct PlatformTextInputEvent {
    InputRecordHeader header;
    TextInputSessionId sessionId = 0;
    std::string text;
    bool hasReplacementRange = false;
    std::int32_t replacementStart = 0;
    std::int32_t replacementEnd = 0;
};

struct PlatformTextCompositionEvent {
    InputRecordHeader header;
    TextInputSessionId sessionId = 0;
    std::string text;
    std::int32_t selectionStart = 0;
    // Below 1: a caret at the start.
    std::int32_t selectionLength = 0;
};

struct PlatformTextInputTransaction {
    InputRecordHeader header;
    TextInputSessionId sessionId = 0;
    bool clearComposition = false;
    std::int32_t deleteBefore = 0;
    std::int32_t deleteAfter = 0;
    bool hasDeleteSurrounding = false;
    std::optional<PlatformTextInputEvent> commit;
    std::optional<PlatformTextCompositionEvent> composition;
};

struct TextCandidateEvent {
    InputRecordHeader header;
    TextInputSessionId sessionId = 0;
    std::array<bool, 2> flags{};
    std::vector<TextCandidate> candidates;
    std::array<std::int32_t, 3> values{};
    std::array<Point, 2> points{};
};

} // namespace Tovalin
