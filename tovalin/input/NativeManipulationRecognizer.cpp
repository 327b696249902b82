/*
 * Turns pan, zoom and rotate input recognised by the platform into manipulation events, keeping
 * running totals for each gesture between its begin and its end. ProcessNativeGesture looks up the
 * gesture's tracker, limits the incoming change to what the target enables, adds it to the totals
 * and raises the event on the element chosen at the begin. A gesture that is handled elsewhere,
 * begins again or is swept up by CancelMatching ends with a cancellation that carries its totals
 * so far. Trackers leave the shared list before their last event is raised, because a handler can
 * run code that comes back here and changes that list.
 */
#include "tovalin/input/NativeManipulationRecognizer.h"

#include "tovalin/input/GestureRecognizer.h"
#include "tovalin/input/RawInputRecords.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/tree/Visual.h"

#include <cmath>
#include <optional>

namespace Tovalin {

namespace {

// Phases with a rule of their own here. Another value, such as 2, only updates a tracker that a
// begin created and is dropped when there is none.
constexpr std::int32_t NativePhaseSingle = 0;
constexpr std::int32_t NativePhaseBegin = 1;
constexpr std::int32_t NativePhaseEnd = 3;
constexpr std::int32_t NativePhaseCancel = 4;

bool EnablesNativeComponent(std::uint8_t set, ManipulationComponents component) noexcept
{
    return (set & static_cast<std::uint8_t>(component)) != 0;
}

// Walks from the element towards the root and stops at the first one that enables some
// manipulation, so an inner target wins over an outer one. Null means that no element takes the
// gesture.
Visual* FindNativeManipulationElement(Visual& element)
{
    for (Visual* current = &element; current != nullptr; current = current->GetVisualParent()) {
        if (current->GetEnabledManipulationComponents() != ManipulationComponents::None)
            return current;
    }
    return nullptr;
}

// The change one platform event asks for, limited to what the target enables.
ManipulationDelta NativeDeltaOf(const NativeGestureInputEvent& input, ManipulationComponents targetComponents) noexcept
{
    // A component must be set in both the event and the target, and its numbers must be finite; a
    // scale must also be above zero, since the totals are multiplied by it. Whatever fails keeps
    // the delta's default. An event with translation (4, 0) and rotation 10 on a target that
    // enables only translation yields just the translation.
    const auto enabled = static_cast<std::uint8_t>(targetComponents);
    ManipulationDelta delta;
    if (EnablesNativeComponent(input.components, ManipulationComponents::Translate)
        && EnablesNativeComponent(enabled, ManipulationComponents::Translate) && std::isfinite(input.translationX)
        && std::isfinite(input.translationY))
        delta.deltaTranslation = { input.translationX, input.translationY };
    if (EnablesNativeComponent(input.components, ManipulationComponents::Scale)
        && EnablesNativeComponent(enabled, ManipulationComponents::Scale) && std::isfinite(input.scale)
        && input.scale > 0.0)
        delta.deltaScale = input.scale;
    if (EnablesNativeComponent(input.components, ManipulationComponents::Rotate)
        && EnablesNativeComponent(enabled, ManipulationComponents::Rotate) && std::isfinite(input.rotation))
        delta.deltaRotation = input.rotation;
    // Marks what really changed, not what is enabled: an enabled translation of (0, 0) or scale of
    // 1.0 sets no bit.
    std::uint8_t changed = 0;
    if (delta.deltaTranslation.x != 0.0 || delta.deltaTranslation.y != 0.0)
        changed |= static_cast<std::uint8_t>(ManipulationComponents::Translate);
    if (delta.deltaScale != 1.0)
        changed |= static_cast<std::uint8_t>(ManipulationComponents::Scale);
    if (delta.deltaRotation != 0.0)
        changed |= static_cast<std::uint8_t>(ManipulationComponents::Rotate);
    delta.changedComponents = static_cast<ManipulationComponents>(changed);
    return delta;
}

} // namespace

// All four values must match, so equal gesture ids from two devices or two roots stay separate
// manipulations. The result points into m_trackers and must not be used after the list changes.
NativeManipulationRecognizer::NativeManipulationTracker* NativeManipulationRecognizer::FindTracker(
    IInputRoot* root, const NativeGestureInputEvent& input) noexcept
{
    for (NativeManipulationTracker& tracker : m_trackers) {
        if (tracker.root == root && tracker.deviceId == input.header.deviceId
            && tracker.deviceHandle == input.header.deviceHandle && tracker.gestureId == input.gestureId)
            return &tracker;
    }
    return nullptr;
}

// Fills in only the totals and leaves the step values at their defaults, so a handler learns how
// far the manipulation had got. Everything comes from the tracker, because CancelMatching has no
// platform event to read from.
void NativeManipulationRecognizer::RaiseCancellation(const NativeManipulationTracker& tracker)
{
    GestureEventFields fields;
    fields.sourceKind = 1;
    fields.deviceHandle = tracker.deviceHandle;
    fields.deviceId = tracker.deviceId;
    fields.gestureId = tracker.gestureId;
    fields.timestamp = static_cast<std::uint64_t>(tracker.timestamp);
    fields.position = tracker.position;
    fields.state = static_cast<std::int32_t>(GestureState::Canceled);
    fields.modifiers = tracker.modifiers;
    fields.contactCount = tracker.contactCount;
    ManipulationDelta delta;
    delta.cumulativeTranslation = tracker.cumulativeTranslation;
    delta.cumulativeScale = tracker.cumulativeScale;
    delta.cumulativeRotation = tracker.cumulativeRotation;
    ManipulationGestureEventArgs args(fields, delta);
    GestureRecognizer::RaiseGestureEvent(tracker.target, Visual::ManipulationEvent(), args);
}

void NativeManipulationRecognizer::ProcessNativeGesture(
    IInputRoot* root, Visual& element, const NativeGestureInputEvent& input, bool unhandled)
{
    if (input.kind != 0)
        return;
    NativeManipulationTracker* tracker = FindTracker(root, input);
    // The cancellation of a tracker that this event ends or replaces, with
    // the values of this event.
    auto cancellationOf = [&input](NativeManipulationTracker ended) {
        // Only these four fields come from the new event; target and totals stay those of the
        // ended manipulation. The parameter is a copy, so the stored tracker is not altered.
        ended.timestamp = input.header.timestamp;
        ended.position = input.position;
        ended.modifiers = input.modifiers;
        ended.contactCount = input.contactCount;
        return ended;
    };

    // A handled native gesture takes the manipulation away: a running one is canceled and a new
    // one does not start. The copy is needed because erase destroys the tracker that
    // RaiseCancellation would read.
    if (!unhandled) {
        if (tracker == nullptr)
            return;
        const NativeManipulationTracker ended = cancellationOf(*tracker);
        m_trackers.erase(tracker);
        RaiseCancellation(ended);
        return;
    }

    std::optional<NativeManipulationTracker> replaced;
    ElementReference target;
    ManipulationComponents components = ManipulationComponents::None;
    // Target and components are fixed at the begin, so later events go to the same element even
    // when they arrive over another one. A second begin for a running gesture reuses its slot and
    // keeps a copy of the old tracker to cancel below.
    if (input.phase == NativePhaseBegin) {
        Visual* manipulationElement = FindNativeManipulationElement(element);
        if (manipulationElement == nullptr)
            return;
        if (tracker != nullptr)
            replaced = cancellationOf(*tracker);
        else
            tracker = &m_trackers.emplace_back();
        *tracker = NativeManipulationTracker {};
        tracker->root = root;
        tracker->deviceId = input.header.deviceId;
        tracker->deviceHandle = input.header.deviceHandle;
        tracker->gestureId = input.gestureId;
        tracker->target = ElementReference(manipulationElement);
        tracker->components = manipulationElement->GetEnabledManipulationComponents();
    }
    if (tracker != nullptr) {
        // Copied out because the tracker may be erased before the event is raised.
        target = tracker->target;
        components = tracker->components;
    } else {
        // Without a tracker only a single-phase event goes on. It is a whole manipulation in
        // itself, so its totals equal its step and nothing is stored.
        if (input.phase != NativePhaseSingle)
            return;
        Visual* manipulationElement = FindNativeManipulationElement(element);
        if (manipulationElement == nullptr)
            return;
        target = ElementReference(manipulationElement);
        components = manipulationElement->GetEnabledManipulationComponents();
    }

    ManipulationDelta delta = NativeDeltaOf(input, components);
    if (tracker != nullptr) {
        tracker->position = input.position;
        tracker->timestamp = input.header.timestamp;
        tracker->modifiers = input.modifiers;
        tracker->contactCount = input.contactCount;
        // Translation and rotation steps add up while scale steps multiply, starting from 1.0:
        // scales of 1.5 and 2.0 give 3.0, rotations of 10 and 5 give 15.
        tracker->cumulativeTranslation.x += delta.deltaTranslation.x;
        tracker->cumulativeTranslation.y += delta.deltaTranslation.y;
        tracker->cumulativeScale *= delta.deltaScale;
        tracker->cumulativeRotation += delta.deltaRotation;
        delta.cumulativeTranslation = tracker->cumulativeTranslation;
        delta.cumulativeScale = tracker->cumulativeScale;
        delta.cumulativeRotation = tracker->cumulativeRotation;
        // Erased before anything is raised, so a failing handler leaves no stale tracker.
        if (input.phase == NativePhaseEnd || input.phase == NativePhaseCancel)
            m_trackers.erase(tracker);
    } else {
        delta.cumulativeTranslation = delta.deltaTranslation;
        delta.cumulativeScale = delta.deltaScale;
        delta.cumulativeRotation = delta.deltaRotation;
    }

    GestureEventFields fields;
    fields.sourceKind = 1;
    fields.deviceHandle = input.header.deviceHandle;
    fields.deviceId = input.header.deviceId;
    fields.gestureId = input.gestureId;
    fields.timestamp = static_cast<std::uint64_t>(input.header.timestamp);
    fields.position = input.position;
    fields.state = input.phase;
    fields.modifiers = input.modifiers;
    fields.contactCount = input.contactCount;

    std::exception_ptr failure;
    // The old manipulation is canceled before the new one begins, so handlers see them in order.
    // Each raise is guarded on its own: if the cancellation throws, the begin is still raised and
    // the exception follows afterwards.
    if (replaced)
        Internal::CollectFirstException(failure, [&] { RaiseCancellation(*replaced); });
    Internal::CollectFirstException(failure, [&] {
        ManipulationGestureEventArgs args(fields, delta);
        GestureRecognizer::RaiseGestureEvent(target, Visual::ManipulationEvent(), args);
    });
    Internal::RethrowIfFailed(failure);
}

void NativeManipulationRecognizer::CancelForRoot(IInputRoot* root) { CancelMatching(root, nullptr); }

void NativeManipulationRecognizer::CancelWithin(Visual& visual) { CancelMatching(nullptr, &visual); }

void NativeManipulationRecognizer::CancelMatching(IInputRoot* root, Visual* visual)
{
    // Matching trackers are moved out first and raised after the loop, since a handler could
    // change m_trackers in the middle of the walk.
    Internal::InlineVector<NativeManipulationTracker, 2> ended;
    for (std::size_t index = 0; index < m_trackers.size();) {
        NativeManipulationTracker& tracker = m_trackers[index];
        bool matches = root != nullptr && tracker.root == root;
        if (visual != nullptr) {
            auto* target = dynamic_cast<Visual*>(tracker.target.Resolve());
            // A given visual decides alone. A target that no longer resolves matches too, so its
            // tracker does not linger.
            matches = target == nullptr || Visual::IsVisualAncestorOrSelf(visual, target);
        }
        if (!matches) {
            ++index;
            continue;
        }
        // The index stays put after an erase because the next tracker slides into the slot. With A
        // and B matching and C not, index 0 is tested three times and C remains.
        ended.push_back(std::move(tracker));
        m_trackers.erase(m_trackers.begin() + index);
    }
    std::exception_ptr failure;
    for (const NativeManipulationTracker& tracker : ended)
        Internal::CollectFirstException(failure, [&] { RaiseCancellation(tracker); });
    Internal::RethrowIfFailed(failure);
}

} // namespace Tovalin
