#pragma once

#include "tovalin/input/RawInputRecords.h"
#include "tovalin/runtime/InlineVector.h"
#include "tovalin/tree/ElementReference.h"

#include <memory>
#include <variant>

namespace Tovalin {

class IInputRoot;
class LogicalObject;

// The input root a queued input names. A root can be closed by a handler
// while its input waits in the queue, so the entry also watches the life of
// the root's element and stops naming the root once that element is gone.
class QueuedInputRoot {
public:
    QueuedInputRoot() noexcept = default;
    explicit QueuedInputRoot(IInputRoot* root);

    // The root, or null when there was none or it has been destroyed.
    IInputRoot* Get() const noexcept;
    // The root as it was queued, for comparisons only; never dereference.
    const IInputRoot* Address() const noexcept { return m_root; }

private:
    IInputRoot* m_root = nullptr;
    std::weak_ptr<void> m_lifetime;
    bool m_watched = false;
};

struct PendingPointerFrame {
    QueuedInputRoot root;
    InputRecordHeader header;
    std::uint64_t frameTag = 0;
    Internal::InlineVector<PointerInputPoint, 4> points;
};

template <class Record>
struct PendingInputRecord {
    QueuedInputRoot root;
    Record record;
};

struct PendingCaptureChange {
    QueuedInputRoot root;
    std::uint64_t deviceId = 0;
    InputDeviceHandle deviceHandle = nullptr;
    std::int32_t pointerId = 0;
    PointerType pointerType = PointerType::Mouse;
    bool isPrimary = false;
};

struct PendingDetachedElement {
    ElementReference element;
    std::shared_ptr<LogicalObject> owner;
};

// One raw input that arrived while input was being dispatched; the index of
// the alternative is the entry's tag.
using PendingRawInput = std::variant<PendingPointerFrame, PendingInputRecord<ScrollInputEvent>,
    PendingInputRecord<NativeGestureInputEvent>, PendingInputRecord<KeyboardInputEvent>,
    PendingInputRecord<PlatformTextInputEvent>, PendingInputRecord<PlatformTextCompositionEvent>,
    PendingInputRecord<PlatformTextInputTransaction>, PendingInputRecord<TextCandidateEvent>, PendingCaptureChange,
    PendingDetachedElement>;

} // namespace Tovalin
