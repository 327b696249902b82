/*
 * Turns pointer input into gesture events: touch contacts become taps, double taps, holds and
 * manipulations, and left-button presses of other pointers become drag starts. ProcessTouchPoint
 * records contact changes in trackers; EndFrame, given the same frame id, judges the trackers
 * touched in that frame and raises what they produced. Holds run beside this path, on a timer
 * armed after a frame is judged and answered by OnHoldTimer. Drag starts need no frame end, so
 * ProcessDragPoint raises them directly. State is settled before handlers run, because a handler
 * may call back into the recognizer.
 */
#include "tovalin/input/GestureRecognizer.h"

#include "tovalin/controls/Control.h"
#include "tovalin/input/Pointer.h"
#include "tovalin/input/PointerEventArgs.h"
#include "tovalin/input/PointerInputContext.h"
#include "tovalin/platform/IPlatformSettings.h"
#include "tovalin/input/IInputRoot.h"
#include "tovalin/tree/IVisualRoot.h"
#include "tovalin/input/VisualTree.h"
#include "tovalin/runtime/CollectFirstException.h"
#include "tovalin/runtime/Dispatcher.h"
#include "tovalin/runtime/NextNonZeroCount.h"
#include "tovalin/tree/Visual.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Tovalin {

namespace {

// std::atan2 gives radians, while rotations in thresholds and events are in degrees.
constexpr double GestureRadiansToDegrees = 180.0 / 3.141592653589793;
constexpr std::uint8_t DragLeftButtonBit = 1;

// Durations come from the platform unchecked above; a huge one must not
// overflow into a negative limit.
std::int64_t GestureMillisecondsToMicroseconds(std::int64_t milliseconds) noexcept
{
    // The largest input that still fits is 9223372036854775 ms. Anything above gives the int64
    // maximum, which then works as a limit that is practically out of reach. Negative input is not
    // guarded here; GetGestureSettings has already replaced negative durations from the platform.
    constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max() / 1000;
    return milliseconds > largest ? std::numeric_limits<std::int64_t>::max() : milliseconds * 1000;
}

std::int64_t GestureSaturatingAdd(std::int64_t time, std::int64_t duration) noexcept
{
    std::int64_t sum = 0;
    // An overflowing sum stops at the maximum instead of wrapping to a time before the press. That
    // is right for durations of zero or more, the kind OnHoldTimer passes.
    return __builtin_add_overflow(time, duration, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

// Whether a later time lies within the limit after an earlier one.
bool GestureWithinDuration(std::int64_t earlier, std::int64_t later, std::int64_t limitMs) noexcept
{
    std::int64_t elapsed = 0;
    // A clock that ran backwards counts as outside the limit. The subtraction can overflow even
    // when the order is right, if the earlier time is a large negative number.
    if (later < earlier || __builtin_sub_overflow(later, earlier, &elapsed))
        return false;
    // Times are in microseconds and the limit in milliseconds, and the limit itself is included:
    // with 500 ms, 500000 elapsed passes and 500001 does not.
    return elapsed <= GestureMillisecondsToMicroseconds(limitMs);
}

double SanitizedGestureDistance(double value, double fallback) noexcept
{
    // NaN, infinities and negative distances fall back, while zero is kept as a valid threshold. A
    // NaN let through would make each comparison with it false, so a manipulation could not start
    // by that measure.
    return std::isfinite(value) && value >= 0.0 ? value : fallback;
}

// Zero stays as given; a negative duration becomes 500 ms, whichever of the three durations it is.
std::int64_t SanitizedGestureDuration(std::int64_t value) noexcept { return value < 0 ? 500 : value; }

bool TrackerEnablesComponent(ManipulationComponents set, ManipulationComponents component) noexcept
{
    // The components are bit flags, so a set of None enables nothing.
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(component)) != 0;
}

Visual* ResolveGestureVisual(const ElementReference& reference) noexcept
{
    // Null covers two cases: the element is gone, or it is something other than a Visual. Callers
    // treat both as a missing target.
    return dynamic_cast<Visual*>(reference.Resolve());
}

// True when the reference no longer resolves or names the visual or an
// element inside it.
bool IsGestureTargetGoneOrWithin(const ElementReference& reference, const Visual& visual) noexcept
{
    Visual* element = ResolveGestureVisual(reference);
    // A target that is gone matches whichever visual is asked about, so CancelWithin also sweeps
    // out trackers, tap records and drag candidates whose element has died.
    return element == nullptr || Visual::IsVisualAncestorOrSelf(&visual, element);
}

Visual* FindTouchManipulationElement(Visual* element)
{
    // Walks from the touched element upwards and stops at the nearest one with manipulation
    // enabled, so with nested manipulable elements the inner one gets the gesture.
    for (Visual* current = element; current != nullptr; current = current->GetVisualParent()) {
        if (current->GetEnabledManipulationComponents() != ManipulationComponents::None)
            return current;
    }
    return nullptr;
}

// A drag source must still be in a tree hosted by the point's root and
// count as enabled.
bool IsUsableDragSource(Visual& element, IInputRoot* root)
{
    IVisualRoot* visualRoot = element.GetVisualRoot();
    // An element that was detached or moved to another window since the press fails here.
    if (visualRoot == nullptr || VisualTree::GetHostInputRoot(visualRoot) != root)
        return false;
    auto* control = dynamic_cast<Control*>(&element);
    // A visual that is not a Control has no enabled state to ask, so it counts as enabled.
    return control == nullptr || control->ComputeIsEffectivelyEnabled();
}

// Null when the window has none: a top level without presentation services
// reports that by throwing, and then no hold is recognised.
const DispatcherHandle* FindGestureRootDispatcher(IInputRoot* root)
{
    Visual* rootElement = root != nullptr ? root->GetRootElement() : nullptr;
    IVisualRoot* visualRoot = rootElement != nullptr ? rootElement->GetVisualRoot() : nullptr;
    if (visualRoot == nullptr)
        return nullptr;
    try {
        return visualRoot->GetDispatcher();
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

// Frame and gesture ids start at 1 and skip 0, which means "none".
std::uint64_t NextGestureCounterValue(std::uint64_t& counter) noexcept
{
    // The current value is handed out first and the counter moved on afterwards, so the counter
    // holds the next id to give.
    const std::uint64_t value = counter;
    counter = Internal::NextNonZeroCount(counter);
    return value;
}

} // namespace

GestureRecognizer::GestureRecognizer()
    : m_scheduler([](const DispatcherHandle& dispatcher, std::int64_t delayMs, std::function<void()> callback) {
        // The default scheduler posts to the window's dispatcher. SetDelayedCallbackScheduler can
        // replace it, and an empty replacement turns holds off, because ArmHoldTimer checks for
        // one.
        return dispatcher.PostDelayed(delayMs, std::move(callback));
    })
    , m_liveness(std::make_shared<int>(0))
{
}

GestureRecognizer::~GestureRecognizer()
{
    // A hold timer that fires from now on must find the recognizer gone.
    m_liveness.reset();
    for (TouchGestureTracker& tracker : m_trackers)
        tracker.holdTimer.Reset();
}

void GestureRecognizer::SetPlatformSettings(std::shared_ptr<IPlatformSettings> settings)
{
    m_settings = std::move(settings);
}

void GestureRecognizer::SetDelayedCallbackScheduler(DelayedCallbackScheduler scheduler)
{
    m_scheduler = std::move(scheduler);
}

PlatformInputSettings GestureRecognizer::GetGestureSettings(PointerType type) const
{
    // Without a platform the built-in defaults apply. With one, distances are checked against
    // those same defaults field by field, so one bad value does not discard the rest.
    if (m_settings == nullptr)
        return {};
    const PlatformInputSettings defaults;
    PlatformInputSettings settings = m_settings->GetInputSettings(static_cast<std::int32_t>(type));
    settings.TapMovementThreshold = SanitizedGestureDistance(settings.TapMovementThreshold, defaults.TapMovementThreshold);
    settings.HoldMovementThreshold = SanitizedGestureDistance(settings.HoldMovementThreshold, defaults.HoldMovementThreshold);
    settings.PressMovementThreshold = SanitizedGestureDistance(settings.PressMovementThreshold, defaults.PressMovementThreshold);
    settings.ManipulationTranslationThreshold = SanitizedGestureDistance(settings.ManipulationTranslationThreshold, defaults.ManipulationTranslationThreshold);
    settings.ManipulationScaleThreshold = SanitizedGestureDistance(settings.ManipulationScaleThreshold, defaults.ManipulationScaleThreshold);
    settings.ManipulationRotationThreshold = SanitizedGestureDistance(settings.ManipulationRotationThreshold, defaults.ManipulationRotationThreshold);
    settings.TapMaxDuration = SanitizedGestureDuration(settings.TapMaxDuration);
    settings.DoubleTapInterval = SanitizedGestureDuration(settings.DoubleTapInterval);
    settings.HoldDelay = SanitizedGestureDuration(settings.HoldDelay);
    return settings;
}

void GestureRecognizer::SetCounters(std::uint64_t frameCounter, std::uint64_t gestureCounter) noexcept
{
    // The next BeginFrame returns exactly the given frame counter, and the next new tracker gets
    // the given gesture counter: after 7 and 20 these are 7 and 20. Pass nonzero values, since 0
    // stands for no id.
    m_frameCounter = frameCounter;
    m_gestureCounter = gestureCounter;
}

std::uint64_t GestureRecognizer::BeginFrame() noexcept { return NextGestureCounterValue(m_frameCounter); }

// ---- Touch contacts ----

GestureRecognizer::ContactGeometry GestureRecognizer::ComputeContactGeometry(
    const TouchGestureTracker& tracker) noexcept
{
    ContactGeometry geometry;
    const auto& contacts = tracker.contacts;
    // Without contacts the geometry keeps its initial values, and the divisions by count below are
    // not reached.
    if (contacts.empty())
        return geometry;
    const double count = static_cast<double>(contacts.size());
    for (const TouchContact& contact : contacts) {
        geometry.centroid.x += contact.current.x / count;
        geometry.centroid.y += contact.current.y / count;
    }
    // Spread and angle need two contacts. The angle follows the first two in the list, while the
    // spread is the mean distance of the contacts from the centroid. Contacts at (0,0) and (6,8)
    // give the centroid (3,4), a spread of 5 and an angle of about 53.1 degrees.
    if (contacts.size() < 2)
        return geometry;
    for (const TouchContact& contact : contacts)
        geometry.spread += std::hypot(contact.current.x - geometry.centroid.x, contact.current.y - geometry.centroid.y);
    geometry.spread /= count;
    const Point first = contacts[0].current;
    const Point second = contacts[1].current;
    geometry.angle = std::atan2(second.y - first.y, second.x - first.x) * GestureRadiansToDegrees;
    return geometry;
}

// Updates the tracker but raises nothing, so several contacts that move in one frame are judged
// together. Judging them one by one would show false rotations and scales between the two updates.
void GestureRecognizer::ProcessTouchPoint(std::uint64_t frameId, const PointerInputContext& point)
{
    if (point.type != PointerType::Touch || point.root == nullptr)
        return;
    if (point.action == PointerAction::Press) {
        AddTouchContact(frameId, point);
        return;
    }
    TouchGestureTracker* tracker = FindTrackerWithContact(point);
    // A contact whose press found no interested element has no tracker, so its later points end
    // here.
    if (tracker == nullptr)
        return;
    for (TouchContact& contact : tracker->contacts) {
        if (contact.pointerId != point.pointerId)
            continue;
        if (point.action == PointerAction::Move || point.action == PointerAction::Release) {
            contact.current = point.position;
            const double dx = contact.current.x - contact.start.x;
            const double dy = contact.current.y - contact.start.y;
            // Holds the squared distance from the press, so limits must be squared before
            // comparing: 3 across and 4 down give 25. Keeping the maximum means that a finger that
            // wanders off and comes back still fails the tap and hold limits.
            tracker->maxMovement = std::max(tracker->maxMovement, dx * dx + dy * dy);
            tracker->changed = true;
        }
        // A real move after a press in the same frame makes that frame usable for a manipulation;
        // EvaluateTracker would otherwise just take a new baseline.
        if (point.action == PointerAction::Move && tracker->contactAdded)
            tracker->movedAfterAdd = true;
        // The contact stays in the list until EvaluateTracker has measured it, so the release
        // position still counts in the last step.
        if (point.action == PointerAction::Release)
            contact.ended = true;
        break;
    }
    // Losing one contact ends the whole gesture: the others are marked ended too, and EndFrame
    // then reports it as canceled and drops the tracker.
    if (point.action == PointerAction::CaptureLost || point.action == PointerAction::Cancel) {
        tracker->canceled = true;
        tracker->changed = true;
        for (TouchContact& contact : tracker->contacts)
            contact.ended = true;
    }
    tracker->lastTime = point.timestamp;
    tracker->modifiers = point.modifiers;
    // EndFrame skips trackers whose last frame is a different one, so this must be the id that is
    // later passed to it.
    tracker->lastFrameId = frameId;
}

void GestureRecognizer::AddTouchContact(std::uint64_t frameId, const PointerInputContext& point)
{
    // The pointer's target takes precedence over the element under the point.
    Visual* element = point.target != nullptr ? point.target : point.hitElement;
    if (element == nullptr)
        return;
    Visual* manipulationElement = FindTouchManipulationElement(element);
    const bool wantsTapped = element->HasEventHandlers(Visual::TappedEvent());
    const bool wantsDoubleTapped = element->HasEventHandlers(Visual::DoubleTappedEvent());
    const bool wantsHolding = element->HasEventHandlers(Visual::HoldingEvent());
    // No tracker is made when nothing could come of the touch. The handlers are looked up at the
    // press, so one added while the finger is down does not change this tracker's flags.
    if (manipulationElement == nullptr && !wantsTapped && !wantsDoubleTapped && !wantsHolding)
        return;
    // The reference points into m_trackers and holds until that container changes.
    TouchGestureTracker& tracker =
        FindOrCreateTracker(point, *element, manipulationElement, wantsTapped, wantsDoubleTapped, wantsHolding);
    // A repeated press of a pointer already tracked leaves the contacts and the baseline as they
    // are.
    for (const TouchContact& contact : tracker.contacts) {
        if (contact.pointerId == point.pointerId)
            return;
    }
    tracker.contacts.push_back(TouchContact { point.pointerId, point.position, point.position, false });
    // Nothing here clears this flag again, so after a second finger has joined, the gesture can no
    // longer end as a tap or a hold, even when one finger remains.
    if (tracker.contacts.size() > 1)
        tracker.multiContact = true;
    // A joining contact shifts the centroid without any movement: with one finger at x 0 and
    // another landing at x 100 it jumps to 50. Moving the baseline along keeps the translation at
    // 0.
    tracker.baseline = ComputeContactGeometry(tracker);
    tracker.changed = true;
    tracker.contactAdded = true;
    tracker.lastTime = point.timestamp;
    tracker.modifiers = point.modifiers;
    tracker.lastFrameId = frameId;
}

GestureRecognizer::TouchGestureTracker& GestureRecognizer::FindOrCreateTracker(const PointerInputContext& point,
    Visual& element, Visual* manipulationElement, bool wantsTapped, bool wantsDoubleTapped, bool wantsHolding)
{
    // Fingers on different children of one manipulable element share this target and so one
    // tracker, which is what makes a pinch across children work. Without such an element, the
    // touched element itself is the key.
    const ElementReference manipulationTarget(manipulationElement != nullptr ? manipulationElement : &element);
    for (TouchGestureTracker& tracker : m_trackers) {
        if (tracker.root == point.root && tracker.deviceId == point.deviceId
            && tracker.deviceHandle == point.deviceHandle && tracker.manipulationTarget == manipulationTarget) {
            // A later finger can add interest but not remove it. The tap target, press time,
            // components and settings remain those of the first finger.
            tracker.wantsTapped = tracker.wantsTapped || wantsTapped;
            tracker.wantsDoubleTapped = tracker.wantsDoubleTapped || wantsDoubleTapped;
            tracker.wantsHolding = tracker.wantsHolding || wantsHolding;
            return tracker;
        }
    }
    TouchGestureTracker tracker;
    tracker.root = point.root;
    tracker.deviceId = point.deviceId;
    tracker.deviceHandle = point.deviceHandle;
    tracker.gestureId = NextGestureCounterValue(m_gestureCounter);
    tracker.manipulationTarget = manipulationTarget;
    tracker.tapTarget = ElementReference(&element);
    tracker.pressTime = point.timestamp;
    // Components and settings are copied at the first press, so changing them on the element or
    // the platform does not affect a gesture under way.
    tracker.components = manipulationElement != nullptr ? manipulationElement->GetEnabledManipulationComponents()
                                                        : ManipulationComponents::None;
    tracker.settings = GetGestureSettings(PointerType::Touch);
    tracker.wantsTapped = wantsTapped;
    tracker.wantsDoubleTapped = wantsDoubleTapped;
    tracker.wantsHolding = wantsHolding;
    return m_trackers.emplace_back(std::move(tracker));
}

GestureRecognizer::TouchGestureTracker* GestureRecognizer::FindTrackerWithContact(
    const PointerInputContext& point) noexcept
{
    // One device can have several trackers at once, one for each target, so the pointer id has to
    // be looked up among the contacts.
    for (TouchGestureTracker& tracker : m_trackers) {
        if (tracker.root != point.root || tracker.deviceId != point.deviceId
            || tracker.deviceHandle != point.deviceHandle)
            continue;
        for (const TouchContact& contact : tracker.contacts) {
            if (contact.pointerId == point.pointerId)
                return &tracker;
        }
    }
    return nullptr;
}

// ---- Frame end ----

void GestureRecognizer::EndFrame(std::uint64_t frameId)
{
    // Events are collected and raised after the loop. A handler run inside it could add or cancel
    // trackers and leave the index and the reference stale.
    PendingGestureQueue queue;
    for (std::size_t index = 0; index < m_trackers.size();) {
        TouchGestureTracker& tracker = m_trackers[index];
        // The order of the tests matters: EvaluateTracker changes the tracker and must run just
        // for those touched in this frame. It returns true to keep the tracker, and false leads to
        // the erase below, after which the next tracker sits at the same index.
        if (tracker.lastFrameId != frameId || !tracker.changed || EvaluateTracker(tracker, queue)) {
            ++index;
            continue;
        }
        m_trackers.erase(m_trackers.begin() + index);
    }
    RaiseQueuedEvents(queue);
}

// The timestamp is the tracker's lastTime, so a caller that needs another time, like OnHoldTimer,
// must set that first.
GestureEventFields GestureRecognizer::FieldsOf(
    const TouchGestureTracker& tracker, Point position, GestureState state, std::int32_t contactCount) noexcept
{
    GestureEventFields fields;
    fields.sourceKind = 0;
    fields.deviceHandle = tracker.deviceHandle;
    fields.deviceId = tracker.deviceId;
    fields.gestureId = tracker.gestureId;
    fields.timestamp = static_cast<std::uint64_t>(tracker.lastTime);
    fields.position = position;
    fields.state = static_cast<std::int32_t>(state);
    fields.modifiers = tracker.modifiers;
    fields.contactCount = contactCount;
    return fields;
}

// Measures the tracker against its baseline, then queues events in a fixed order: a canceled hold,
// the manipulation start, its delta, and the end. Lifted contacts are removed between the delta
// and the end. Returns false when no contact is left and the tracker is to be erased.
bool GestureRecognizer::EvaluateTracker(TouchGestureTracker& tracker, PendingGestureQueue& queue)
{
    // Measured while lifted contacts are still listed, so the final event has the fingers' last
    // centroid rather than that of an empty list.
    const ContactGeometry geometry = ComputeContactGeometry(tracker);
    const Point position = geometry.centroid;
    const PlatformInputSettings& settings = tracker.settings;
    const bool twoOrMore = tracker.contacts.size() >= 2;
    const auto contactCount = static_cast<std::int32_t>(tracker.contacts.size());

    Point translation;
    if (TrackerEnablesComponent(tracker.components, ManipulationComponents::Translate))
        translation = { geometry.centroid.x - tracker.baseline.centroid.x,
            geometry.centroid.y - tracker.baseline.centroid.y };
    double scale = 1.0;
    // Contacts that lay on one spot have a spread of 0, which cannot be divided by; the scale then
    // stays 1.
    if (twoOrMore && tracker.baseline.spread > 0.0
        && TrackerEnablesComponent(tracker.components, ManipulationComponents::Scale))
        scale = geometry.spread / tracker.baseline.spread;
    double rotation = 0.0;
    if (twoOrMore && TrackerEnablesComponent(tracker.components, ManipulationComponents::Rotate)) {
        // Takes the short way round where the angle jumps at 180 degrees: from 170 to -170 the
        // difference is -340, which becomes 20.
        rotation = geometry.angle - tracker.baseline.angle;
        while (rotation > 180.0)
            rotation -= 360.0;
        while (rotation < -180.0)
            rotation += 360.0;
    }
    std::uint8_t changedBits = 0;
    // These bits tell what differs from the baseline by any amount; the thresholds matter just for
    // the start below.
    if (translation.x != 0.0 || translation.y != 0.0)
        changedBits |= static_cast<std::uint8_t>(ManipulationComponents::Translate);
    if (scale != 1.0)
        changedBits |= static_cast<std::uint8_t>(ManipulationComponents::Scale);
    if (rotation != 0.0)
        changedBits |= static_cast<std::uint8_t>(ManipulationComponents::Rotate);

    // A contact that joined in this frame only re-bases.
    const bool usable = !tracker.contactAdded || tracker.movedAfterAdd;
    // One measure over its threshold is enough. Disabled components keep their neutral 0 or 1, so
    // they cannot pass a threshold above zero.
    const bool startsNow = usable && !tracker.manipulating
        && (std::hypot(translation.x, translation.y) >= settings.ManipulationTranslationThreshold
            || std::abs(scale - 1.0) >= settings.ManipulationScaleThreshold
            || std::abs(rotation) >= settings.ManipulationRotationThreshold);

    const double holdLimit = settings.HoldMovementThreshold * settings.HoldMovementThreshold;
    // Runs before the start is queued, so a handler sees the hold canceled before the manipulation
    // starts. A hold that is still pending just loses its timer, without an event.
    if (tracker.canceled || tracker.manipulating || startsNow || tracker.multiContact
        || tracker.maxMovement > holdLimit) {
        tracker.holdTimer.Reset();
        if (tracker.holding) {
            queue.push_back({ PendingGestureKind::Holding, tracker.tapTarget,
                FieldsOf(tracker, position, GestureState::Canceled, contactCount), {} });
            tracker.holding = false;
        }
    }
    if (startsNow) {
        tracker.manipulating = true;
        queue.push_back({ PendingGestureKind::Manipulation, tracker.manipulationTarget,
            FieldsOf(tracker, position, GestureState::Started, contactCount), {} });
    }
    // The frame that starts a manipulation also gets its first delta, with the whole movement so
    // far. With a translation threshold of 8 and steps of 3, nothing is sent at 3 and 6; at 9 come
    // the start and a delta of 9. The next step gives a delta of 3 and a total of 12.
    if (tracker.manipulating && usable && changedBits != 0) {
        tracker.cumulativeTranslation.x += translation.x;
        tracker.cumulativeTranslation.y += translation.y;
        // Scales are factors and multiply, while translations and rotations add: 1.5 followed by 2
        // makes 3.
        tracker.cumulativeScale *= scale;
        tracker.cumulativeRotation += rotation;
        ManipulationDelta delta;
        delta.changedComponents = static_cast<ManipulationComponents>(changedBits);
        delta.deltaTranslation = translation;
        delta.cumulativeTranslation = tracker.cumulativeTranslation;
        delta.deltaScale = scale;
        delta.cumulativeScale = tracker.cumulativeScale;
        delta.deltaRotation = rotation;
        delta.cumulativeRotation = tracker.cumulativeRotation;
        queue.push_back({ PendingGestureKind::Manipulation, tracker.manipulationTarget,
            FieldsOf(tracker, position, GestureState::Delta, contactCount), delta });
    }

    auto& contacts = tracker.contacts;
    for (std::size_t index = 0; index < contacts.size();) {
        if (contacts[index].ended)
            contacts.erase(contacts.begin() + index);
        else
            ++index;
    }

    if (!contacts.empty()) {
        // Before a manipulation starts the baseline stays at the last contact
        // change, so slow movement accumulates until it crosses a threshold.
        if (tracker.manipulating || tracker.contactAdded)
            tracker.baseline = ComputeContactGeometry(tracker);
        // Resets the flags of the frame just judged; leaving contactAdded set would keep the next
        // frame from starting a manipulation unless a contact moved.
        tracker.changed = false;
        tracker.contactAdded = false;
        tracker.movedAfterAdd = false;
        tracker.canceled = false;
        ArmHoldTimer(tracker);
        return true;
    }

    tracker.holdTimer.Reset();
    if (tracker.manipulating) {
        // The final event has neutral deltas and no changed components, just the totals. The last
        // movement was already sent as a delta above.
        ManipulationDelta delta;
        delta.cumulativeTranslation = tracker.cumulativeTranslation;
        delta.cumulativeScale = tracker.cumulativeScale;
        delta.cumulativeRotation = tracker.cumulativeRotation;
        const GestureState state = tracker.canceled ? GestureState::Canceled : GestureState::Completed;
        queue.push_back(
            { PendingGestureKind::Manipulation, tracker.manipulationTarget, FieldsOf(tracker, position, state, 0), delta });
    } else if (tracker.holding) {
        queue.push_back({ PendingGestureKind::Holding, tracker.tapTarget,
            FieldsOf(tracker, position, GestureState::Completed, 1), {} });
        tracker.holding = false;
    } else {
        // A hold canceled in this frame or earlier also arrives here, so QueueTap has to apply its
        // own limits.
        QueueTap(tracker, position, queue);
    }
    return false;
}

void GestureRecognizer::QueueTap(TouchGestureTracker& tracker, Point position, PendingGestureQueue& queue)
{
    // A lone finger that stayed close and was lifted in time gives a tap or, if it follows a
    // remembered tap, a double tap. Interest in either event gets this far, since the first of two
    // taps must be remembered even when nobody handles single taps.
    const PlatformInputSettings& settings = tracker.settings;
    if ((!tracker.wantsTapped && !tracker.wantsDoubleTapped) || tracker.canceled || tracker.multiContact
        || tracker.maxMovement > settings.TapMovementThreshold * settings.TapMovementThreshold)
        return;
    // A time of 0 means unknown: the length of the press is then not checked, whereas the double
    // tap below is refused, as the gap cannot be measured.
    if (tracker.pressTime != 0 && tracker.lastTime != 0
        && !GestureWithinDuration(tracker.pressTime, tracker.lastTime, settings.TapMaxDuration))
        return;

    TapRecord* found = tracker.wantsDoubleTapped ? FindTapRecord(tracker) : nullptr;
    // The second tap must be on the same target, soon enough and near the first. The distance here
    // is not squared, so it is compared with the plain threshold.
    const bool isDouble = found != nullptr && found->time != 0 && tracker.lastTime != 0
        && GestureWithinDuration(found->time, tracker.lastTime, settings.DoubleTapInterval)
        && std::hypot(found->position.x - position.x, found->position.y - position.y) <= settings.TapMovementThreshold;
    GestureEventFields fields = FieldsOf(tracker, position, static_cast<GestureState>(0), 1);
    if (isDouble) {
        queue.push_back({ PendingGestureKind::DoubleTap, tracker.tapTarget, fields, {} });
        // Forgetting the first tap stops a third from pairing with the second: three quick taps
        // give a tap, a double tap and a tap. The second tap is reported as a double tap alone.
        m_tapHistory.erase(found);
        return;
    }
    // Queued even if just double taps are wanted; RaiseGestureEvent drops it when the target has
    // no handler for it.
    queue.push_back({ PendingGestureKind::Tap, tracker.tapTarget, fields, {} });
    if (tracker.wantsDoubleTapped)
        RememberTap(found, tracker, position);
}

GestureRecognizer::TapRecord* GestureRecognizer::FindTapRecord(const TouchGestureTracker& tracker) noexcept
{
    // Matches the device and the target but not the pointer id, since the second touch may come
    // with a new one.
    for (TapRecord& record : m_tapHistory) {
        if (record.root == tracker.root && record.deviceId == tracker.deviceId
            && record.deviceHandle == tracker.deviceHandle && record.tapTarget == tracker.tapTarget)
            return &record;
    }
    return nullptr;
}

void GestureRecognizer::RememberTap(TapRecord* found, const TouchGestureTracker& tracker, Point position)
{
    TapRecord record { tracker.root, tracker.tapTarget, tracker.deviceId, tracker.deviceHandle, tracker.lastTime,
        position };
    // Overwrites the record in place, so there is at most one for a target and device.
    if (found != nullptr) {
        *found = std::move(record);
        return;
    }
    // Keeps four records and drops the front one, the longest in the list, so taps spread over
    // many elements do not pile up.
    if (m_tapHistory.size() >= 4)
        m_tapHistory.erase(m_tapHistory.begin());
    m_tapHistory.push_back(std::move(record));
}

// ---- Holding ----

void GestureRecognizer::ArmHoldTimer(TouchGestureTracker& tracker)
{
    // Runs after each judged frame that leaves contacts, so a timer already running must be kept;
    // a new one would restart the delay with every small move. The movement limit is checked when
    // the timer fires.
    if (tracker.holdTimer || tracker.holding || tracker.contacts.size() != 1 || tracker.multiContact
        || tracker.canceled || tracker.manipulating || !tracker.wantsHolding || !m_scheduler)
        return;
    const DispatcherHandle* dispatcher = FindGestureRootDispatcher(tracker.root);
    if (dispatcher == nullptr)
        return;
    // The callback may run after the recognizer is gone, so it checks this token before using the
    // captured pointer.
    std::weak_ptr<int> alive = m_liveness;
    // The callback takes the tracker's identity rather than its address, because m_trackers can
    // move or erase its elements before the delay is over.
    tracker.holdTimer = m_scheduler(*dispatcher, tracker.settings.HoldDelay,
        [this, alive, root = tracker.root, deviceId = tracker.deviceId, deviceHandle = tracker.deviceHandle,
            gestureId = tracker.gestureId] {
            if (!alive.expired())
                OnHoldTimer(root, deviceId, deviceHandle, gestureId);
        });
}

void GestureRecognizer::OnHoldTimer(
    IInputRoot* root, std::uint64_t deviceId, InputDeviceHandle deviceHandle, std::uint64_t gestureId)
{
    TouchGestureTracker* tracker = nullptr;
    // The gesture id tells this tracker from a later one of the same device. When the finger was
    // lifted meanwhile, nothing matches and the callback does nothing.
    for (TouchGestureTracker& candidate : m_trackers) {
        if (candidate.root == root && candidate.deviceId == deviceId && candidate.deviceHandle == deviceHandle
            && candidate.gestureId == gestureId) {
            tracker = &candidate;
            break;
        }
    }
    if (tracker == nullptr)
        return;
    tracker->holdTimer.Reset();
    const double holdLimit = tracker->settings.HoldMovementThreshold * tracker->settings.HoldMovementThreshold;
    // Points that came since the last EndFrame may have moved or canceled the contact without
    // being judged yet, so the conditions are tested again.
    if (tracker->contacts.size() != 1 || tracker->multiContact || tracker->canceled || tracker->manipulating
        || tracker->maxMovement > holdLimit)
        return;
    Visual* target = ResolveGestureVisual(tracker->tapTarget);
    if (target == nullptr) {
        tracker->canceled = true;
        return;
    }
    // The hold is not marked as begun when nobody handles it, so the release can still be a tap if
    // it is quick enough.
    if (!target->HasEventHandlers(Visual::HoldingEvent()))
        return;
    // Set before the event so that the later release or cancellation sends the matching end.
    tracker->holding = true;
    const std::int64_t holdDelay = GestureMillisecondsToMicroseconds(tracker->settings.HoldDelay);
    // The timer has no input timestamp, so the nominal moment is used: a press at 2000000
    // microseconds with a delay of 500 ms gives 2500000. With an unknown press time the last input
    // time stays.
    tracker->lastTime = tracker->pressTime != 0 ? GestureSaturatingAdd(tracker->pressTime, holdDelay) : tracker->lastTime;
    HoldingGestureEventArgs args(FieldsOf(*tracker, tracker->contacts[0].current, GestureState::Started, 1));
    // Copied because a handler may cancel the gesture and erase the tracker while the event is
    // being raised.
    const ElementReference tapTarget = tracker->tapTarget;
    RaiseGestureEvent(tapTarget, Visual::HoldingEvent(), args);
}

// ---- Cancellation ----

void GestureRecognizer::CancelForRoot(IInputRoot* root)
{
    RemoveDragCandidates(root, nullptr);
    std::exception_ptr failure;
    // Handlers of the canceled events may throw. The exception is held back until the tap records
    // are forgotten too, and then passed on.
    Internal::CollectFirstException(failure, [&] { CancelTrackers(root, nullptr); });
    ForgetTapRecords(root, nullptr);
    Internal::RethrowIfFailed(failure);
}

// Same steps as CancelForRoot, but chosen by position in the tree instead of by window.
void GestureRecognizer::CancelWithin(Visual& visual)
{
    RemoveDragCandidates(nullptr, &visual);
    std::exception_ptr failure;
    Internal::CollectFirstException(failure, [&] { CancelTrackers(nullptr, &visual); });
    ForgetTapRecords(nullptr, &visual);
    Internal::RethrowIfFailed(failure);
}

// Ends matching trackers at once instead of waiting for EndFrame. Callers give either a root or a
// visual and leave the other null, which then matches nothing.
void GestureRecognizer::CancelTrackers(IInputRoot* root, Visual* visual)
{
    PendingGestureQueue queue;
    for (std::size_t index = 0; index < m_trackers.size();) {
        TouchGestureTracker& tracker = m_trackers[index];
        // Either target is enough: the tapped child may lie inside the visual while the
        // manipulated element is above it.
        const bool matches = (root != nullptr && tracker.root == root)
            || (visual != nullptr
                && (IsGestureTargetGoneOrWithin(tracker.manipulationTarget, *visual) || IsGestureTargetGoneOrWithin(tracker.tapTarget, *visual)));
        if (!matches) {
            ++index;
            continue;
        }
        tracker.holdTimer.Reset();
        const Point position = ComputeContactGeometry(tracker).centroid;
        const auto contactCount = static_cast<std::int32_t>(tracker.contacts.size());
        // Just gestures that handlers have been told about get a canceled event; a touch that
        // might have become a tap vanishes silently.
        if (tracker.manipulating) {
            ManipulationDelta delta;
            delta.cumulativeTranslation = tracker.cumulativeTranslation;
            delta.cumulativeScale = tracker.cumulativeScale;
            delta.cumulativeRotation = tracker.cumulativeRotation;
            queue.push_back({ PendingGestureKind::Manipulation, tracker.manipulationTarget,
                FieldsOf(tracker, position, GestureState::Canceled, contactCount), delta });
        } else if (tracker.holding) {
            queue.push_back({ PendingGestureKind::Holding, tracker.tapTarget,
                FieldsOf(tracker, position, GestureState::Canceled, contactCount), {} });
        }
        // Erased before anything is raised, so a handler that cancels again does not find this
        // tracker and the event is not sent twice.
        m_trackers.erase(m_trackers.begin() + index);
    }
    RaiseQueuedEvents(queue);
}

void GestureRecognizer::ForgetTapRecords(IInputRoot* root, Visual* visual)
{
    for (std::size_t index = 0; index < m_tapHistory.size();) {
        const TapRecord& record = m_tapHistory[index];
        // Without this a tap from before the cancellation could pair with a later one into a
        // double tap.
        const bool matches = (root != nullptr && record.root == root)
            || (visual != nullptr && IsGestureTargetGoneOrWithin(record.tapTarget, *visual));
        if (matches)
            m_tapHistory.erase(m_tapHistory.begin() + index);
        else
            ++index;
    }
}

// ---- Raising ----

void GestureRecognizer::RaiseGestureEvent(
    const ElementReference& target, const RoutedEventBase* routedEvent, RoutedEventArgs& args)
{
    // The target is resolved at the moment of raising, since an earlier event in the queue may
    // have removed it; its event is then dropped.
    Visual* visual = ResolveGestureVisual(target);
    if (visual == nullptr)
        return;
    // Holds a shared reference during the event, so a handler that releases the last other one
    // does not destroy the visual in the middle of the call.
    const std::shared_ptr<LogicalObject> keepAlive = visual->weak_from_this().lock();
    if (visual->HasEventHandlers(routedEvent))
        visual->RaiseEvent(routedEvent, args);
}

void GestureRecognizer::RaiseQueuedEvents(PendingGestureQueue& queue)
{
    // One handler's exception must not swallow the events after it, such as the end of another
    // gesture. The rest are still raised, and the first failure is thrown on at the end.
    std::exception_ptr failure;
    for (PendingGestureEvent& pending : queue) {
        Internal::CollectFirstException(failure, [&] {
            switch (pending.kind) {
            case PendingGestureKind::Tap: {
                TapGestureEventArgs args(pending.fields, 1);
                RaiseGestureEvent(pending.target, Visual::TappedEvent(), args);
                break;
            }
            case PendingGestureKind::DoubleTap: {
                TapGestureEventArgs args(pending.fields, 2);
                RaiseGestureEvent(pending.target, Visual::DoubleTappedEvent(), args);
                break;
            }
            case PendingGestureKind::Holding: {
                HoldingGestureEventArgs args(pending.fields);
                RaiseGestureEvent(pending.target, Visual::HoldingEvent(), args);
                break;
            }
            case PendingGestureKind::Manipulation: {
                ManipulationGestureEventArgs args(pending.fields, pending.delta);
                RaiseGestureEvent(pending.target, Visual::ManipulationEvent(), args);
                break;
            }
            }
        });
    }
    Internal::RethrowIfFailed(failure);
}

// ---- Drag start ----

GestureRecognizer::DragStartCandidate* GestureRecognizer::FindDragCandidate(const PointerInputContext& point) noexcept
{
    // The window is compared as well as the pointer, so a press in one window is not continued by
    // a move in another.
    const PointerKey key = PointerKey::FromRaw(point.deviceId, point.deviceHandle, point.type, point.pointerId);
    for (DragStartCandidate& candidate : m_dragCandidates) {
        if (candidate.root == point.root && candidate.pointer == key)
            return &candidate;
    }
    return nullptr;
}

void GestureRecognizer::EraseDragCandidate(DragStartCandidate* candidate)
{
    // The pointer must come from m_dragCandidates and is invalid afterwards. Null is accepted, so
    // callers can pass a failed lookup straight on.
    if (candidate != nullptr)
        m_dragCandidates.erase(candidate);
}

// Watches a pointer from a left press until it has moved far enough, and gives up on whatever
// breaks that sequence. Touch is left to the trackers above.
void GestureRecognizer::ProcessDragPoint(const PointerInputContext& point, Pointer* pointer)
{
    if (point.root == nullptr || point.type == PointerType::Touch)
        return;
    DragStartCandidate* candidate = FindDragCandidate(point);
    switch (point.action) {
    case PointerAction::Press:
        // A further press of the same pointer drops the earlier candidate, whichever button it is;
        // pressing the right button during a left drag ends the watch.
        EraseDragCandidate(candidate);
        if (pointer != nullptr && point.button == PointerButton::Left)
            AddDragCandidate(point, *pointer);
        return;
    case PointerAction::Move:
        if (candidate == nullptr)
            return;
        // A changed capture generation means that the capture changed hands since the press, and a
        // cleared left bit that the release was not seen here. In both cases the movement no
        // longer belongs to the press.
        if (pointer == nullptr || pointer->GetCaptureGeneration() != candidate->captureGeneration
            || (pointer->GetPressedButtons() & DragLeftButtonBit) == 0) {
            EraseDragCandidate(candidate);
            return;
        }
        StartDragIfFarEnough(point, *pointer, *candidate);
        return;
    default:
        EraseDragCandidate(candidate);
        return;
    }
}

void GestureRecognizer::AddDragCandidate(const PointerInputContext& point, Pointer& pointer)
{
    Visual* element = point.target != nullptr ? point.target : point.hitElement;
    // Elements without a handler for the drag start are not watched, which spares the distance
    // check on their moves.
    if (element == nullptr || !IsUsableDragSource(*element, point.root)
        || !element->HasEventHandlers(Visual::DragStartingEvent()))
        return;
    DragStartCandidate candidate;
    candidate.root = point.root;
    candidate.pointer = PointerKey::FromRaw(point.deviceId, point.deviceHandle, point.type, point.pointerId);
    candidate.source = ElementReference(element);
    candidate.pressPosition = point.position;
    candidate.settings = GetGestureSettings(point.type);
    // Remembered for comparison on later moves; it has to be read at the press, before another
    // element can take the capture.
    candidate.captureGeneration = pointer.GetCaptureGeneration();
    m_dragCandidates.push_back(std::move(candidate));
}

void GestureRecognizer::StartDragIfFarEnough(
    const PointerInputContext& point, Pointer& pointer, DragStartCandidate& candidate)
{
    // The distance in the sum of the axes, not the straight line.
    const double distance = std::abs(point.position.x - candidate.pressPosition.x)
        + std::abs(point.position.y - candidate.pressPosition.y);
    // Reaching the threshold is enough. With a threshold of 5, a move of 3 across and 2 down
    // starts the drag, although the straight line is just about 3.6.
    if (distance < candidate.settings.PressMovementThreshold)
        return;
    // The source is copied first because erasing the candidate ends the life of the reference
    // passed in. Erasing before the event also means one press starts at most one drag, even if
    // the handler feeds in more moves.
    const ElementReference source = candidate.source;
    EraseDragCandidate(&candidate);
    Visual* element = ResolveGestureVisual(source);
    // Checked again because the element may have been disabled, detached or destroyed between the
    // press and this move.
    if (element == nullptr || !IsUsableDragSource(*element, point.root))
        return;
    const std::shared_ptr<LogicalObject> keepAlive = element->weak_from_this().lock();
    PointerEventArgs args(point.position, PointerButton::None, 0, &pointer, point.modifiers, false, point.properties,
        point.timestamp, point.modifierRoles, point.root);
    element->RaiseEvent(Visual::DragStartingEvent(), args);
}

void GestureRecognizer::RemoveDragCandidates(IInputRoot* root, Visual* visual)
{
    for (std::size_t index = 0; index < m_dragCandidates.size();) {
        const DragStartCandidate& candidate = m_dragCandidates[index];
        // Matches like CancelTrackers, but no event is sent, as handlers have not heard of a
        // candidate yet.
        const bool matches = (root != nullptr && candidate.root == root)
            || (visual != nullptr && IsGestureTargetGoneOrWithin(candidate.source, *visual));
        if (matches)
            m_dragCandidates.erase(m_dragCandidates.begin() + index);
        else
            ++index;
    }
}

} // namespace Tovalin
