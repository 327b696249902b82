/*
 * Keeps input in order when handlers cause more of it. When m_busy is clear, an entry point runs
 * its dispatcher through RunDispatch; otherwise it stores a copy of the input with its root in
 * m_pending, which the running RunDispatch drains before it returns. Drag input and the refresh
 * after layout are turned away while busy instead of being stored. Root resets ignore m_busy and
 * set m_resetting: pointer, scroll and gesture input that comes up for dispatch during a reset is
 * dropped, while keys and text still pass.
 */
#include "tovalin/input/InputManager.h"

#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/SteadyClock.h"
#include "tovalin/tree/LogicalObject.h"
#include "tovalin/tree/Visual.h"

#include <type_traits>
#include <vector>
#include <utility>

namespace Tovalin {

namespace {

// Device id 0 means the default device, which keys and arguments call 1.
std::uint64_t InputDeviceIdOrDefault(std::uint64_t deviceId) noexcept
{
    return deviceId == 0 ? 1 : deviceId;
}

// Changes a copy, because the caller's record is const. It is called at dispatch and not when
// input is queued, so the clock meets the timestamps in the order in which the records are
// dispatched.
template <class Record>
Record NormalizedTimedRecord(InputTimestampClock& clock, const Record& input)
{
    Record copy = input;
    copy.header.timestamp = clock.Normalize(copy.header.timestamp);
    copy.header.deviceId = InputDeviceIdOrDefault(copy.header.deviceId);
    return copy;
}

// For text, composition, transaction and candidate records, whose timestamps go on as the platform
// gave them, without the clock.
template <class Record>
Record RecordWithDefaultDevice(const Record& input)
{
    Record copy = input;
    copy.header.deviceId = InputDeviceIdOrDefault(copy.header.deviceId);
    return copy;
}

// A plain hover move of the mouse: only the latest of a run of these needs
// dispatching, so queued ones may be merged.
bool IsPlainMouseHoverMove(const PointerInputPoint& point) noexcept
{
    // A pressedButtons of 0 counts only if the validity mask marks that field as filled in;
    // without the bit the buttons are unknown and the move is kept. Platform data or non-zero
    // reserved values also rule a point out, since merging would lose them.
    const PointerPointProperties& properties = point.properties;
    return point.action == PointerAction::Move && point.changedButton == PointerButton::None
        && point.pointerType == PointerType::Mouse
        && (properties.validityMask & PointerPropertyValidity::PressedButtons) != 0 && properties.pressedButtons == 0
        && !properties.inContact && point.platformData == nullptr && properties.reservedValue == 0.0
        && properties.reservedFlags == 0;
}

} // namespace

InputManager::InputManager() : InputManager(SteadyClock::System()) {}

InputManager::InputManager(const SteadyClock& clock) : m_timestamps(clock)
{
    // The callback carries a raw pointer to this manager, so the destructor has to take it back.
    m_pointerDevices.SetPointerRemovedCallback(this, &InputManager::OnPointerRemoved);
}

InputManager::~InputManager()
{
    // Must come first: m_pointerDevices is the first member declared and so the last destroyed,
    // and a pointer removed during the teardown would otherwise call into a manager whose other
    // members are gone.
    m_pointerDevices.SetPointerRemovedCallback(nullptr, nullptr);
    // Deferred resets and queued input can hold owner references to elements. They are let go
    // here, while every member still exists.
    m_deferredResets.clear();
    m_pending.clear();
    m_platformSettings.reset();
    m_activeNativeGestures.clear();
    m_activeScrolls.clear();
    m_hitTestCache.reset();
}

void InputManager::SetPlatformSettings(std::shared_ptr<IPlatformSettings> settings)
{
    m_platformSettings = std::move(settings);
    // The parameter is empty after the move, so the recogniser is given the member.
    m_gestures.SetPlatformSettings(m_platformSettings);
}

KeyModifierRoleMap InputManager::GetKeyModifierRoles() const
{
    if (m_platformSettings == nullptr)
        return WindowsKeyModifierRoles;
    const PlatformModifierRoles roles = m_platformSettings->GetModifierRoles();
    // Filled by position, so the order here has to follow that of KeyModifierRoleMap.
    return { roles.PrimaryCommand, roles.WordNavigation, roles.LineNavigation, roles.VerticalDocumentNavigation,
        roles.HomeEndDocumentNavigation };
}

// Callers check m_busy first and enter only when it is clear. The flag stays set through the
// dispatch and the drain, and DrainPendingInput clears it, so input raised by either is queued.
// Exceptions are collected and rethrown last; one that escaped earlier would leave m_busy set, and
// all later input would be queued without being dispatched.
template <class Dispatch>
void InputManager::RunDispatch(Dispatch&& dispatch)
{
    m_busy = true;
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, std::forward<Dispatch>(dispatch));
    DrainPendingInput(failure);
    Internal::RethrowIfFailed(failure);
}

void InputManager::ProcessPointerFrame(IInputRoot* root, const PointerInputFrame& frame)
{
    if (m_busy) {
        if (TryMergeHoverMove(root, frame))
            return;
        // The frame only points at its points, in storage that need not outlive this call, so they
        // are copied into the entry.
        PendingPointerFrame entry { QueuedInputRoot(root), frame.header, frame.frameTag, {} };
        entry.points.reserve(frame.count);
        for (std::size_t index = 0; index < frame.count; ++index)
            entry.points.push_back(frame.points[index]);
        m_pending.emplace_back(std::move(entry));
        return;
    }
    RunDispatch([&] {
        // Reached when a step of a reset that runs outside a dispatch sends a frame; the frame is
        // dropped.
        if (m_resetting)
            return;
        PointerInputFrame normalized = NormalizedTimedRecord(m_timestamps, frame);
        DispatchPointerFrame(root, normalized);
    });
}

// Compares with the last queued entry only, so merging never moves input past something that
// arrived in between. With one hover move queued, a second overwrites it and the queue stays at
// one entry; with a move and then a key queued, the new move becomes the third entry.
bool InputManager::TryMergeHoverMove(IInputRoot* root, const PointerInputFrame& frame)
{
    if (frame.count != 1 || m_pending.empty())
        return false;
    auto* last = std::get_if<PendingPointerFrame>(&m_pending.back());
    // Queued headers are not normalised yet, so device ids are compared as they came: 0 and 1 do
    // not merge, though both are dispatched as device 1.
    if (last == nullptr || last->root.Address() != root || last->header.deviceHandle != frame.header.deviceHandle
        || last->header.deviceId != frame.header.deviceId || last->points.size() != 1)
        return false;
    const PointerInputPoint& queued = last->points[0];
    const PointerInputPoint& incoming = frame.points[0];
    if (!IsPlainMouseHoverMove(queued) || !IsPlainMouseHoverMove(incoming))
        return false;
    // If one of these differs, the two moves tell handlers different things, and dropping the
    // earlier one would hide the change.
    if (queued.pointerId != incoming.pointerId || queued.isPrimary != incoming.isPrimary
        || queued.modifiers != incoming.modifiers
        || queued.properties.validityMask != incoming.properties.validityMask
        || queued.properties.kind != incoming.properties.kind)
        return false;
    // The entry keeps its place in the queue and takes the newer time, tag and point. The device
    // fields were found equal above.
    last->header.timestamp = frame.header.timestamp;
    last->frameTag = frame.frameTag;
    last->points[0] = incoming;
    return true;
}

void InputManager::ProcessScrollInput(IInputRoot* root, const ScrollInputEvent& input)
{
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<ScrollInputEvent> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] {
        if (!m_resetting)
            DispatchScrollInput(root, NormalizedTimedRecord(m_timestamps, input));
    });
}

void InputManager::ProcessNativeGesture(IInputRoot* root, const NativeGestureInputEvent& input)
{
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<NativeGestureInputEvent> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] {
        if (!m_resetting)
            DispatchNativeGesture(root, NormalizedTimedRecord(m_timestamps, input));
    });
}

InputDispatchResult InputManager::ProcessKeyboardInput(IInputRoot* root, const KeyboardInputEvent& input)
{
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<KeyboardInputEvent> { QueuedInputRoot(root), input });
        return { true, true };
    }
    InputDispatchResult result;
    // There is no m_resetting check for keys, here or in the drain, so they are delivered during a
    // reset too. If the dispatch throws, RunDispatch rethrows and no result is returned.
    RunDispatch([&] { result = DispatchKeyboardInput(root, NormalizedTimedRecord(m_timestamps, input)); });
    return result;
}

void InputManager::ProcessTextInput(IInputRoot* root, const PlatformTextInputEvent& input)
{
    // Text shares m_pending with the keys, so a key and the text that follows it keep their order
    // when both have to wait.
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<PlatformTextInputEvent> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] { DispatchTextInput(root, RecordWithDefaultDevice(input)); });
}

void InputManager::ProcessTextComposition(IInputRoot* root, const PlatformTextCompositionEvent& input)
{
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<PlatformTextCompositionEvent> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] { DispatchTextComposition(root, RecordWithDefaultDevice(input)); });
}

void InputManager::ProcessTextInputTransaction(IInputRoot* root, const PlatformTextInputTransaction& input)
{
    if (m_busy) {
        // The whole transaction is one entry, so no other queued input can fall between its commit
        // and its composition.
        m_pending.emplace_back(PendingInputRecord<PlatformTextInputTransaction> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] { DispatchTextInputTransaction(root, RecordWithDefaultDevice(input)); });
}

void InputManager::ProcessTextCandidates(IInputRoot* root, const TextCandidateEvent& input)
{
    if (m_busy) {
        m_pending.emplace_back(PendingInputRecord<TextCandidateEvent> { QueuedInputRoot(root), input });
        return;
    }
    RunDispatch([&] { DispatchTextCandidates(root, RecordWithDefaultDevice(input)); });
}

void InputManager::ProcessDragInput(IInputRoot* root, DragInputEvent& input)
{
    if (m_busy) {
        // The caller reads the answer from its own record as soon as this returns, so a later
        // dispatch could not deliver one. The handled flag keeps the value it came with.
        input.effects = 0;
        return;
    }
    RunDispatch([&] {
        DragInputEvent normalized = NormalizedTimedRecord(m_timestamps, input);
        DispatchDragInput(root, normalized);
        // Only the answer is copied back; the caller's timestamp and device id stay as they were.
        // If the dispatcher throws, neither field is written.
        input.effects = normalized.effects;
        input.handled = normalized.handled;
    });
}

void InputManager::OnPointerCaptureChanged(IInputRoot* root, InputDeviceHandle deviceHandle, std::int32_t pointerId,
    PointerType pointerType, bool isPrimary, std::uint64_t deviceId)
{
    if (m_busy) {
        m_pending.emplace_back(
            PendingCaptureChange { QueuedInputRoot(root), deviceId, deviceHandle, pointerId, pointerType, isPrimary });
        return;
    }
    // A change of capture can alter which element the pointer counts as over without the pointer
    // moving, so no pointer frame can be relied on to correct it.
    RunDispatch([&] {
        if (!m_resetting)
            RefreshPointerOver(root, deviceId, deviceHandle, pointerId, pointerType);
    });
}

void InputManager::RefreshPointerOverAfterLayout(IInputRoot* root)
{
    // Input being dispatched evaluates its pointers itself; the rest wait for the next frame.
    if (m_busy || m_resetting)
        return;
    const std::vector<PointerKey> keys = m_pointerOver.TakePointersToRefresh(root);
    if (keys.empty())
        return;
    // Layout may have put another element under a pointer that did not move, so a stored hit could
    // name the wrong one.
    InvalidatePointerHitTestCache();
    // All the keys share one dispatch, so input raised by the handlers of one pointer waits until
    // the last has been refreshed.
    RunDispatch([&] {
        for (const PointerKey& key : keys)
            RefreshPointerOver(root, static_cast<std::uint64_t>(key.deviceId), key.deviceHandle, key.pointerId, key.type);
    });
}

void InputManager::OnElementDetached(Visual& element)
{
    if (m_busy) {
        // The caller may give up its last reference to the element before the queue is drained, so
        // the entry carries the owner along with the reference.
        ElementReference reference(&element);
        std::shared_ptr<LogicalObject> owner = reference.LockOwner();
        m_pending.emplace_back(PendingDetachedElement { std::move(reference), std::move(owner) });
        return;
    }
    RunDispatch([&] { CancelInputWithin(element); });
}

// Dispatching can add to m_pending, so each round swaps the queue into a local batch and walks
// that, and new entries form the next round. If A and B are queued and a handler of A raises C,
// the order is A, B, C. The loop ends once a round has raised no further input.
void InputManager::DrainPendingInput(std::exception_ptr& failure)
{
    while (!m_pending.empty()) {
        std::vector<PendingRawInput> batch;
        batch.swap(m_pending);
        for (PendingRawInput& queued : batch) {
            // Moved into a local so that its root and owner references are released after its own
            // dispatch, not at the end of the batch.
            PendingRawInput entry = std::move(queued);
            // Each entry has its own guard: an exception ends that entry only.
            Internal::CollectFirstException(failure, [&] { DispatchPendingInput(entry); });
        }
    }
    // Cleared only when the queue is empty; any earlier, new input could overtake entries that
    // still wait.
    m_busy = false;
}

// Repeats for a stored entry what its entry point does when idle. The reset check is made now and
// not at queueing, so a frame queued while a handler's reset ran is still delivered once that
// reset is over. An entry whose root no longer resolves is dropped.
void InputManager::DispatchPendingInput(PendingRawInput& entry)
{
    if (auto* frame = std::get_if<PendingPointerFrame>(&entry)) {
        IInputRoot* root = frame->root.Get();
        if (root == nullptr || m_resetting)
            return;
        // Points into the entry's own vector, which DrainPendingInput keeps alive until this call
        // returns.
        PointerInputFrame rebuilt { frame->header, frame->frameTag, frame->points.data(), frame->points.size() };
        PointerInputFrame normalized = NormalizedTimedRecord(m_timestamps, rebuilt);
        DispatchPointerFrame(root, normalized);
    } else if (auto* scroll = std::get_if<PendingInputRecord<ScrollInputEvent>>(&entry)) {
        if (IInputRoot* root = scroll->root.Get(); root != nullptr && !m_resetting)
            DispatchScrollInput(root, NormalizedTimedRecord(m_timestamps, scroll->record));
    } else if (auto* gesture = std::get_if<PendingInputRecord<NativeGestureInputEvent>>(&entry)) {
        if (IInputRoot* root = gesture->root.Get(); root != nullptr && !m_resetting)
            DispatchNativeGesture(root, NormalizedTimedRecord(m_timestamps, gesture->record));
    } else if (auto* key = std::get_if<PendingInputRecord<KeyboardInputEvent>>(&entry)) {
        // The key reported handled when it was queued; this result goes nowhere.
        if (IInputRoot* root = key->root.Get())
            static_cast<void>(DispatchKeyboardInput(root, NormalizedTimedRecord(m_timestamps, key->record)));
    } else if (auto* text = std::get_if<PendingInputRecord<PlatformTextInputEvent>>(&entry)) {
        if (IInputRoot* root = text->root.Get())
            DispatchTextInput(root, RecordWithDefaultDevice(text->record));
    } else if (auto* composition = std::get_if<PendingInputRecord<PlatformTextCompositionEvent>>(&entry)) {
        if (IInputRoot* root = composition->root.Get())
            DispatchTextComposition(root, RecordWithDefaultDevice(composition->record));
    } else if (auto* transaction = std::get_if<PendingInputRecord<PlatformTextInputTransaction>>(&entry)) {
        if (IInputRoot* root = transaction->root.Get())
            DispatchTextInputTransaction(root, RecordWithDefaultDevice(transaction->record));
    } else if (auto* candidates = std::get_if<PendingInputRecord<TextCandidateEvent>>(&entry)) {
        if (IInputRoot* root = candidates->root.Get())
            DispatchTextCandidates(root, RecordWithDefaultDevice(candidates->record));
    } else if (auto* capture = std::get_if<PendingCaptureChange>(&entry)) {
        if (IInputRoot* root = capture->root.Get(); root != nullptr && !m_resetting)
            RefreshPointerOver(root, capture->deviceId, capture->deviceHandle, capture->pointerId,
                capture->pointerType);
    } else if (auto* detached = std::get_if<PendingDetachedElement>(&entry)) {
        // Held while the steps run, so that handlers dropping their references cannot destroy the
        // element during its own cancellation.
        std::shared_ptr<LogicalObject> keepAlive = detached->element.LockOwner();
        if (auto* element = dynamic_cast<Visual*>(detached->element.ResolveIfAlive()))
            CancelInputWithin(*element);
    }
}

// A request made during a reset is ignored if it names the root being reset or one already
// waiting, whose first position then stands; otherwise it is deferred. If resetting A asks for A
// once and for B twice, A runs and then B, each once.
void InputManager::ResetInputRoot(IInputRoot* root, Point position)
{
    if (m_resetting) {
        if (root == m_rootBeingReset)
            return;
        for (const DeferredReset& deferred : m_deferredResets) {
            if (dynamic_cast<IInputRoot*>(deferred.root.ResolveIfAlive()) == root)
                return;
        }
        // A raw root pointer could not tell later whether the root has died, so the root is
        // remembered through its element. The loop below casts that element back to IInputRoot and
        // skips it when this gives null.
        Visual* element = root != nullptr ? root->GetRootElement() : nullptr;
        ElementReference reference(element);
        std::shared_ptr<LogicalObject> owner = reference.LockOwner();
        m_deferredResets.push_back(DeferredReset { std::move(reference), std::move(owner), position });
        return;
    }
    RunRootReset(root, position);
    while (!m_deferredResets.empty()) {
        std::vector<DeferredReset> batch;
        // Swapped out because a deferred reset may itself defer more, which the outer loop then
        // picks up.
        batch.swap(m_deferredResets);
        for (DeferredReset& deferred : batch) {
            if (auto* deferredRoot = dynamic_cast<IInputRoot*>(deferred.root.ResolveIfAlive()))
                RunRootReset(deferredRoot, deferred.position);
        }
    }
}

void InputManager::RunRootReset(IInputRoot* root, Point position)
{
    m_resetting = true;
    m_rootBeingReset = root;
    // Pointers cancelled here stay allocated, and no new capture starts,
    // until every step has run.
    m_pointerDevices.EnterReset();
    m_pointerDevices.SetCaptureSuspended(true);
    std::exception_ptr failure;
    // The steps collect into the same failure, and the outer guard catches whatever else escapes.
    // The lines below therefore run even after an exception; without them m_resetting would stay
    // set and pointer frames would be dropped from then on.
    Internal::CollectFirstException(failure, [&] {
        InvalidatePointerHitTestCache();
        CancelInputOfRoot(root, position, failure);
    });
    m_pointerDevices.SetCaptureSuspended(false);
    m_rootBeingReset = nullptr;
    m_resetting = false;
    m_pointerDevices.LeaveReset();
    m_pointerDevices.FlushPendingDestroy();
    Internal::RethrowIfFailed(failure);
}

// Each step is guarded separately, so a handler that throws in one does not leave the later kinds
// of input active. Pointer-over comes last and can still visit the cancelled pointers, because
// RunRootReset puts off their destruction.
void InputManager::CancelInputOfRoot(IInputRoot* root, Point position, std::exception_ptr& failure)
{
    Internal::CollectFirstException(failure, [&] { CancelNativeGestures(root, nullptr); });
    Internal::CollectFirstException(failure, [&] { m_nativeManipulation.CancelForRoot(root); });
    Internal::CollectFirstException(failure, [&] { CancelScrolls(root, nullptr, 0, nullptr); });
    Internal::CollectFirstException(failure, [&] { m_gestures.CancelForRoot(root); });
    Internal::CollectFirstException(failure, [&] { m_pointerDevices.ResetPointersForRoot(root, position); });
    Internal::CollectFirstException(failure, [&] {
        m_pointerDevices.ForEachPointer([&](Pointer& pointer) { LeavePointerOver(root, pointer, position); });
    });
}

void InputManager::InvalidatePointerHitTestCache()
{
    m_hitTestCache.reset();
}

// Runs inside RunDispatch or the drain, so input raised by the cancel handlers is queued. The
// hit-test cache goes first, since it may name an element that is leaving the tree. Every step
// runs even if an earlier one throws, and the first exception is passed on to the surrounding
// guard.
void InputManager::CancelInputWithin(Visual& element)
{
    InvalidatePointerHitTestCache();
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { m_pointerOver.OnElementDetached(element); });
    Internal::CollectFirstException(failure, [&] { m_pointerDevices.OnElementDetached(element); });
    Internal::CollectFirstException(failure, [&] { m_dragDropDevice.OnElementDetached(element); });
    Internal::CollectFirstException(failure, [&] { CancelNativeGestures(nullptr, &element); });
    Internal::CollectFirstException(failure, [&] { m_nativeManipulation.CancelWithin(element); });
    Internal::CollectFirstException(failure, [&] { CancelScrolls(nullptr, &element, 0, nullptr); });
    Internal::CollectFirstException(failure, [&] { m_gestures.CancelWithin(element); });
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
