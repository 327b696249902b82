/*
 * Routes scroll and native gesture events to elements. A begin finds its element and is remembered
 * in an active list, so the later phases reach the same element wherever the pointer has moved; an
 * end or cancel takes the entry out. A new begin first cancels what the same device still has
 * running under that root, and the two cancel methods do the same for a whole root or for an
 * element being removed. Entries leave the lists before their last event is raised, so handlers
 * may start new input at once.
 */
#include "tovalin/input/InputManager.h"

#include "tovalin/input/NativeGestureEventArgs.h"
#include "tovalin/input/ScrollInputEventArgs.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <memory>

namespace Tovalin {

namespace {

// A phase with none of these four values is an update: it goes to the remembered element and
// leaves the entry in the list.
constexpr std::int32_t InputPhaseSingle = 0;
constexpr std::int32_t InputPhaseBegin = 1;
constexpr std::int32_t InputPhaseEnd = 3;
constexpr std::int32_t InputPhaseCancel = 4;

bool EndsContinuousInput(std::int32_t phase) noexcept
{
    return phase == InputPhaseEnd || phase == InputPhaseCancel;
}

// Where a scroll or platform gesture goes: a single or begin event finds its
// element afresh (a begin is remembered with it); later events go to the
// element their begin went to, and an end or cancel forgets it. Empty when
// there is none.
template <typename Active, typename List, typename Input, typename FindTarget>
ElementReference BindContinuousInputTarget(List& active, IInputRoot* root, const Input& input, std::uint64_t id,
    std::uint64_t Active::*idField, FindTarget&& findTarget)
{
    // Only these two phases search for an element; later ones never hit test.
    if (input.phase == InputPhaseSingle || input.phase == InputPhaseBegin) {
        Visual* found = findTarget();
        // A begin that finds nothing is not recorded, so the later events of its id find no entry
        // and are dropped as well.
        if (found == nullptr)
            return {};
        ElementReference target(found);
        if (input.phase == InputPhaseBegin) {
            // The begin itself is kept as the last event, so a cancel can be made even when no
            // update follows.
            Active entry { root, input.header.deviceId, input.header.deviceHandle, id, target, input };
            active.push_back(std::move(entry));
        }
        return target;
    }
    for (Active& entry : active) {
        // The id alone is not enough, as two devices or roots may use the same one; all four
        // values have to match.
        if (entry.root == root && entry.deviceId == input.header.deviceId
            && entry.deviceHandle == input.header.deviceHandle && entry.*idField == id) {
            // Copied before the erase, which ends the life of the entry it came from.
            ElementReference target = entry.target;
            entry.lastEvent = input;
            if (EndsContinuousInput(input.phase))
                active.erase(&entry);
            return target;
        }
    }
    return {};
}

// A cancel must move nothing: the last event with its deltas neutral.
ScrollInputEvent MakeScrollCancel(const ScrollInputEvent& last) noexcept
{
    // Position, header and id stay those of the last event, so the cancel matches its scroll.
    ScrollInputEvent cancel = last;
    cancel.deltaX = 0.0;
    cancel.deltaY = 0.0;
    cancel.phase = InputPhaseCancel;
    return cancel;
}

// Scale is a factor, so its neutral value is 1, while offsets and rotation are neutral at 0.
NativeGestureInputEvent MakeNativeGestureCancel(const NativeGestureInputEvent& last) noexcept
{
    NativeGestureInputEvent cancel = last;
    cancel.translationX = 0.0;
    cancel.translationY = 0.0;
    cancel.scale = 1.0;
    cancel.rotation = 0.0;
    cancel.phase = InputPhaseCancel;
    return cancel;
}

// An active entry's target that lies inside the removed element, or has
// died, must be let go.
bool TargetLiesWithin(const ElementReference& target, const Visual* element)
{
    // A dead target counts as lying within any element, so each removal also clears out entries
    // whose element is gone.
    const auto* visual = dynamic_cast<const Visual*>(target.ResolveIfAlive());
    return visual == nullptr || Visual::IsVisualAncestorOrSelf(element, visual);
}

// Holds copies, because the active entry is erased before its cancel is raised.
struct ScrollCancel {
    ElementReference target;
    ScrollInputEvent input;
};

struct NativeGestureCancel {
    ElementReference target;
    NativeGestureInputEvent input;
};

// Raises a routed input event on a target that is still placed, keeping it
// alive for the raise.
template <class Args, class RoutedEventType, class Input>
bool RaiseOnLiveTarget(const ElementReference& target, RoutedEventType* routedEvent, const Input& input)
{
    // False means either that there was no live target or that nobody handled the event; the
    // callers here ignore the difference.
    auto* visual = dynamic_cast<Visual*>(target.Resolve());
    if (visual == nullptr)
        return false;
    const std::shared_ptr<Visual> keepAlive = visual->GetSharedSelf();
    Args args(input);
    visual->RaiseEvent(routedEvent, args);
    return args.IsHandled();
}

} // namespace

// An element that has captured the device's pointer takes the input wherever the position lies;
// otherwise the hit test decides. Native gestures use this too.
Visual* InputManager::FindScrollTarget(
    IInputRoot& root, Point position, std::uint64_t deviceId, InputDeviceHandle deviceHandle)
{
    if (const Pointer* pointer = m_pointerDevices.FindPointer(deviceId, deviceHandle); pointer != nullptr) {
        if (Visual* captured = pointer->GetCaptured(); captured != nullptr)
            return captured;
    }
    return root.FindInputTarget(root.HitTest(position));
}

void InputManager::DispatchScrollInput(IInputRoot* root, const ScrollInputEvent& input)
{
    if (root == nullptr || m_resetting)
        return;
    // Later phases are matched by id, so a phased event without one is dropped; a single event
    // needs none.
    if (input.phase != InputPhaseSingle && input.scrollId == 0)
        return;
    std::exception_ptr failure;
    // Has to happen before the new scroll is bound, or the new entry would be cancelled with the
    // old ones.
    if (input.phase == InputPhaseBegin) {
        Internal::CollectFirstException(failure, [&] {
            CancelScrolls(root, nullptr, input.header.deviceId, input.header.deviceHandle);
        });
    }
    const ElementReference target = BindContinuousInputTarget<ActiveScroll>(m_activeScrolls, root, input,
        input.scrollId, &ActiveScroll::scrollId, [&] {
            return FindScrollTarget(*root, input.position, input.header.deviceId, input.header.deviceHandle);
        });
    // A failure from the cancels above is still reported when the new event has no target.
    if (target.IsEmpty()) {
        Internal::RethrowIfFailed(failure);
        return;
    }
    Internal::CollectFirstException(failure, [&] {
        static_cast<void>(RaiseOnLiveTarget<ScrollInputEventArgs>(target, Visual::ScrollEvent(), input));
    });
    Internal::RethrowIfFailed(failure);
}

// Cancels by root, by element or by both; a null root or element leaves that test out. Within a
// root, device id 0 or a null handle matches every device.
void InputManager::CancelScrolls(
    IInputRoot* root, const Visual* element, std::uint64_t deviceId, InputDeviceHandle deviceHandle)
{
    // All entries are taken out first and the cancels raised afterwards, since a handler may
    // change the list that is being walked.
    Internal::InlineVector<ScrollCancel, 2> cancels;
    for (std::size_t index = 0; index < m_activeScrolls.size();) {
        ActiveScroll& scroll = m_activeScrolls.begin()[index];
        const bool ofRoot = root != nullptr && scroll.root == root && (deviceId == 0 || scroll.deviceId == deviceId)
            && (deviceHandle == nullptr || scroll.deviceHandle == deviceHandle);
        if (ofRoot || (element != nullptr && TargetLiesWithin(scroll.target, element))) {
            cancels.push_back(ScrollCancel { scroll.target, MakeScrollCancel(scroll.lastEvent) });
            // Another entry moves into the freed slot, so the index stays: after erasing index 0
            // of three, index 0 is looked at again.
            m_activeScrolls.erase(&scroll);
        } else {
            ++index;
        }
    }
    std::exception_ptr failure;
    for (const ScrollCancel& cancel : cancels) {
        // Collected one by one, so that a handler that throws does not keep the other targets from
        // their cancel.
        Internal::CollectFirstException(failure, [&] {
            static_cast<void>(
                RaiseOnLiveTarget<ScrollInputEventArgs>(cancel.target, Visual::ScrollEvent(), cancel.input));
        });
    }
    Internal::RethrowIfFailed(failure);
}

// Binds and raises like a scroll, but also feeds the manipulation recogniser. A begin calls this
// method again with a cancel for each running gesture; a cancel is not a begin, so it goes no
// deeper.
void InputManager::DispatchNativeGesture(IInputRoot* root, const NativeGestureInputEvent& input)
{
    if (root == nullptr || m_resetting)
        return;
    if (input.phase != InputPhaseSingle && input.gestureId == 0)
        return;
    std::exception_ptr failure;
    if (input.phase == InputPhaseBegin) {
        // A new gesture of the device ends the ones it still has, each
        // through the whole path so that recognisers see the cancel too.
        Internal::InlineVector<std::uint64_t, 2> running;
        // Only the ids are copied out, because each cancel dispatched below erases its entry from
        // the list.
        for (const ActiveNativeGesture& gesture : m_activeNativeGestures) {
            if (gesture.root == root && gesture.deviceId == input.header.deviceId
                && gesture.deviceHandle == input.header.deviceHandle)
                running.push_back(gesture.gestureId);
        }
        for (std::uint64_t gestureId : running) {
            // Searched anew for each id, as a handler of an earlier cancel may already have ended
            // this gesture.
            for (const ActiveNativeGesture& gesture : m_activeNativeGestures) {
                if (gesture.root == root && gesture.deviceId == input.header.deviceId
                    && gesture.deviceHandle == input.header.deviceHandle && gesture.gestureId == gestureId) {
                    const NativeGestureInputEvent cancel = MakeNativeGestureCancel(gesture.lastEvent);
                    Internal::CollectFirstException(failure, [&] { DispatchNativeGesture(root, cancel); });
                    // The dispatch has changed the list, so the loop over it must not go on.
                    break;
                }
            }
        }
    }
    const ElementReference target = BindContinuousInputTarget<ActiveNativeGesture>(m_activeNativeGestures, root,
        input, input.gestureId, &ActiveNativeGesture::gestureId, [&] {
            return FindScrollTarget(*root, input.position, input.header.deviceId, input.header.deviceHandle);
        });
    if (target.IsEmpty()) {
        Internal::RethrowIfFailed(failure);
        return;
    }
    RaiseNativeGesture(root, target, input, true, failure);
    Internal::RethrowIfFailed(failure);
}

// Raises the event and, when asked, passes it to the recogniser. Failures go into the caller's
// collector, so a throwing handler does not keep the recogniser from seeing the gesture.
void InputManager::RaiseNativeGesture(IInputRoot* root, const ElementReference& target,
    const NativeGestureInputEvent& input, bool recognize, std::exception_ptr& failure)
{
    auto* visual = dynamic_cast<Visual*>(target.Resolve());
    if (visual == nullptr)
        return;
    const std::shared_ptr<Visual> keepAlive = visual->GetSharedSelf();
    NativeGestureEventArgs args(input);
    Internal::CollectFirstException(failure, [&] { visual->RaiseEvent(Visual::NativeGestureEvent(), args); });
    // The handlers may have removed the element; a target that is no longer alive is not given to
    // the recogniser.
    if (!recognize || target.ResolveIfAlive() == nullptr)
        return;
    // A handled event is passed on too, with the last argument false, so the recogniser can still
    // follow its phases.
    Internal::CollectFirstException(
        failure, [&] { m_nativeManipulation.ProcessNativeGesture(root, *visual, input, !args.IsHandled()); });
}

// Works like CancelScrolls, without the choice by device: entries are taken out first, then their
// cancels raised.
void InputManager::CancelNativeGestures(IInputRoot* root, const Visual* element)
{
    Internal::InlineVector<NativeGestureCancel, 2> cancels;
    for (std::size_t index = 0; index < m_activeNativeGestures.size();) {
        ActiveNativeGesture& gesture = m_activeNativeGestures.begin()[index];
        if ((root != nullptr && gesture.root == root)
            || (element != nullptr && TargetLiesWithin(gesture.target, element))) {
            cancels.push_back(NativeGestureCancel { gesture.target, MakeNativeGestureCancel(gesture.lastEvent) });
            m_activeNativeGestures.erase(&gesture);
        } else {
            ++index;
        }
    }
    // Recognisers cancel their own trackers on a reset or removal.
    std::exception_ptr failure;
    // Raised on the element only, so no root is needed.
    for (const NativeGestureCancel& cancel : cancels)
        RaiseNativeGesture(nullptr, cancel.target, cancel.input, false, failure);
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
